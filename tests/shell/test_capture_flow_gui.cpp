// Lesson capture end to end: a simulated tower on a pseudo-terminal, the tower manager, the real
// launcher with the stand-in recording module, and the capture handlers behind a window played
// by the test.
#include "AppOptions.h"
#include "LauncherSandbox.h"
#include "LessonCapture.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "TowerTestSupport.h"
#include "TrelmManager.h"
#include "USBSerialDeviceMonitor.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// captureStatusText takes a capture type index, a quality index and the last name. In these cases,
// types 0, 1 and 2 read Video & Audio, Video Only and Audio Only, and qualities 2, 1 and 0 read
// High, Medium and Low. An empty name adds no third part.
TEST(CaptureRules, StatusTextNamesTypeQualityAndLastName)
{
    EXPECT_EQ(captureStatusText(0, 2, QString()), QStringLiteral("Video & Audio, High Quality"));
    EXPECT_EQ(captureStatusText(1, 1, QStringLiteral("Maths")),
              QStringLiteral("Video Only, Medium Quality, Maths"));
    EXPECT_EQ(captureStatusText(2, 0, QString()), QStringLiteral("Audio Only, Low Quality"));
}

TEST(CaptureRules, CommandsFollowRecordingPausedAndDevice)
{
    // Each row gives the recording, paused and device flags, then the expected enabled commands,
    // tray picture and Record caption. The rows show three rules. Pausing turns Record back on
    // with the caption Resume and tray picture 4. Without a device, Record, Pause and Stop are all
    // off. The tray shows 1 while recording whether or not a device is present.
    const struct
    {
        bool recording, paused, device;
        bool record, pause, stop, type, notRecording;
        int tray;
        const char* caption;
    } cases[] = {
        {false, false, true, true, false, false, true, true, 0, "Record"},
        {true, false, true, false, true, true, false, false, 1, "Recording"},
        {true, true, true, true, false, true, false, false, 4, "Resume"},
        {false, false, false, false, false, false, false, true, 0, "Record"},
        {true, false, false, false, false, false, false, false, 1, "Recording"},
    };
    for (const auto& c : cases) {
        const TCaptureCommandState s = captureCommandState(c.recording, c.paused, c.device);
        SCOPED_TRACE(testing::Message() << c.recording << c.paused << c.device);
        EXPECT_EQ(s.record, c.record);
        EXPECT_EQ(s.pause, c.pause);
        EXPECT_EQ(s.stop, c.stop);
        EXPECT_EQ(s.captureType, c.type);
        EXPECT_EQ(s.notRecording, c.notRecording);
        EXPECT_EQ(s.trayPicture, c.tray);
        EXPECT_EQ(s.recordCaption.toStdString(), c.caption);
    }
}

// The arguments to chooseAudioDevice are the available devices, the remembered id and the
// remembered name.
TEST(CaptureRules, AudioDeviceKeepsTheRememberedOneElsePrefersAControllableOne)
{
    auto devices = [](std::initializer_list<TTrelmAudioDevice> list) {
        TTrelmAudioDeviceCollection c;
        for (const TTrelmAudioDevice& d : list)
            c[d.id] = d;
        return c;
    };
    const TTrelmAudioDeviceCollection mixed = devices({{1, QStringLiteral("Line In"), false},
                                                       {2, QStringLiteral("Mic"), true},
                                                       {3, QStringLiteral("USB"), true}});
    // Id 3 is named USB, so the remembered device is kept.
    EXPECT_EQ(chooseAudioDevice(mixed, 3, QStringLiteral("USB"))->id, 3u);
    // The same id under a different name is not treated as the remembered device. A controllable
    // device is chosen instead, which here is Mic with id 2.
    EXPECT_EQ(chooseAudioDevice(mixed, 3, QStringLiteral("Renamed"))->id, 2u);
    EXPECT_EQ(chooseAudioDevice(mixed, -1, QString())->id, 2u);
    // With no controllable device at all, the only device is still chosen.
    EXPECT_EQ(chooseAudioDevice(devices({{4, QStringLiteral("Only"), false}}), -1, QString())->id, 4u);
    // An empty collection gives no device rather than a fallback.
    EXPECT_FALSE(chooseAudioDevice({}, 1, QStringLiteral("Mic")).has_value());
}

// The main window as the capture logic sees it, played by the test.
struct TView : ILessonCaptureView
{
    // Set by SetUp. enterCountdown calls back into it.
    TLessonCapture* capture = nullptr;
    QStringList events;
    QList<int> pictures;
    std::function<bool(QString&)> prompt;

    void showError(const QString& text) override { events << QStringLiteral("error: ") + text; }
    // Every yes/no question is logged and answered No.
    bool askYesNo(const QString& text) override
    {
        events << QStringLiteral("ask: ") + text;
        return false;
    }
    bool promptForRecordingName(ETrelmCaptureType, QString& name) override
    {
        events << QStringLiteral("prompt");
        // Without a prompt handler, the name prompt counts as cancelled.
        return prompt ? prompt(name) : false;
    }
    void enterCountdown() override
    {
        events << QStringLiteral("countdown");
        // Starts the countdown directly, as the window would. The numbers it shows collect in
        // pictures.
        capture->startCountdown();
    }
    void showCountdownPicture(int count) override { pictures << count; }
    void leaveCountdown() override { events << QStringLiteral("controlling"); }
    void minimizeMainWindow() override { events << QStringLiteral("minimize"); }
    void restoreMainWindow() override { events << QStringLiteral("restore"); }
    void restoreIfMinimized() override {}
    void updateControls() override {}
    void updateActivityView() override {}
    void setStatusText(const QString& text) override { events << QStringLiteral("status: ") + text; }
    void openSettings(int page) override { events << QStringLiteral("settings %1").arg(page); }
    void openWithShell(const QString& target) override { events << QStringLiteral("open: ") + target; }
    void beep() override { events << QStringLiteral("beep"); }
    int primaryScreenWidth() const override { return 1366; }

    // Counts events whose text starts with the prefix. For example, "error: " counts every error
    // shown, whatever its message.
    int count(const QString& prefix) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const QString& e) { return e.startsWith(prefix); }));
    }
};

// The window's voice command listener: straight to the handlers.
struct TVoice : ITowerVoiceCommandEventListener
{
    TLessonCapture* capture = nullptr;
    int heard = 0; // voice commands passed on
    // Each override counts the command before passing it on. A test can therefore see that a
    // command arrived even when the capture logic then ignores it.
    void beginRecording() override
    {
        ++heard;
        capture->towerBeginRecording();
    }
    void pauseRecording() override
    {
        ++heard;
        capture->towerPauseRecording();
    }
    void endRecording() override
    {
        ++heard;
        capture->towerEndRecording();
    }
};

class CaptureFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the launcher sandbox, the whole fixture is skipped, or failed in CI.
        if (!LauncherSandbox::available())
            SKIP_OR_FAIL_IN_CI("launcher, runtime or module archive not built beside the tests");
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        // The options instance is installed before the capture object exists, so the capture
        // object reads these values from the first call.
        TAppOptions::setInstance(options.get());
        options->vaduStorage = home.path() + QStringLiteral("/Recordings");
        QDir().mkpath(options->vaduStorage);
        options->vaduAudioDeviceId = 1;
        options->vaduAudioDeviceName = QStringLiteral("Microphone");
        // With audio as the last type, recordClicked records audio only, which does not minimise
        // the window.
        options->vaduLastCaptureType = cap_audio;

        capture = std::make_unique<TLessonCapture>(view);
        // A 60 ms interval keeps the three-step countdown short.
        capture->countdownIntervalMs = 60;
        capture->haveValidVaduAudioDevice = true;
        // View and voice hold plain pointers to the capture object. TearDown destroys the capture
        // object only after the tower manager is gone, so no voice command can reach it
        // afterwards.
        view.capture = capture.get();
        voice.capture = capture.get();

        // The fixture's own monitor is passed in, so the tower manager finds towers under the
        // private device root.
        TTowerManager::create({}, &monitor);
        TTowerManager::addRecordingListener(&voice);
        TTowerManager::startup();
        tower = addTower(0);
        // The tower must be connected before the recording module starts, because the tests expect
        // recording commands to reach it.
        ASSERT_TRUE(waitUntil([] { return TTowerManager::isTowerConnected(); }, 10000));

        TTrelmManager::setSettings(box.settings());
        TTrelmManager::startup();
        // Waits up to a minute for the module to report idle.
        ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentStatus() == TrelmIdle; }, 60000));
    }
    void TearDown() override
    {
        // Tear-down runs in reverse order: recording manager, listener, tower manager, simulators,
        // capture object, options.
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
        TTowerManager::removeRecordingListener(&voice);
        TTowerManager::shutdown();
        TTowerManager::destroy();
        towers.clear();
        capture.reset();
        TAppOptions::setInstance(nullptr);
    }

    // Each tower gets its own first index and a serial built from that index, for example TV7314-1
    // for index 1. The fixture's towers vector owns the simulator, and the returned pointer is not
    // owned.
    towersim::TowerSimulator* addTower(int index)
    {
        towersim::TowerConfig config;
        config.root = root.path().toStdString();
        config.firstIndex = index;
        config.identity.serial = "TV7314-" + std::to_string(index);
        towers.push_back(std::make_unique<towersim::TowerSimulator>(config));
        return towers.back().get();
    }

    // Writes the properties file in the sandbox's temp folder and truncates it, so each call
    // replaces the last. The tests use it as startError=CODE.
    void control(const QByteArray& properties)
    {
        QFile f(box.tempFolder() + QStringLiteral("/recmodule.control"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(properties);
    }

    // What the tower was told about recording, in order.
    QStringList towerHeard() const
    {
        // Keeps only RECORD, PAUSE and STOP, in the order the tower received them.
        QStringList heard;
        for (const std::string& c : tower->receivedCommands())
            if (c == "RECORD" || c == "PAUSE" || c == "STOP")
                heard << QString::fromStdString(c);
        return heard;
    }
    bool towerHears(const QStringList& expected, int ms = 5000) const
    {
        // On timeout, the failure lists everything the tower received and every window event. The
        // function then returns false, so the caller's ASSERT stops the test.
        if (waitUntil([&] { return towerHeard() == expected; }, ms))
            return true;
        QStringList all;
        for (const std::string& c : tower->receivedCommands())
            all << QString::fromStdString(c);
        ADD_FAILURE() << "the tower heard: " << all.join(QLatin1Char('|')).toStdString()
                      << "; the window saw: " << view.events.join(QLatin1Char('|')).toStdString();
        return false;
    }

    static TTrelmTask currentTask()
    {
        // Takes the collection's first task, or a default task when there is none.
        const TTrelmTaskCollection tasks = TTrelmManager::tasks();
        return tasks.empty() ? TTrelmTask{} : tasks.begin()->second;
    }

    ScopedDataHome home;
    std::unique_ptr<TAppOptions> options;
    TScopedDeviceRoot root;
    TUSBSerialDeviceMonitor monitor;
    std::vector<std::unique_ptr<towersim::TowerSimulator>> towers;
    towersim::TowerSimulator* tower = nullptr;
    LauncherSandbox box;
    TView view;
    TVoice voice;
    std::unique_ptr<TLessonCapture> capture;
};

TEST_F(CaptureFlowTest, VoiceCommandsRecordPauseAndStopAndTheTowerHearsBack)
{
    // The tower's record request goes through TVoice to towerBeginRecording, then the countdown,
    // then the module.
    tower->sendNotification("REQRECORD");
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    // The countdown shows 3, 2, 1 once each.
    EXPECT_EQ(view.pictures, QList<int>({3, 2, 1}));
    EXPECT_EQ(view.count(QStringLiteral("countdown")), 1);
    EXPECT_EQ(view.count(QStringLiteral("controlling")), 1);
    EXPECT_EQ(view.count(QStringLiteral("minimize")), 0); // audio only
    // The output file must lie directly inside the configured storage folder.
    EXPECT_TRUE(currentTask().outputPath.startsWith(options->vaduStorage + QLatin1Char('/')))
        << currentTask().outputPath.toStdString();
    ASSERT_TRUE(towerHears({QStringLiteral("RECORD")}));

    tower->sendNotification("REQPAUSE");
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isPaused(); }));
    ASSERT_TRUE(towerHears({QStringLiteral("RECORD"), QStringLiteral("PAUSE")}));

    tower->sendNotification("REQSTOP");
    ASSERT_TRUE(waitUntil([] { return !TTrelmManager::isRecording(); }));
    const ETrelmTaskState state = currentTask().state;
    // By this check, encoding may be queued, running or already finished. All three are accepted.
    EXPECT_TRUE(state == EncodingQueued || state == Encoding || state == Encoded) << state;
    ASSERT_TRUE(towerHears({QStringLiteral("RECORD"), QStringLiteral("PAUSE"), QStringLiteral("STOP")}));
    // The name chosen for the next recording is cleared once the recording has stopped.
    EXPECT_TRUE(capture->nextRecordingName.isEmpty());
    EXPECT_EQ(view.count(QStringLiteral("error: ")), 0) << view.events.join(QLatin1Char('|')).toStdString();
}

TEST_F(CaptureFlowTest, VideoCapturesMinimiseTheWindowAndAudioOnlyDoesNot)
{
    const struct
    {
        int type;
        bool minimise;
    } cases[] = {{cap_audioVideo, true}, {cap_video, true}, {cap_audio, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // recordClicked reads the capture type from the options, so each case sets it first.
        options->vaduLastCaptureType = c.type;
        view.events.clear();
        capture->recordClicked();
        ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
        EXPECT_EQ(view.count(QStringLiteral("minimize")), c.minimise ? 1 : 0);
        capture->stopClicked();
        EXPECT_FALSE(TTrelmManager::isRecording());
        // The window is restored once per stop, even for audio, which never minimised it.
        EXPECT_EQ(view.count(QStringLiteral("restore")), 1);
    }
}

TEST_F(CaptureFlowTest, RecordHotKeyTogglesRecordPauseResumeAndStopKeyStops)
{
    // Ids 1 and 2 stand for the record and stop keys. The second argument of hotKeyPressed is true
    // when the settings dialog is open.
    capture->recordHotKeyID = 1;
    capture->stopHotKeyID = 2;
    capture->hotKeyPressed(2, false); // nothing records: nothing happens
    EXPECT_EQ(view.events.size(), 0);

    capture->hotKeyPressed(1, false);
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    capture->hotKeyPressed(1, false);
    EXPECT_TRUE(TTrelmManager::isPaused());
    capture->hotKeyPressed(1, true); // the settings dialog is open
    // With the dialog open, the key only beeps and the recording stays paused.
    EXPECT_EQ(view.events.last(), QStringLiteral("beep"));
    EXPECT_TRUE(TTrelmManager::isPaused());
    capture->hotKeyPressed(1, false);
    EXPECT_TRUE(TTrelmManager::isRecording());
    EXPECT_FALSE(TTrelmManager::isPaused());
    // Resuming sends RECORD again, so the tower hears RECORD, PAUSE, RECORD.
    ASSERT_TRUE(towerHears({QStringLiteral("RECORD"), QStringLiteral("PAUSE"), QStringLiteral("RECORD")}));

    capture->hotKeyPressed(2, false);
    EXPECT_FALSE(TTrelmManager::isRecording());
    ASSERT_TRUE(towerHears({QStringLiteral("RECORD"), QStringLiteral("PAUSE"), QStringLiteral("RECORD"),
                            QStringLiteral("STOP")}));
}

TEST_F(CaptureFlowTest, RecordRequestWhileTheNamePromptIsOpenIsIgnored)
{
    options->vaduPromptForRecordingName = true;
    view.prompt = [&](QString&) {
        // The flag is set while the prompt is open.
        EXPECT_TRUE(capture->promptingForRecordingName);
        tower->sendNotification("REQRECORD");
        // voice.heard shows the request arrived, but the capture logic must ignore it while
        // prompting.
        EXPECT_TRUE(waitUntil([&] { return voice.heard == 1; })) << "arrives while the prompt is open";
        return false; // cancelled
    };
    capture->recordClicked();
    EXPECT_EQ(view.count(QStringLiteral("prompt")), 1);
    EXPECT_EQ(view.count(QStringLiteral("countdown")), 0);
    // Cancelling clears the flag and starts no countdown.
    EXPECT_FALSE(capture->promptingForRecordingName);
    // 300 ms of event processing gives an ignored request time to show as a recording or as a
    // tower command.
    spinEvents(300);
    EXPECT_FALSE(TTrelmManager::isRecording());
    EXPECT_TRUE(towerHeard().isEmpty());

    // Confirmed, the name is used for the file.
    view.prompt = [](QString& name) {
        name = QStringLiteral("Chemistry_05Mar2024_140709");
        return true;
    };
    capture->recordClicked();
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    // The confirmed name becomes the file name, with .m4a for an audio capture, inside the storage
    // folder.
    EXPECT_EQ(currentTask().outputPath,
              options->vaduStorage + QStringLiteral("/Chemistry_05Mar2024_140709.m4a"));
    EXPECT_TRUE(view.events.contains(
        QStringLiteral("status: Audio Only, Medium Quality, Chemistry_05Mar2024_140709")));
}

TEST_F(CaptureFlowTest, StartErrorsShowTheMessageForTheirCode)
{
    const struct
    {
        const char* code;
        QString message;
    } cases[] = {
        {"AUDIO_DEVICE_FAILED",
         QStringLiteral("The recording could not be started because the audio input device is "
                        "not working properly.")},
        {"OUTPUT_UNWRITABLE",
         QStringLiteral(
             "The recording could not be started because the recording cannot be written to the Recording "
             "Save Location. Please check the Recording Save Location specified in the Recording Settings")},
        {"OUTPUT_DISK_FULL",
         QStringLiteral(
             "The recording could not be started because the specified Recording Save Location is full or "
             "unavailable. Please free up some space or specify a new Recording Save Location in the "
             "Recording Settings.")},
        {"TEMP_DISK_FULL",
         QStringLiteral("The recording could not be started because the temporary storage location "
                        "is full. Please free some space on the disk: ") +
             driveOfFolder(home.path())},
        {"EXCEPTION",
         QStringLiteral("The recording could not be started because an unknown error occurred.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Makes the module fail the next start with this code.
        control(QByteArray("startError=") + c.code + "\n");
        view.events.clear();
        capture->recordClicked();
        // The error arrives after the countdown, so the wait is for leaveCountdown.
        ASSERT_TRUE(waitUntil([&] { return view.count(QStringLiteral("controlling")) == 1; }, 10000));
        // Each code has its own message. The temporary storage message ends with the drive of the
        // data home folder.
        EXPECT_TRUE(view.events.contains(QStringLiteral("error: ") + c.message))
            << view.events.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(TTrelmManager::isRecording());
        // A failed start also clears the pending name.
        EXPECT_TRUE(capture->nextRecordingName.isEmpty());
    }
    spinEvents(200);
    // None of the failed starts may reach the tower.
    EXPECT_TRUE(towerHeard().isEmpty());
}

// With two towers connected, recording commands must go to neither tower.
TEST_F(CaptureFlowTest, WithTwoTowersAttachedNothingIsMirrored)
{
    addTower(1);
    ASSERT_TRUE(waitUntil([] { return TTowerManager::numTowersConnected() == 2; }, 10000));
    // The first tower's history is cleared, so commands from connecting it do not count.
    tower->clearReceivedCommands();
    capture->recordClicked();
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    capture->pauseClicked();
    capture->stopClicked();
    spinEvents(300);
    EXPECT_TRUE(towerHeard().isEmpty());
    const std::vector<std::string> second = towers[1]->receivedCommands();
    // The second tower is checked from its own command history.
    EXPECT_TRUE(std::none_of(second.begin(), second.end(), [](const std::string& c) {
        return c == "RECORD" || c == "PAUSE" || c == "STOP";
    }));
}

} // namespace

namespace {

TEST_F(CaptureFlowTest, TrayAndRecordButtonPicturesBlinkWhileRecordingAndPaused)
{
    // Before any recording, the tray line reads Not Recording.
    capture->indicatorTick();
    EXPECT_EQ(capture->indicators().trayLine, QStringLiteral("Not Recording"));
    capture->recordClicked();
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::isRecording(); }, 10000));
    EXPECT_EQ(capture->commandState().trayPicture, 1);
    // 3725 seconds is 3600 + 120 + 5, which the tray line must show as 1 hour 2 minutes 5 seconds.
    capture->currentRecordingDuration = 3725;
    QList<int> tray, button;
    for (int i = 0; i < 3; ++i) {
        capture->indicatorTick();
        tray << capture->indicators().trayPicture;
        button << capture->indicators().recordDisabledPicture;
    }
    // While recording, the tray alternates between pictures 2 and 1 and the disabled Record
    // picture between 0 and 1. The first tick leaves the resting picture 1.
    EXPECT_EQ(tray, QList<int>({2, 1, 2}));
    EXPECT_EQ(button, QList<int>({0, 1, 0}));
    EXPECT_EQ(capture->indicators().trayLine,
              QStringLiteral("Current Recording: 1 hour 2 minutes 5 seconds"));

    capture->pauseClicked();
    // Paused starts at tray picture 4. The ticks then alternate tray 3 and 4 and the Record
    // picture 2 and 3.
    EXPECT_EQ(capture->commandState().trayPicture, 4);
    tray.clear();
    button.clear();
    for (int i = 0; i < 3; ++i) {
        capture->indicatorTick();
        tray << capture->indicators().trayPicture;
        button << capture->indicators().recordNormalPicture;
    }
    EXPECT_EQ(tray, QList<int>({3, 4, 3}));
    EXPECT_EQ(button, QList<int>({2, 3, 2}));

    capture->stopClicked(); // back to rest: pictures and duration reset
    EXPECT_EQ(capture->indicators().recordNormalPicture, 0);
    EXPECT_EQ(capture->indicators().recordDisabledPicture, 1);
    EXPECT_EQ(capture->currentRecordingDuration, 0u);
}

} // namespace
