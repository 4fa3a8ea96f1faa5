// Naming rules: matching, order, the editor's checks and the recording name.
#include "NameRules.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Shorthand for a time of day as the day fraction the rules store.
double at(int h, int m)
{
    return dayFraction(QTime(h, m));
}

// Builds an enabled rule that applies on all seven days unless given other days.
TNamingRule rule(const char* name, double start, double end, std::array<bool, 7> days = {1, 1, 1, 1, 1, 1, 1},
                 bool enabled = true)
{
    TNamingRule r;
    r.baseName = QString::fromUtf8(name);
    r.startTime = start;
    r.endTime = end;
    r.days = days;
    r.enabled = enabled;
    return r;
}

// Covers the whole day up to 23:59 on every day and is marked as the default.
TNamingRule defaultRule(const char* name = "Teacher")
{
    TNamingRule r = rule(name, 0, at(23, 59));
    r.isDefault = true;
    return r;
}

// 2024-03-04 is a Monday.
QDateTime monday(int h, int m, int s = 0)
{
    return QDateTime(QDate(2024, 3, 4), QTime(h, m, s));
}

// Index 0 is the Monday flag, as the cases built on `monday()` rely on.
constexpr std::array<bool, 7> kMonday{1, 0, 0, 0, 0, 0, 0};
constexpr std::array<bool, 7> kTuesday{0, 1, 0, 0, 0, 0, 0};

TEST(NameRules, ChoosesTheRuleForTheMoment)
{
    // The default comes first in the list, yet the cases show it is used only when no other
    // enabled rule matches the moment.
    const TNamingRuleList rules = {defaultRule(), rule("Algebra", at(9, 0), at(10, 0), kMonday),
                                   rule("Off", at(8, 0), at(12, 0), kMonday, false),
                                   rule("Late", at(9, 30), at(11, 0), kMonday)};
    struct Case
    {
        QDateTime when;
        const char* expected;
    } cases[] = {
        {monday(9, 0), "Algebra"},      // start inclusive
        {monday(9, 59, 59), "Algebra"}, // first match in list order wins over "Late"
        {monday(10, 0), "Late"},        // end exclusive
        {monday(8, 30), "Teacher"},     // a disabled rule never applies
        {monday(11, 0), "Teacher"},     {monday(9, 0).addDays(1), "Teacher"}, // Tuesday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when.toString().toStdString());
        EXPECT_EQ(recordingBaseName(rules, false, c.when), QString::fromUtf8(c.expected));
    }
    // With only a default rule its name is used; with no rules at all the fixed "VaduRecording"
    // name is used.
    EXPECT_EQ(recordingBaseName({defaultRule("Only")}, false, monday(9, 30)), QStringLiteral("Only"));
    EXPECT_EQ(recordingBaseName({}, false, monday(9, 30)), QStringLiteral("VaduRecording"));
}

TEST(NameRules, TimeStampFormat)
{
    // A fixed English locale keeps the month abbreviation stable whatever the machine's locale is.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 5));
    // Layout is day, month abbreviation, year, underscore, then 24-hour time with seconds: 5 Mar
    // 2024 14:30:05 gives "05Mar2024_143005". With the flag set, it is joined to the base name by
    // an underscore.
    EXPECT_EQ(recordingTimeStamp(when, english), QStringLiteral("05Mar2024_143005"));
    EXPECT_EQ(recordingBaseName({}, true, when, english), QStringLiteral("VaduRecording_05Mar2024_143005"));
    EXPECT_EQ(recordingTimeStamp(QDateTime(QDate(2025, 12, 31), QTime(0, 0, 9)), english),
              QStringLiteral("31Dec2025_000009"));
}

TEST(NameRules, EditorChecksInOrder)
{
    // Only the first failing check is reported, in the order title, characters, times, days,
    // overlap. Touching ranges count as overlap here, unlike matching where the end is exclusive,
    // and disabled rules still block. `editedIndex` leaves that rule out of the comparison, while
    // -1 compares against every rule.
    const TNamingRuleList rules = {defaultRule(), rule("Algebra", at(9, 0), at(10, 0), kMonday),
                                   rule("Off", at(13, 0), at(14, 0), kMonday, false)};
    struct Case
    {
        const char* name;
        TNamingRule candidate;
        int editedIndex;
        ENamingRuleProblem expected;
    } cases[] = {
        {"blank title", rule("  ", at(11, 0), at(12, 0)), -1, ENamingRuleProblem::EmptyTitle},
        {"slash in title", rule("A/B", at(11, 0), at(12, 0)), -1, ENamingRuleProblem::InvalidTitle},
        {"colon in title", rule("A:B", at(11, 0), at(12, 0)), -1, ENamingRuleProblem::InvalidTitle},
        {"start equals end", rule("X", at(11, 0), at(11, 0)), -1, ENamingRuleProblem::StartNotBeforeEnd},
        {"start after end", rule("X", at(12, 0), at(11, 0)), -1, ENamingRuleProblem::StartNotBeforeEnd},
        {"no day", rule("X", at(11, 0), at(12, 0), {0, 0, 0, 0, 0, 0, 0}), -1, ENamingRuleProblem::NoDays},
        {"touching end", rule("X", at(10, 0), at(11, 0), kMonday), -1, ENamingRuleProblem::Overlap},
        {"touching start", rule("X", at(8, 0), at(9, 0), kMonday), -1, ENamingRuleProblem::Overlap},
        {"inside", rule("X", at(9, 10), at(9, 20), kMonday), -1, ENamingRuleProblem::Overlap},
        {"disabled rule blocks", rule("X", at(13, 30), at(15, 0), kMonday), -1, ENamingRuleProblem::Overlap},
        {"other day", rule("X", at(10, 0), at(11, 0), kTuesday), -1, ENamingRuleProblem::None},
        {"next minute", rule("X", at(10, 1), at(11, 0), kMonday), -1, ENamingRuleProblem::None},
        {"editing itself", rule("Algebra", at(9, 0), at(10, 30), kMonday), 1, ENamingRuleProblem::None},
        {"duplicate of itself", rule("Algebra", at(9, 0), at(10, 0), kMonday), -1,
         ENamingRuleProblem::Overlap},
        {"default rule", defaultRule("Me"), 0, ENamingRuleProblem::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checkNamingRule(c.candidate, rules, c.editedIndex), c.expected);
    }
    EXPECT_EQ(
        namingRuleProblemText(ENamingRuleProblem::Overlap),
        QStringLiteral("This entry overlaps the parameters of an existing entry. Please modify your schedule "
                       "so that there is no overlap."));
}

TEST(NameRules, ComparerOrdersDefaultThenLaterStartThenTitle)
{
    // Expected order: default first, then later start times, then titles, with "Z" before "a" as
    // in code-point order.
    TNamingRuleList rules = {rule("b", at(8, 0), at(9, 0)), rule("Z", at(8, 0), at(9, 0)),
                             rule("late", at(15, 0), at(16, 0)), defaultRule("me"),
                             rule("a", at(8, 0), at(9, 0))};
    sortNamingRules(rules);
    QStringList names;
    for (const TNamingRule& r : rules)
        names << r.baseName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("me"), QStringLiteral("late"), QStringLiteral("Z"),
                                  QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(NameRules, TimesAreCutToMinutes)
{
    // Seconds and milliseconds are cut, not rounded: 9:59:59.999 becomes 9:59.
    EXPECT_DOUBLE_EQ(cutToMinutes(dayFraction(QTime(9, 59, 59, 999))), at(9, 59));
    EXPECT_DOUBLE_EQ(cutToMinutes(45000.0 + at(10, 0)), at(10, 0)); // a date part is dropped
    EXPECT_EQ(timeFromDayFraction(at(23, 59)), QTime(23, 59));
}

TEST(NameRules, RecordingNamePromptChecks)
{
    QTemporaryDir storage;
    QFile existing(QDir(storage.path()).filePath(QStringLiteral("Lesson 1.m4a")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The audio file name is the storage folder, the given name and ".m4a".
    EXPECT_EQ(makeCaptureFileName(storage.path(), QStringLiteral("Lesson 1"), cap_audio),
              existing.fileName());
    EXPECT_EQ(recordingNameProblem(QString(), storage.path(), cap_audio),
              QStringLiteral("You must enter a name for the recording."));
    // A name is rejected when its audio file already exists; the same name is free for video, and
    // a trailing slash on the folder is accepted.
    EXPECT_FALSE(recordingNameProblem(QStringLiteral("Lesson 1"), storage.path(), cap_audio).isEmpty());
    EXPECT_TRUE(recordingNameProblem(QStringLiteral("Lesson 1"), storage.path(), cap_video).isEmpty());
    EXPECT_TRUE(recordingNameProblem(QStringLiteral("Lesson 2"), storage.path() + QLatin1Char('/'), cap_audio)
                    .isEmpty());
}

TEST(NameRules, EncodeSettingsFromQuality)
{
    const TTrelmEncodeProfile p;
    struct Case
    {
        int quality;
        int screen;
        int fps;
        int width;
    } cases[] = {{0, 1366, 10, 640},
                 {1, 1366, 15, 1024},
                 {2, 1366, 20, 1366},
                 {2, 1365, 20, 1364},
                 {7, 1366, 10, 640}};
    for (const Case& c : cases) {
        const TTrelmEncodeSettings s = encodeSettingsFromRecordQuality(c.quality, p, c.screen);
        EXPECT_EQ(s.framesPerSecond, c.fps) << c.quality;
        EXPECT_EQ(s.maxWidth, c.width) << c.quality;
    }
}

} // namespace
