// The rule editor, the recording name prompt, and rules kept through the options file.
#include "AppOptions.h"
#include "EditNamingRuleFrm.h"
#include "NameRules.h"
#include "SetRecordingNameFrm.h"
#include "TestUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Closes every modal message box as soon as it shows and keeps its text.
class MessageCatcher
{
public:
    // The timer fires only while an event loop runs, such as waitUntil or a modal loop, so boxes
    // are caught only while the test spins events.
    MessageCatcher()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Only a message box is closed; any other modal widget is left open. Texts are kept in
            // the order the boxes appeared, and the tests read them by index.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                // done(Ok) ends the box as if OK had been pressed, so the code that showed it can
                // carry on.
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    QStringList texts;

private:
    QTimer m_timer;
};

// Start and end are stored as fractions of a day through dayFraction; days holds one flag for each
// of the seven days.
TNamingRule makeRule(const char* name, QTime start, QTime end, std::array<bool, 7> days,
                     bool isDefault = false)
{
    TNamingRule r;
    r.baseName = QString::fromUtf8(name);
    r.startTime = dayFraction(start);
    r.endTime = dayFraction(end);
    r.days = days;
    r.isDefault = isDefault;
    return r;
}

// Teacher is the default rule and spans 00:00 to 23:59 on all seven days. Algebra covers 09:00 to
// 10:00 on day 0 only. The tests below depend on both.
const TNamingRuleList kRules = {makeRule("Teacher", QTime(0, 0), QTime(23, 59), {1, 1, 1, 1, 1, 1, 1}, true),
                                makeRule("Algebra", QTime(9, 0), QTime(10, 0), {1, 0, 0, 0, 0, 0, 0})};

TEST(NamingForms, EditorRefusesAnOverlapAndAcceptsAnotherDay)
{
    MessageCatcher messages;
    TEditNamingRuleForm form;
    // setEditedRule is not called, so the form opens as a new rule: an empty title and the whole
    // day.
    form.setRules(kRules);
    form.show();
    EXPECT_TRUE(form.TitleEdit->text().isEmpty());
    EXPECT_EQ(form.StartTimePicker->time(), QTime(0, 0));
    EXPECT_EQ(form.EndTimePicker->time(), QTime(23, 59));
    // The slash and the question mark are dropped as they are typed, which leaves "Chemistry".
    QTest::keyClicks(form.TitleEdit, QStringLiteral("Chem/istry?"));
    EXPECT_EQ(form.TitleEdit->text(), QStringLiteral("Chemistry")); // refused characters never arrive
    form.StartTimePicker->setTime(QTime(10, 0));
    form.EndTimePicker->setTime(QTime(11, 0));
    // Day 0, the only day Algebra uses, is left as the form opened it.
    for (int d = 1; d < 7; ++d)
        form.DayChecks[std::size_t(d)]->setChecked(false);

    // 10:00 to 11:00 meets Algebra's 09:00 to 10:00 only at 10:00. The form still refuses it as an
    // overlap and stays open.
    form.OKBttn->click();
    EXPECT_TRUE(waitUntil([&] { return !messages.texts.isEmpty(); }));
    // value(0) gives an empty string instead of failing when no box was caught.
    EXPECT_EQ(messages.texts.value(0), namingRuleProblemText(ENamingRuleProblem::Overlap));
    EXPECT_NE(form.result(), QDialog::Accepted);

    form.DayChecks[0]->setChecked(false);
    form.DayChecks[1]->setChecked(true);
    // The rule is accepted even though Teacher covers the whole week, so the default rule takes no
    // part in the overlap check.
    form.OKBttn->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const TNamingRule r = form.editedRule();
    EXPECT_EQ(r.baseName, QStringLiteral("Chemistry"));
    EXPECT_DOUBLE_EQ(r.startTime, dayFraction(QTime(10, 0)));
    EXPECT_FALSE(r.isDefault);
    EXPECT_TRUE(r.days[1]);
    EXPECT_FALSE(r.days[0]);
}

TEST(NamingForms, TheDefaultRuleKeepsItsScheduleAndFlag)
{
    MessageCatcher messages;
    TEditNamingRuleForm form;
    form.setRules(kRules);
    // Index 0 edits the stored default rule in place. Only its title can still be edited.
    form.setEditedRule(kRules[0], 0);
    form.show();
    EXPECT_TRUE(form.TitleEdit->isEnabled());
    EXPECT_FALSE(form.EnabledCheck->isEnabled());
    EXPECT_FALSE(form.StartTimePicker->isEnabled());
    EXPECT_FALSE(form.DayChecks[3]->isEnabled());
    TNamingRule stored = kRules[0];
    stored.baseName = QStringLiteral("Ms: Smith"); // as a hand-edited file may have it
    // Calling setEditedRule again replaces what the form shows. A colon, which the title field
    // would refuse as typed input, is loaded as it stands.
    form.setEditedRule(stored, 0);
    QTest::keyClick(form.TitleEdit, Qt::Key_End);
    // The question mark is refused and the x is added at the end.
    QTest::keyClicks(form.TitleEdit, QStringLiteral("?x")); // no new bad character gets in
    EXPECT_EQ(form.TitleEdit->text(), QStringLiteral("Ms: Smithx"));
    // OK is refused because the title still holds the colon, even though the colon was never
    // typed.
    form.OKBttn->click();
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The spaces before and after the title are trimmed when the form is accepted.
    form.TitleEdit->setText(QStringLiteral("  Ms Smith "));
    form.OKBttn->click();
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.editedRule().baseName, QStringLiteral("Ms Smith"));
    // The flag and the end time come from the stored rule, because the schedule fields are locked.
    EXPECT_TRUE(form.editedRule().isDefault);
    EXPECT_DOUBLE_EQ(form.editedRule().endTime, dayFraction(QTime(23, 59)));
}

// The default rule made at first start covers the whole day: its title can be changed, and a
// duplicate of it opens with the same day, 12:00 AM to 11:59 PM.
TEST(NamingForms, TheFirstStartDefaultRuleCanBeRenamedAndDuplicated)
{
    // A fresh data folder means the options are those of a first start.
    ScopedDataHome home;
    TAppOptions options(QDir(home.path()).filePath(QStringLiteral("Options.ini")));
    ASSERT_EQ(options.namingRules.size(), 1);
    MessageCatcher messages;
    struct Case
    {
        int index; // 0: edit the default rule; -1: duplicate it
        bool isDefault;
    };
    // Both cases must be accepted after the title changes. Only the edited rule keeps the default
    // flag, and the copy's whole-day span is not refused as an overlap with the default.
    for (const Case c : {Case{0, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.index);
        TEditNamingRuleForm form;
        form.setRules(options.namingRules);
        form.setEditedRule(options.namingRules[0], c.index);
        form.show();
        EXPECT_EQ(form.StartTimePicker->time(), QTime(0, 0));
        EXPECT_EQ(form.EndTimePicker->time(), QTime(23, 59));
        form.TitleEdit->setText(QStringLiteral("Room 12"));
        form.OKBttn->click();
        // When the form refuses, the message shows the text of every box caught, which tells why.
        ASSERT_EQ(form.result(), QDialog::Accepted) << messages.texts.join(QLatin1Char('|')).toStdString();
        const TNamingRule r = form.editedRule();
        EXPECT_EQ(r.baseName, QStringLiteral("Room 12"));
        EXPECT_EQ(r.isDefault, c.isDefault);
        EXPECT_EQ(timeFromDayFraction(r.startTime), QTime(0, 0));
        EXPECT_EQ(timeFromDayFraction(r.endTime), QTime(23, 59));
    }
}

TEST(NamingForms, RecordingNamePromptNeedsAFreshName)
{
    QTemporaryDir storage;
    QFile taken(QDir(storage.path()).filePath(QStringLiteral("Lesson.mp4")));
    // Opening the file for writing creates it, so "Lesson" is already taken for a video capture.
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    MessageCatcher messages;
    TSetRecordingNameForm form;
    form.setStorage(storage.path());
    form.setCaptureType(cap_video);
    // The slash is removed from the proposed name, which leaves "Lesson".
    form.setProposedName(QStringLiteral("Les/son"));
    form.show();
    EXPECT_EQ(form.RecordingNameEdit->text(), QStringLiteral("Lesson"));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(form.RecordingNameEdit->maxLength(), 255);

    // The first click fails because the name is taken. The second fails because the name is only
    // spaces. The two boxes must appear in that order.
    form.StartRecordingBttn->click();
    form.RecordingNameEdit->setText(QStringLiteral("   "));
    form.StartRecordingBttn->click();
    EXPECT_TRUE(waitUntil([&] { return messages.texts.size() == 2; }));
    EXPECT_EQ(
        messages.texts.value(0),
        QStringLiteral(
            "There is already a recording with that name. Please enter a unique name for the recording."));
    EXPECT_EQ(messages.texts.value(1), QStringLiteral("You must enter a name for the recording."));
    EXPECT_NE(form.result(), QDialog::Accepted);

    form.RecordingNameEdit->setText(QStringLiteral("  Lesson 2 "));
    form.StartRecordingBttn->click();
    // The form is accepted and chosenName returns the name with its spaces trimmed.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.chosenName(), QStringLiteral("Lesson 2"));
}

TEST(NamingForms, RulesSurviveTheOptionsFile)
{
    ScopedDataHome home;
    const QString path = QDir(home.path()).filePath(QStringLiteral("Options.ini"));
    {
        TAppOptions options(path);
        options.namingRules = kRules;
        options.namingRules.append(
            makeRule("Late, with comma", QTime(15, 30), QTime(16, 45), {0, 0, 1, 0, 1, 0, 0}));
        ASSERT_TRUE(options.save());
    }
    TAppOptions reread(path);
    ASSERT_EQ(reread.namingRules.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // For i == 2, a and b are the same object, so the time and day checks there prove nothing.
        // The third rule's start is therefore checked directly after the loop.
        const TNamingRule& a = i < 2 ? kRules[i] : reread.namingRules[2];
        const TNamingRule& b = reread.namingRules[i];
        EXPECT_EQ(b.baseName, i < 2 ? a.baseName : QStringLiteral("Late, with comma"));
        // Times are compared at minute precision through cutToMinutes, so a difference of seconds
        // from storage does not fail the check.
        EXPECT_EQ(timeFromDayFraction(cutToMinutes(b.startTime)),
                  timeFromDayFraction(cutToMinutes(a.startTime)));
        EXPECT_EQ(timeFromDayFraction(cutToMinutes(b.endTime)), timeFromDayFraction(cutToMinutes(a.endTime)));
        EXPECT_EQ(b.days, a.days);
        EXPECT_EQ(b.isDefault, i == 0);
    }
    EXPECT_EQ(timeFromDayFraction(reread.namingRules[2].startTime), QTime(15, 30));
    // A time inside Algebra's window picks Algebra over the all-day default rule.
    EXPECT_EQ(recordingBaseName(reread.namingRules, false, QDateTime(QDate(2024, 3, 4), QTime(9, 15))),
              QStringLiteral("Algebra"));
}

} // namespace
