// The main window's lesson capture part with a simulated tower and the synthetic recording module:
// the voice commands reach the capture panel, the tray and the activity window; the recording and
// paused looks; the silence warning and the tower check before the countdown. With
// PODESKA_CAPTURE_SHOTS set to a folder, the window's pictures are saved there (see
// bench/capturegui/screenshots.sh, which runs this under Xvfb).
#include "ActivityItem.h"
#include "AppOptions.h"
#include "CaptureTrayIcon.h"
#include "LauncherSandbox.h"
#include "LessonCapture.h"
#include "LevelMeter.h"
#include "MainFrm.h"
#include "RecordingBadge.h"
#include "RecordingChecks.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "TowerTestSupport.h"
#include "TrelmManager.h"
#include "VaduTasksFrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Saves a picture of widget only when PODESKA_CAPTURE_SHOTS names a folder, so ordinary runs skip
// it. It first processes events for 100 ms so the picture shows the latest state.
void shot(QWidget* widget, const char* name)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (folder.isEmpty() || !widget)
        return;
    spinEvents(100);
    widget->grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

// Each test starts a full main window against the synthetic recording module from the launcher
// sandbox and a simulated tower. The window reaches the Controlling state before the test body
// runs.
class CaptureMainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the built launcher, runtime and archive nothing can start; the macro decides
        // between skipping and failing.
        if (!LauncherSandbox::available())
            SKIP_OR_FAIL_IN_CI("launcher, runtime or module archive not built beside the tests");
        // The options live in the temporary data home and are installed as the global instance.
        // TearDown clears that instance before the unique_ptr frees it.
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        TAppOptions::setInstance(options.get());
        options->vaduStorage = home.path() + QStringLiteral("/Recordings");
        QDir().mkpath(options->vaduStorage);
        // Audio only keeps the window unminimised while recording, unlike the video case further
        // down.
        options->vaduLastCaptureType = cap_audio;
        options->showWelcomeWindow = false;
        const TTrelmSettings s = box.settings();
        options->trelmPort = s.port;
        options->TrelmTempPath = s.tempPath;
        // The control file is written before the module is started, so its first knob is in place
        // from the start. setModuleKnobs repeats that same first line because it truncates the
        // file.
        QFile control(box.tempFolder() + QStringLiteral("/recmodule.control"));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        control.write("encodeMs=60000\n");
        control.close();
        TTrelmManager::setSettings(s);
        // Set before the form is built so that its start-up launches the recording module; the
        // start-failure test relies on the same flag.
        TMainForm::startRecordingModule = true;

        // The tower manager is given the monitor member, which outlives TearDown, where the
        // manager is destroyed.
        TTowerManager::create({}, &monitor);
        towersim::TowerConfig config;
        config.root = root.path().toStdString();
        tower = std::make_unique<towersim::TowerSimulator>(config);

        form = std::make_unique<TMainForm>();
        // Shortened delays keep the settle time, the countdown steps and the tray refresh well
        // within the waitUntil limits the tests use.
        form->settleDelayMs = 200;
        form->lessonCapture()->countdownIntervalMs = 150;
        form->TrayIconUpdateTimer->setInterval(100);
        form->resize(760, 520);
        form->show();
        // Waits up to a minute for the form to reach Controlling with its start-up finished, then
        // up to ten seconds for the tower connection.
        ASSERT_TRUE(waitUntil([&] { return form->appState == EAppState::Controlling && !form->initializing; },
                              60000));
        ASSERT_TRUE(waitUntil([] { return TTowerManager::isTowerConnected(); }, 10000));
        spinEvents(200);
        tower->clearReceivedCommands(); // start-up tells the tower that nothing records
    }
    // Undoes SetUp roughly in reverse: the form closes first, then the recording module, the tower
    // manager and the simulator, and finally the global options pointer is cleared.
    void TearDown() override
    {
        if (form) {
            form->closeNow();
            form.reset();
        }
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
        TTowerManager::destroy();
        tower.reset();
        TAppOptions::setInstance(nullptr);
    }

    // A knob of the synthetic recording module, written to its control file (re-read on change).
    void setModuleKnobs(const QByteArray& lines)
    {
        // Truncate replaces all earlier knobs. The QFile destructor closes and flushes the file at
        // the end of this function.
        QFile control(box.tempFolder() + QStringLiteral("/recmodule.control"));
        ASSERT_TRUE(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write("encodeMs=60000\n" + lines);
    }

    // Each is found by type or object name anywhere under the form and returns null if absent,
    // which the tests assert against before use.
    TRecordingBadge* badge() const { return form->findChild<TRecordingBadge*>(); }
    TLevelMeter* meter() const { return form->findChild<TLevelMeter*>(); }
    QLabel* towerCheckLabel() const { return form->findChild<QLabel*>(QStringLiteral("TowerCheckLabel")); }

    // Used to check that voice commands and warnings never leave a box showing that would wait for
    // an answer.
    static bool aMessageBoxIsOpen()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                return true;
        return false;
    }

    // Keeps only the capture verbs, in the order received, so other tower traffic does not disturb
    // the comparisons.
    QStringList towerHeard() const
    {
        QStringList heard;
        for (const std::string& c : tower->receivedCommands())
            if (c == "RECORD" || c == "PAUSE" || c == "STOP")
                heard << QString::fromStdString(c);
        return heard;
    }

    // Members are destroyed in reverse order, so form and tower would go before box, monitor and
    // the data home; TearDown already resets form and tower explicitly.
    ScopedDataHome home;
    std::unique_ptr<TAppOptions> options;
    TScopedDeviceRoot root;
    TUSBSerialDeviceMonitor monitor;
    LauncherSandbox box;
    std::unique_ptr<towersim::TowerSimulator> tower;
    std::unique_ptr<TMainForm> form;
};

// Drives one recording entirely by tower notifications through countdown, recording, pause and
// stop. A second recording is then started from the panel button and stopped from the menu. The
// buttons, tray, badge, meter and activity window are checked at each step.
TEST_F(CaptureMainWindowTest, VoiceCommandsDriveThePanelTrayAndActivityWindow)
{
    EXPECT_EQ(form->RecordBttn->text(), QStringLiteral("Record"));
    EXPECT_TRUE(form->RecordBttn->isEnabled());
    EXPECT_FALSE(form->StopBttn->isEnabled());
    EXPECT_EQ(form->ControlStatusBar->text(), QStringLiteral("Audio Only, Medium Quality"));

    // At rest the pictures stand still, and so does their timer.
    EXPECT_TRUE(waitUntil([&] { return !form->TrayIconUpdateTimer->isActive(); }));

    // REQRECORD acts as a voice command; the form shows the countdown page before the module
    // records.
    tower->sendNotification("REQRECORD");
    ASSERT_TRUE(waitUntil([&] { return form->appState == EAppState::Countdown; }));
    EXPECT_EQ(form->PageControl->currentWidget(), form->CountdownSheet);
    EXPECT_TRUE(form->CountdownStatusBar->text().startsWith(QStringLiteral("Audio Only, Medium Quality, ")));
    shot(form.get(), "countdown");

    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    // Only RECORD is expected because SetUp cleared the commands sent during start-up.
    ASSERT_TRUE(waitUntil([&] { return towerHeard() == QStringList{QStringLiteral("RECORD")}; }));
    EXPECT_EQ(form->PageControl->currentWidget(), form->ControlSheet);
    EXPECT_FALSE(form->isMinimized()); // audio only
    EXPECT_EQ(form->RecordBttn->text(), QStringLiteral("Recording"));
    EXPECT_FALSE(form->RecordBttn->isEnabled());
    EXPECT_TRUE(form->StopBttn->isEnabled());
    EXPECT_FALSE(form->RecordingsBttn->isEnabled());
    // The recording's length reaches the tray line through the capture list.
    ASSERT_TRUE(waitUntil(
        [&] {
            // A duration of at least 2 means the time has started to count. At 2 s the label reads
            // 0:00:02, which matches the 0:00:0 prefixes below while the recording is under 10 s.
            return form->trayIcon()->line().startsWith(QStringLiteral("Current Recording: ")) &&
                   form->lessonCapture()->currentRecordingDuration >= 2;
        },
        15000));
    // Either 1 or 2 is accepted while recording; 0 is the resting picture, checked after stop.
    EXPECT_TRUE(form->trayIcon()->picture() == 1 || form->trayIcon()->picture() == 2);
    // The red mark with the time, in the panel and the tray's hint; screen readers read the same.
    ASSERT_NE(badge(), nullptr);
    EXPECT_TRUE(badge()->isVisible());
    EXPECT_EQ(badge()->state(), TRecordingBadge::EState::Recording);
    EXPECT_TRUE(badge()->accessibleName().startsWith(QStringLiteral("Recording 0:00:0")));
    EXPECT_TRUE(form->trayIcon()->hint().startsWith(QStringLiteral("Velunor Podeska - Recording 0:00:0")));
    ASSERT_NE(meter(), nullptr);
    EXPECT_TRUE(meter()->isVisible());
    EXPECT_EQ(meter()->accessibleName(), QStringLiteral("Input level"));
    EXPECT_EQ(meter()->accessibleDescription(), QStringLiteral("No reading")); // this module reports none
    shot(form.get(), "recording");
    // The tray menu is popped up only for its picture and is hidden again so it cannot cover later
    // checks.
    if (!qEnvironmentVariableIsEmpty("PODESKA_CAPTURE_SHOTS")) {
        form->trayIcon()->menu()->popup(form->mapToGlobal(QPoint(40, 40)));
        shot(form->trayIcon()->menu(), "tray-menu");
        form->trayIcon()->menu()->hide();
    }

    tower->sendNotification("REQPAUSE");
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isPaused(); }));
    // While paused, the Record button turns into Resume and can be clicked again.
    EXPECT_EQ(form->RecordBttn->text(), QStringLiteral("Resume"));
    EXPECT_TRUE(form->RecordBttn->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return badge()->state() == TRecordingBadge::EState::Paused; }));
    EXPECT_TRUE(badge()->accessibleName().startsWith(QStringLiteral("Paused 0:00:0")));
    EXPECT_TRUE(form->trayIcon()->hint().startsWith(QStringLiteral("Velunor Podeska - Paused 0:00:0")));
    EXPECT_FALSE(meter()->isVisible()); // nothing is heard while paused
    shot(form.get(), "paused");

    tower->sendNotification("REQSTOP");
    ASSERT_TRUE(waitUntil([] { return !TTrelmManager::isRecording(); }));
    // Waits for all three verbs before comparing, so the order RECORD, PAUSE, STOP is checked on
    // the complete list.
    ASSERT_TRUE(waitUntil([&] { return towerHeard().size() == 3; }));
    EXPECT_EQ(towerHeard(),
              (QStringList{QStringLiteral("RECORD"), QStringLiteral("PAUSE"), QStringLiteral("STOP")}));
    EXPECT_TRUE(waitUntil([&] { return form->trayIcon()->line() == QStringLiteral("Not Recording"); }));
    EXPECT_EQ(form->trayIcon()->picture(), 0);
    // As at rest, the tray timer stops again once nothing records.
    EXPECT_TRUE(waitUntil([&] { return !form->TrayIconUpdateTimer->isActive(); }));
    EXPECT_FALSE(badge()->isVisible());
    EXPECT_EQ(form->trayIcon()->hint(), QStringLiteral("Velunor Podeska"));

    // A second recording from the panel, stopped from the menu: two encodings in the window.
    form->RecordBttn->click();
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    // StopItem is the menu action. Each recording gives one encoding, so the activity button's
    // badge property reaches 2.
    form->StopItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return form->ActivityBttn->property("badge").toInt() == 2; }, 10000));
    form->ActivityBttn->click();
    // shared() returns the activity window the button opened; a second click on the button hides
    // it again.
    TVaduTasksForm* tasks = TVaduTasksForm::shared();
    ASSERT_NE(tasks, nullptr);
    ASSERT_TRUE(waitUntil([&] { return tasks->items().size() == 2; }));
    shot(tasks, "activity");
    form->ActivityBttn->click();
    EXPECT_FALSE(tasks->isVisible());
}

// Video capture minimises the window while recording. The checks after clicking Stop have no wait,
// so stopping and restoring must finish within the click.
TEST_F(CaptureMainWindowTest, VideoCaptureMinimisesTheWindowUntilItStops)
{
    options->vaduLastCaptureType = cap_video;
    form->RecordItem->trigger();
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    EXPECT_TRUE(form->isMinimized());
    form->StopBttn->click();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(TTrelmManager::isRecording());
}

// A silent input warns once, on the status bar and from the tray, and never with a box that
// would wait for an answer; the meter shows the level the module reports.
TEST_F(CaptureMainWindowTest, ASilentInputWarnsOnTheStatusBarAndFromTheTray)
{
    // 600 ms of silence is enough to warn; silenceWarningText builds the expected text from that
    // same value.
    form->lessonCapture()->silenceWatch.settings.silentForMs = 600;
    // The module reports the level it is told. -75 counts as silent here, and the meter gives the
    // figure as its accessible description.
    setModuleKnobs("inputLevel=-75\n");
    form->RecordBttn->click();
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return meter()->level() == -75; }, 10000));
    EXPECT_EQ(meter()->accessibleDescription(), QStringLiteral("-75 dB"));

    const QString warning = silenceWarningText(600);
    ASSERT_TRUE(waitUntil([&] { return form->ControlStatusBar->text() == warning; }, 10000));
    // The tray notice carries a "No sound" title line followed by the same text as the status bar.
    EXPECT_EQ(form->trayIcon()->lastNotice(), QStringLiteral("No sound\n") + warning);
    EXPECT_FALSE(aMessageBoxIsOpen());
    EXPECT_TRUE(TTrelmManager::isRecording());

    // Sound again, then silence: a new stretch, a new warning.
    form->ControlStatusBar->clear();
    // -20 ends the silent stretch, and the cleared status bar staying empty shows that no warning
    // fires while sound is heard. -90 then starts a new stretch that warns again.
    setModuleKnobs("inputLevel=-20\n");
    ASSERT_TRUE(waitUntil([&] { return meter()->level() == -20; }, 10000));
    EXPECT_TRUE(form->ControlStatusBar->text().isEmpty());
    setModuleKnobs("inputLevel=-90\n");
    ASSERT_TRUE(waitUntil([&] { return form->ControlStatusBar->text() == warning; }, 10000));
    form->StopBttn->click();
}

// The tower is looked at before every countdown; what is wrong shows on the countdown page and
// from the tray, and the recording starts all the same.
TEST_F(CaptureMainWindowTest, TheTowerCheckShowsOnTheCountdownPageAndTheRecordingStarts)
{
    // kMute is bit 2 and kChannelA is bit 16 of sysflags. Each case starts from the simulator's
    // current flags and changes one thing.
    constexpr std::uint32_t kMute = 1u << 2, kChannelA = 1u << 16;
    const std::uint32_t sysflags = tower->state().sysflags;
    const std::uint32_t batstat = tower->state().batflags;
    struct Case
    {
        const char* name;
        std::uint32_t sysflags;
        std::uint32_t batstat;
        QStringList expected;
    };
    // Microphone B's battery sits in bits 5 to 7 of batstat, as the wait below reads it. The last
    // case clears those three bits and sets them to 1.
    const Case cases[] = {
        {"all well", sysflags, batstat, {}},
        {"muted", sysflags | kMute, batstat, {QStringLiteral("The device is muted.")}},
        {"teacher microphone off",
         sysflags & ~kChannelA,
         batstat,
         {QStringLiteral("No teacher microphone is on.")}},
        {"microphone B at its last bar",
         sysflags,
         (batstat & ~(7u << 5)) | (1u << 5),
         {QStringLiteral("The battery of microphone B is almost empty.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tower->sendNotification("sysflags", std::to_string(c.sysflags));
        tower->sendNotification("batstat", std::to_string(c.batstat));
        // Waits until the tower manager shows the new Mute, channel A and battery values. That way
        // the check before the countdown reads this case's state and not the previous one's.
        ASSERT_TRUE(waitUntil([&] {
            return TTowerManager::intValue(QStringLiteral("Mute")) == ((c.sysflags & kMute) ? 1 : 0) &&
                   TTowerManager::intValue(QStringLiteral("ChannelAActive")) ==
                       ((c.sysflags & kChannelA) ? 1 : 0) &&
                   TTowerManager::intValue(QStringLiteral("ChannelBBattery")) == int((c.batstat >> 5) & 7);
        }));
        tower->sendNotification("REQRECORD"); // a voice command: nothing may wait for an answer
        ASSERT_TRUE(waitUntil([&] { return form->appState == EAppState::Countdown; }));
        EXPECT_EQ(towerCheckLabel()->text(), c.expected.join(QLatin1Char('\n')));
        // Visibility is measured relative to the countdown page, so the label counts as shown
        // exactly when the case expects a message.
        EXPECT_EQ(towerCheckLabel()->isVisibleTo(form->CountdownSheet), !c.expected.isEmpty());
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(form->trayIcon()->lastNotice(),
                      QStringLiteral("Check before recording\n") + c.expected.join(QLatin1Char('\n')));
            // Only the muted case is pictured.
            if (QByteArray(c.name) == "muted")
                shot(form.get(), "countdown-check");
        }
        ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
        EXPECT_FALSE(aMessageBoxIsOpen());
        form->StopBttn->click();
        // Checked without waiting, so stopping has finished when the click returns, and each case
        // starts from rest.
        ASSERT_FALSE(TTrelmManager::isRecording());
    }
}

// A recording module that cannot be started ends the program: its message is shown and the
// options are not saved (there is nothing a teacher could record with).
TEST(CaptureMainWindowStart, AModuleThatCannotStartShowsItsMessageAndEndsTheProgram)
{
    // Runs without the fixture: the options live in a fresh data home, and the launcher path names
    // a file that does not exist there.
    ScopedDataHome home;
    const QString ini = home.path() + QStringLiteral("/Options.ini");
    TAppOptions options(ini);
    TAppOptions::setInstance(&options);
    TTrelmSettings settings;
    settings.launcherPath = home.path() + QStringLiteral("/NoSuchLauncher");
    TTrelmManager::setSettings(settings);
    TMainForm::startRecordingModule = true;

    QString shown;
    // Polls every 50 ms for a visible message box, keeps its text and presses OK. It reschedules
    // itself through the reference to answer, which stays alive until the test ends.
    std::function<void()> answer = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                shown = box->text();
                box->button(QMessageBox::Ok)->click();
                return;
            }
        }
        QTimer::singleShot(50, answer);
    };
    QTimer::singleShot(50, answer);
    {
        // The form is built in its own block so that its destructor has run before the options
        // file is looked for.
        TMainForm form;
        form.show();
        ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }, 20000));
        spinEvents(100);
        // The text must be the one errorToStr gives for TrelmNotInstalled, and the form must never
        // have left Startup.
        EXPECT_EQ(shown, errorToStr(TrelmNotInstalled));
        EXPECT_EQ(form.appState, EAppState::Startup);
        EXPECT_EQ(TTrelmManager::currentStatus(), TrelmNotStarted);
    }
    // No Options.ini was written.
    EXPECT_FALSE(QFile::exists(ini));
    TTrelmManager::setSettings(TTrelmSettings());
    TAppOptions::setInstance(nullptr);
}

} // namespace
