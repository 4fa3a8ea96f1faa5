/*
 * Naming rules pick a recording's base name from the weekday and time of day when it starts. Times
 * are day fractions (0 is midnight, 0.5 is noon), and each one is converted to whole milliseconds
 * through timeOfDayMs before any comparison. The comparer and sortNamingRules give the grid order.
 * namingRuleIndexFor and recordingBaseName choose a title. checkNamingRule and
 * namingRuleProblemText check an edited rule against the list, whose index 0 acts as the fallback
 * that lookup and overlap checks skip.
 */
#include "NameRules.h"

#include "AppOptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMsPerMinute = 60'000;

// Drops whole days, then rounds to milliseconds clamped to 0..kMsPerDay. For example, 1.25 gives
// 0.25 x 86,400,000 = 21,600,000 (06:00), and -0.25 gives 0.75 (18:00). A fraction just below 1
// can round up to kMsPerDay itself.
qint64 timeOfDayMs(double dayFraction)
{
    const double frac = dayFraction - std::floor(dayFraction);
    return std::clamp<qint64>(std::llround(frac * kMsPerDay), 0, kMsPerDay);
}

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // Gives TTexts a static tr() under the NameRules context, so the messages below are looked up
    // under that name.
    Q_DECLARE_TR_FUNCTIONS(NameRules)
};

} // namespace

int TNamingRuleComparer::compare(const TNamingRule& a, const TNamingRule& b)
{
    // The default flag is tested before any time, so a default rule precedes every other rule
    // whatever its start.
    if (a.isDefault)
        return -1;
    if (b.isDefault)
        return 1;
    const qint64 sa = timeOfDayMs(a.startTime);
    const qint64 sb = timeOfDayMs(b.startTime);
    // A later start comes first: 18:00 (64,800,000 ms) against 09:00 (32,400,000 ms) returns -1.
    if (sa != sb)
        return sa > sb ? -1 : 1;
    return a.baseName.compare(b.baseName, Qt::CaseSensitive);
}

void sortNamingRules(TNamingRuleList& rules)
{
    // A stable sort keeps rules that compare equal (same start and title) in their previous order.
    std::stable_sort(rules.begin(), rules.end(), TNamingRuleComparer());
}

void cloneNamingRules(TNamingRuleList& target, const TNamingRuleList& source)
{
    target.clear();
    for (const TNamingRule& r : source)
        target.append(r.clone());
}

double cutToMinutes(double dayFraction)
{
    // Integer division drops the seconds. For example, 12:00:30 is 43,230,000 ms, which is 720
    // whole minutes, giving 43,200,000 / 86,400,000 = 0.5.
    const qint64 minutes = timeOfDayMs(dayFraction) / kMsPerMinute;
    return static_cast<double>(minutes * kMsPerMinute) / kMsPerDay;
}

double dayFraction(const QTime& time)
{
    return static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay;
}

QTime timeFromDayFraction(double dayFraction)
{
    // A fraction that rounds to a full day would be out of QTime's range, so it becomes
    // 23:59:59.999.
    return QTime::fromMSecsSinceStartOfDay(
        static_cast<int>(std::min(timeOfDayMs(dayFraction), kMsPerDay - 1)));
}

bool namingRuleApplies(const TNamingRule& rule, double timeOfDay, int weekday)
{
    // Out-of-range weekdays are refused before the day flags are indexed.
    if (!rule.enabled || weekday < 0 || weekday > 6 || !rule.days[static_cast<std::size_t>(weekday)])
        return false;
    const qint64 t = timeOfDayMs(timeOfDay);
    // Start is inclusive and end exclusive: a 09:00 to 17:00 rule takes 09:00:00.000 but not
    // 17:00:00.000.
    return timeOfDayMs(rule.startTime) <= t && timeOfDayMs(rule.endTime) > t;
}

int namingRuleIndexFor(const TNamingRuleList& rules, const QDateTime& now)
{
    const double t = dayFraction(now.time());
    // Qt numbers Monday 1 to Sunday 7. An invalid date gives 0 here, which becomes -1 and is
    // refused by namingRuleApplies.
    const int weekday = now.date().dayOfWeek() - 1;
    // Index 0 is never tested, so its days and times do not matter here. The first match wins,
    // which after sorting is the latest-starting one.
    for (int i = 1; i < rules.size(); ++i) {
        if (namingRuleApplies(rules[i], t, weekday))
            return i;
    }
    return rules.isEmpty() ? -1 : 0;
}

QString recordingTimeStamp(const QDateTime& now, const QLocale& locale)
{
    const QDate d = now.date();
    // Day and year are zero-padded, the month name is cut to three characters whatever the locale
    // gives, and HH is the 24-hour clock.
    return QStringLiteral("%1%2%3_%4")
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(locale.monthName(d.month(), QLocale::ShortFormat).left(3))
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(now.time().toString(QStringLiteral("HHmmss")));
}

QString recordingBaseName(const TNamingRuleList& rules, bool withTimeStamp, const QDateTime& now,
                          const QLocale& locale)
{
    const int index = namingRuleIndexFor(rules, now);
    QString name = index < 0 ? QStringLiteral("VaduRecording") : rules[index].baseName;
    if (withTimeStamp)
        name += QLatin1Char('_') + recordingTimeStamp(now, locale);
    return name;
}

QString recordingBaseName(bool withTimeStamp)
{
    // Without an options instance, the empty list leads to the fixed fallback title.
    const TNamingRuleList rules =
        TAppOptions::exists() ? TAppOptions::instance().namingRules : TNamingRuleList();
    return recordingBaseName(rules, withTimeStamp, QDateTime::currentDateTime());
}

bool isFileNameCharAllowed(QChar c)
{
    // C0 control characters and DEL are refused.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
        return false;
    return !QStringLiteral("\"*/:<>?\\|").contains(c);
}

bool hasInvalidFileNameChars(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return !isFileNameCharAllowed(c); });
}

bool namingRulesOverlap(const TNamingRule& a, const TNamingRule& b)
{
    bool sharedDay = false;
    for (std::size_t d = 0; d < 7; ++d)
        sharedDay = sharedDay || (a.days[d] && b.days[d]);
    if (!sharedDay)
        return false;
    // Both rules are cut to whole minutes first. Because the ranges are closed, 09:00 to 12:00 and
    // 12:00 to 15:00 overlap, since 12:00 <= 12:00.
    const qint64 as = timeOfDayMs(cutToMinutes(a.startTime));
    const qint64 ae = timeOfDayMs(cutToMinutes(a.endTime));
    const qint64 bs = timeOfDayMs(cutToMinutes(b.startTime));
    const qint64 be = timeOfDayMs(cutToMinutes(b.endTime));
    return as <= be && bs <= ae;
}

ENamingRuleProblem checkNamingRule(const TNamingRule& candidate, const TNamingRuleList& rules,
                                   int editedIndex)
{
    // The title is trimmed only for these checks; the candidate itself is not changed.
    const QString title = candidate.baseName.trimmed();
    if (title.isEmpty())
        return ENamingRuleProblem::EmptyTitle;
    if (hasInvalidFileNameChars(title))
        return ENamingRuleProblem::InvalidTitle;
    // Equal times fail too, so any rule that passes spans at least one millisecond.
    if (timeOfDayMs(candidate.startTime) >= timeOfDayMs(candidate.endTime))
        return ENamingRuleProblem::StartNotBeforeEnd;
    if (std::none_of(candidate.days.begin(), candidate.days.end(), [](bool d) { return d; }))
        return ENamingRuleProblem::NoDays;
    if (!candidate.isDefault) {
        // Starting at 1 keeps the default rule out of the comparison. Skipping editedIndex stops
        // an edited rule from clashing with its own stored version.
        for (int i = 1; i < rules.size(); ++i) {
            if (i != editedIndex && namingRulesOverlap(candidate, rules[i]))
                return ENamingRuleProblem::Overlap;
        }
    }
    return ENamingRuleProblem::None;
}

QString namingRuleProblemText(ENamingRuleProblem problem)
{
    switch (problem) {
    case ENamingRuleProblem::EmptyTitle:
        return TTexts::tr("You must enter a recording title.");
    case ENamingRuleProblem::InvalidTitle:
        return TTexts::tr("The title contains characters that are not valid for a file name.");
    case ENamingRuleProblem::StartNotBeforeEnd:
        return TTexts::tr("The Start Time must be earlier than the End Time.");
    case ENamingRuleProblem::NoDays:
        return TTexts::tr("You must check at least one day for this entry to apply.");
    case ENamingRuleProblem::Overlap:
        return TTexts::tr(
            "This entry overlaps the parameters of an existing entry. Please modify your schedule so that "
            "there is no overlap.");
    case ENamingRuleProblem::None:
        break;
    }
    // None, or any value the switch does not list, yields an empty string.
    return QString();
}

QString recordingNameProblem(const QString& trimmedName, const QString& storage, ETrelmCaptureType type)
{
    if (trimmedName.isEmpty())
        return TTexts::tr("You must enter a name for the recording.");
    // QFileInfo::exists is also true for a folder, so a folder with that file name counts as a
    // clash.
    if (QFileInfo::exists(makeCaptureFileName(storage, trimmedName, type)))
        return TTexts::tr(
            "There is already a recording with that name. Please enter a unique name for the recording.");
    return QString();
}
