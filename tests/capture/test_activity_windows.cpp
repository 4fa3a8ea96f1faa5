// The activity window, its entries and the save-location dialog, offscreen, with the real
// launcher and the stand-in module behind them.
#include "ActivityItem.h"
#include "AppOptions.h"
#include "CaptureActivity.h"
#include "ChangeOutputDirFrm.h"
#include "LauncherSandbox.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TrelmManager.h"
#include "VaduTasksFrm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Answers the next message box with `button` once it is open; its text lands in `text`.
void answerNextMessageBox(QMessageBox::StandardButton button, QString* text)
{
    // Polls every 50 ms and re-arms itself until a visible message box appears. Arm it before the
    // click that opens the box: a modal box blocks the click until it closes, and this timer then
    // fires inside the box's own event loop.
    QTimer::singleShot(50, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                if (text)
                    *text = box->text();
                box->button(button)->click();
                return;
            }
        }
        answerNextMessageBox(button, text); // not open yet
    });
}

// Records every host call it cares about as a prefixed string in `events`, so tests can check
// wording. `askYesNo` answers from the front of `answers`, one answer per question.
struct THost : ICaptureActivityHost
{
    QStringList events;
    std::deque<bool> answers;
    int activityUpdates = 0;
    void bringToFront() override {}
    void showError(const QString& t) override { events << QStringLiteral("error: ") + t; }
    void showInfo(const QString& t) override { events << QStringLiteral("info: ") + t; }
    bool askYesNo(const QString& t) override
    {
        events << QStringLiteral("ask: ") + t;
        // An empty queue answers false, so a question the test did not plan for is treated as No.
        const bool a = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    bool askSaveLocation(const QString&, QString&) override { return false; }
    void towerRecordingStopped() override {}
    void setKeepAwake(bool) override {}
    void setCurrentRecordingDuration(std::uint32_t) override {}
    // Tests wait on this counter to know that the activity has finished handling a stop click.
    void updateActivityView() override { ++activityUpdates; }
};

class ActivityWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!LauncherSandbox::available())
            SKIP_OR_FAIL_IN_CI("launcher, runtime or module archive not built beside the tests");
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        TAppOptions::setInstance(options.get());
        options->vaduStorage = home.path();
        QFile control(box.tempFolder() + QStringLiteral("/recmodule.control"));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write("encodeMs=100000\n"); // encodings stay in the list for the whole test
        control.close();
        TTrelmManager::setSettings(box.settings());
        TTrelmManager::startup();
        ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentStatus() == TrelmIdle; }, 60000));
    }
    void TearDown() override
    {
        // Closes the shared form and lets events run before the manager shuts down. The global
        // options instance is cleared here because the fixture's `options` member is destroyed
        // after `TearDown`, and clearing it avoids leaving a dangling global pointer.
        TVaduTasksForm::closeShared();
        spinEvents(20);
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
        TAppOptions::setInstance(nullptr);
    }

    // Starts an audio capture and encodes it at once. It uses `EXPECT`, not `ASSERT`, so the id is
    // returned even when a step fails.
    QString encodeNew(const QString& name)
    {
        QString id;
        ETrelmResult error = Result_INVALID_RESPONSE;
        EXPECT_TRUE(TTrelmManager::startCapture(
            cap_audio, TTrelmManager::makeCaptureFileName(name, cap_audio), 1, 10, 640, id, error));
        EXPECT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));
        return id;
    }

    // Declaration order matters: `home` must exist before `options` uses its path, and `host`
    // before `activity`, which keeps a reference to it.
    ScopedDataHome home;
    std::unique_ptr<TAppOptions> options;
    LauncherSandbox box;
    THost host;
    TCaptureActivity activity{host};
    QWidget owner;
};

TEST_F(ActivityWindowTest, TwoEncodingsGiveTwoEntriesLaidOutAndSizedToFit)
{
    const QString first = encodeNew(QStringLiteral("Biology"));
    const QString second = encodeNew(QStringLiteral("History"));
    owner.resize(640, 480);
    owner.show();
    // The first toggle creates the shared form; the callback given here is the refresh hook the
    // stop test relies on.
    TVaduTasksForm::toggle(activity, &owner, [&] { host.updateActivityView(); });
    TVaduTasksForm* form = TVaduTasksForm::shared();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tasks"));
    ASSERT_EQ(form->items().size(), 2);
    EXPECT_FALSE(form->noActivityLabel()->isVisible());

    int entries = 0;
    for (TActivityItem* item : form->items()) {
        SCOPED_TRACE(item->fileName().toStdString());
        EXPECT_TRUE(item->detail->text().endsWith(item->fileName()));
        EXPECT_TRUE(item->stopBttn->isEnabled());
        // Expected layout: the progress bar is 48 px narrower than its entry, the 24 px stop
        // button is vertically centred on the bar, and title, bar and detail are stacked top to
        // bottom.
        EXPECT_EQ(item->progress->width(), item->width() - 48);
        EXPECT_EQ(item->stopBttn->width(), 24);
        EXPECT_EQ(item->stopBttn->geometry().center().y(), item->progress->geometry().center().y());
        EXPECT_GT(item->detail->y(), item->progress->geometry().bottom());
        EXPECT_GT(item->progress->y(), item->title->geometry().bottom());
        EXPECT_FALSE(item->detail->isEnabled()); // drawn in the disabled style
        entries += item->height();
    }
    // The window fits its entries exactly plus a fixed 6 px; two entries of height h give 2h + 6.
    EXPECT_EQ(form->height(), entries + 2 + 2 * 2);
    // Entries keep the order in which the encodings were started.
    EXPECT_EQ(form->items()[0]->id(), first);
    EXPECT_EQ(form->items()[1]->id(), second);

    // The toggle hides a visible window and shows it again.
    TVaduTasksForm::toggle(activity, &owner, {});
    EXPECT_FALSE(form->isVisible());
    TVaduTasksForm::toggle(activity, &owner, {});
    EXPECT_TRUE(form->isVisible());
    // Toggling reuses the one shared window rather than creating a new one.
    EXPECT_EQ(TVaduTasksForm::shared(), form);

    // A task that leaves the list leaves the window at the next rebuild.
    ETrelmResult error = Result_INVALID_RESPONSE;
    ASSERT_TRUE(TTrelmManager::cancelCapture(first, error));
    // After `forceUpdate` the test must wait for the list to change, while after `rebuild` a short
    // event spin is enough.
    form->forceUpdate();
    ASSERT_TRUE(waitUntil([&] { return form->items().size() == 1; }));
    ASSERT_TRUE(TTrelmManager::cancelCapture(second, error));
    form->rebuild();
    spinEvents(20);
    EXPECT_TRUE(form->items().isEmpty());
    EXPECT_TRUE(form->noActivityLabel()->isVisible());
    EXPECT_EQ(form->height(), TVaduTasksForm::kEmptyHeight);
}

TEST_F(ActivityWindowTest, StopButtonAsksAndCancelsTheEncoding)
{
    const QString id = encodeNew(QStringLiteral("Geography"));
    TVaduTasksForm::toggle(activity, &owner, [&] { host.updateActivityView(); });
    TVaduTasksForm* form = TVaduTasksForm::shared();
    ASSERT_EQ(form->items().size(), 1);

    // First click answered No: the task stays listed and the entry is released again.
    host.answers = {false};
    form->items()[0]->stopBttn->click();
    ASSERT_TRUE(waitUntil([&] { return host.activityUpdates == 1; }));
    EXPECT_FALSE(form->isVisible()); // hidden while the question is asked
    EXPECT_TRUE(host.events.contains(QStringLiteral(
        "ask: Stopping the task will delete the recording. Are you sure you want to delete it?")));
    EXPECT_EQ(TTrelmManager::tasks().count(id), 1u);
    EXPECT_FALSE(form->items()[0]->inUse());

    // Second click answered Yes: the encoding is cancelled and the view is refreshed a second
    // time.
    host.answers = {true};
    form->items()[0]->stopBttn->click();
    ASSERT_TRUE(waitUntil([&] { return host.activityUpdates == 2; }));
    EXPECT_EQ(TTrelmManager::tasks().count(id), 0u);
}

TEST(ChangeOutputDirForm, FreeSpaceFollowsTheDiskAndOkKeepsTheHundredMebibyteRule)
{
    QTemporaryDir dir;
    TChangeOutputDirForm form;
    // One byte under 100 MiB (100 × 1048576 = 104857600). The stub replaces the real disk query.
    qint64 free = 104857599;
    form.freeBytesOf = [&](const QString&) { return free; };
    // The padding must be trimmed, so `newLocation` equals the bare path.
    form.setLocation(QStringLiteral("  ") + dir.path() + QStringLiteral("  "));
    EXPECT_EQ(form.newLocation(), dir.path());
    EXPECT_EQ(form.FreeSpaceLabel->text(),
              QLocale().toString(104857599 / 1048576.0, 'f', 2) + QStringLiteral(" MB"));

    // The label follows the disk on the dialog's own timer.
    form.FreeSpaceTimer->setInterval(20);
    free = 2LL * 1048576;
    ASSERT_TRUE(
        waitUntil([&] { return form.FreeSpaceLabel->text() == QLocale().toString(2.0, 'f', 2) + " MB"; }));

    QString shown;
    free = 104857599;
    form.show();
    answerNextMessageBox(QMessageBox::Ok, &shown);
    form.OKBttn->click();
    EXPECT_TRUE(
        shown.startsWith(QStringLiteral("The location you have chosen has insufficient storage space")))
        << shown.toStdString();
    EXPECT_TRUE(form.isVisible());

    // Exactly 100 MiB passes, so the limit is inclusive.
    free = 104857600;
    form.OKBttn->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // "Cancel Recording" asks first; No keeps the dialog open.
    TChangeOutputDirForm again;
    again.show();
    answerNextMessageBox(QMessageBox::No, &shown);
    again.CancelRecordingBttn->click();
    EXPECT_EQ(shown, QStringLiteral("Are you sure you want to cancel the recording?"));
    EXPECT_TRUE(again.isVisible());
    // Yes closes the dialog as rejected; the text is not needed here.
    answerNextMessageBox(QMessageBox::Yes, nullptr);
    again.CancelRecordingBttn->click();
    EXPECT_EQ(again.result(), QDialog::Rejected);
    EXPECT_FALSE(again.isVisible());
}

} // namespace
