// Capture activity: the texts and rules of the activity list, and the reactions to the module's
// capture states with the real launcher and the stand-in module.
#include "AppOptions.h"
#include "CaptureActivity.h"
#include "LauncherSandbox.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TrelmManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <deque>
#include <gtest/gtest.h>

namespace {

// Each unit is singular or plural by its own value, and units that are zero are left out, except
// 0, which reads "0 seconds". Whole minutes or hours keep a trailing blank ("1 minute "). Hours
// are not folded into days: 90000 gives 25 hours.
TEST(ActivityTexts, DurationsReadAsHoursMinutesAndSeconds)
{
    const struct
    {
        std::uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "0 seconds"},
        {1, "1 second"},
        {59, "59 seconds"},
        {60, "1 minute "},
        {3725, "1 hour 2 minutes 5 seconds"},
        {90000, "25 hours "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(c.seconds).toStdString(), c.text) << c.seconds;
}

// 61 seconds reads "1 minute 1 second", and the detail uses only the file name from outputPath.
// Duration appears for the recording states, the percent only for Encoding. Progress is enabled
// for Encoding, EncodingError and Encoded; Stop is enabled only for Encoding and EncodingQueued.
TEST(ActivityTexts, EntriesShowTitleDetailProgressAndStopByState)
{
    const struct
    {
        ETrelmTaskState state;
        int percent;
        const char* title;
        const char* detail;
        bool progressEnabled;
        bool stopEnabled;
    } cases[] = {
        {Recording, 0, "Recording: 1 minute 1 second", "Recording: Maths.mp4, Duration: 1 minute 1 second",
         false, false},
        {RecordingIncomplete, 0, "Incomplete Recording: 1 minute 1 second",
         "Incomplete Recording: Maths.mp4, Duration: 1 minute 1 second", false, false},
        {RecordingError, 0, "Recording Error: ", "Recording Error: Maths.mp4", false, false},
        {RecordingPaused, 0, "Paused Recording: 1 minute 1 second",
         "Paused Recording: Maths.mp4, Duration: 1 minute 1 second", false, false},
        {Encoding, 40, "Encoding: 40%", "Encoding: Maths.mp4", true, true},
        {EncodingQueued, 0, "Queued for Encoding: ", "Queued for Encoding: Maths.mp4", false, true},
        {EncodingError, 50, "Encoding Error: ", "Encoding Error: Maths.mp4", true, false},
        {Encoded, 100, "Encoded: ", "Encoded: Maths.mp4", true, false},
    };
    for (const auto& c : cases) {
        TTrelmTask task;
        task.id = QStringLiteral("c1");
        task.state = c.state;
        task.outputPath = QStringLiteral("/home/t/Videos/Maths.mp4");
        task.capturedSeconds = 61;
        task.encodingPercent = c.percent;
        const TActivityItemView v = activityItemView(task);
        SCOPED_TRACE(c.title);
        EXPECT_EQ(v.title.toStdString(), c.title);
        EXPECT_EQ(v.detail.toStdString(), c.detail);
        EXPECT_EQ(v.progress, c.percent);
        EXPECT_EQ(v.progressEnabled, c.progressEnabled);
        EXPECT_EQ(v.stopEnabled, c.stopEnabled);
    }
}

TEST(ActivityTexts, BadgeCountsBackgroundTasksUpToNine)
{
    // The first `queued` tasks are EncodingQueued; the rest alternate between Recording and
    // RecordingPaused by index parity.
    auto tasksOf = [](int queued, int recording) {
        TTrelmTaskCollection tasks;
        for (int i = 0; i < queued + recording; ++i) {
            TTrelmTask t;
            t.id = QString::number(i);
            t.state = i < queued ? EncodingQueued : (i % 2 ? Recording : RecordingPaused);
            tasks[t.id] = t;
        }
        return tasks;
    };
    const struct
    {
        int queued, recording, badge;
    } cases[] = {{0, 0, 0}, {0, 1, 0}, {3, 1, 3}, {9, 0, 9}, {11, 1, 9}};
    for (const auto& c : cases)
        EXPECT_EQ(activityBadgeIndex(backgroundTaskCount(tasksOf(c.queued, c.recording))), c.badge)
            << c.queued;
}

// The second argument is the free space in bytes. 1LL << 40 (1 TiB) leaves space out of question
// for the first two checks. 104857600 (100 MiB) passes and one byte less fails.
TEST(ActivityTexts, SaveLocationNeedsAWritableFolderWithOneHundredMebibytes)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + QStringLiteral("/absent");
    EXPECT_TRUE(saveLocationProblem(missing, 1LL << 40)
                    .startsWith(QStringLiteral("The defined Save Location does not")));
    // Nothing may create files in /proc, not even root.
    EXPECT_TRUE(saveLocationProblem(QStringLiteral("/proc"), 1LL << 40)
                    .startsWith(QStringLiteral("The Save Location does not allow writing")));
    EXPECT_TRUE(saveLocationProblem(dir.path(), 104857599)
                    .startsWith(QStringLiteral("The location you have chosen")));
    EXPECT_TRUE(saveLocationProblem(dir.path(), 104857600).isEmpty());
}

// The window's side, played by the test: answers come from a script, everything is noted.
struct THost : ICaptureActivityHost
{
    QStringList events;
    std::deque<bool> answers;
    QString newFolder;
    bool saveLocationOk = true;
    bool awake = false;
    std::uint32_t duration = 0;
    std::function<void()> whileAsking;

    void bringToFront() override { events << QStringLiteral("front"); }
    void showError(const QString& text) override { events << QStringLiteral("error: ") + text; }
    void showInfo(const QString& text) override { events << QStringLiteral("info: ") + text; }
    bool askYesNo(const QString& text) override
    {
        events << QStringLiteral("ask: ") + text;
        if (whileAsking)
            whileAsking();
        const bool a = answers.empty() ? false : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    bool askSaveLocation(const QString& message, QString& folder) override
    {
        events << QStringLiteral("location: ") + message;
        folder = newFolder;
        return saveLocationOk;
    }
    void towerRecordingStopped() override { events << QStringLiteral("tower stop"); }
    void setKeepAwake(bool a) override { awake = a; }
    void setCurrentRecordingDuration(std::uint32_t s) override { duration = s; }
    void updateActivityView() override {}

    int count(const QString& prefix) const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [&](const QString& e) { return e.startsWith(prefix); }));
    }
};

class CaptureActivityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a built launcher, runtime and archive, the test is skipped, or failed in CI.
        if (!LauncherSandbox::available())
            SKIP_OR_FAIL_IN_CI("launcher, runtime or module archive not built beside the tests");
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        // The options live in a private data home and are installed as the global instance.
        // TearDown clears that instance and the manager's settings so the next test starts clean.
        TAppOptions::setInstance(options.get());
        storage = home.path() + QStringLiteral("/Recordings");
        QDir().mkpath(storage);
        options->vaduStorage = storage;
        box = std::make_unique<LauncherSandbox>();
        start();
    }
    void TearDown() override
    {
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
        TAppOptions::setInstance(nullptr);
    }

    void start()
    {
        // Settings must be in place before startup. Bringing the launcher to idle may take up to
        // 60000.
        TTrelmManager::setSettings(box->settings());
        TTrelmManager::startup();
        ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentStatus() == TrelmIdle; }, 60000));
    }

    // Writes the knobs the synthetic module reads from the sandbox's temp folder, such as encodeMs
    // or recordingError. Truncate drops any knob set earlier.
    void control(const QByteArray& properties)
    {
        QFile f(box->tempFolder() + QStringLiteral("/recmodule.control"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(properties);
    }

    QString startCapture(const QString& name)
    {
        QString id;
        ETrelmResult error = Result_INVALID_RESPONSE;
        const QString file = TTrelmManager::makeCaptureFileName(name, cap_audio);
        // Starts an audio capture and returns its id. On failure the id stays empty and the
        // expectations record the error.
        EXPECT_TRUE(TTrelmManager::startCapture(cap_audio, file, 1, 10, 640, id, error));
        EXPECT_EQ(error, Result_OK);
        return id;
    }

    // An unknown id gives a default task with an empty id; waitGone and the deletion checks rely
    // on that.
    static TTrelmTask task(const QString& id)
    {
        const TTrelmTaskCollection t = TTrelmManager::tasks();
        const auto it = t.find(id);
        return it == t.end() ? TTrelmTask{} : it->second;
    }
    static bool waitForState(const QString& id, ETrelmTaskState state, int ms = 20000)
    {
        return waitUntil([&] { return task(id).id == id && task(id).state == state; }, ms);
    }
    static bool waitGone(const QString& id, int ms = 20000)
    {
        return waitUntil([&] { return task(id).id.isEmpty(); }, ms);
    }

    ScopedDataHome home;
    std::unique_ptr<TAppOptions> options;
    QString storage;
    std::unique_ptr<LauncherSandbox> box;
    THost host;
    TCaptureActivity activity{host};
};

TEST_F(CaptureActivityTest, UnfinishedRecordingIsOfferedOnlyWhileNothingRecordsAndNoDeletesIt)
{
    const QString left = startCapture(QStringLiteral("Left over"));
    // At least one second is recorded before the manager is shut down, so the restarted run
    // reports the capture as RecordingIncomplete.
    ASSERT_TRUE(waitUntil([&] { return task(left).capturedSeconds >= 1; }, 10000));
    TTrelmManager::shutdown(); // the earlier run ends while recording
    start();
    ASSERT_TRUE(waitForState(left, RecordingIncomplete));

    const QString now = startCapture(QStringLiteral("Now"));
    // While another capture records, the unfinished one is not offered and the machine is kept
    // awake.
    activity.handleCapturesChanged();
    EXPECT_EQ(host.count(QStringLiteral("ask: ")), 0);
    EXPECT_TRUE(host.awake);
    EXPECT_EQ(task(left).state, RecordingIncomplete);

    ETrelmResult error = Result_INVALID_RESPONSE;
    ASSERT_TRUE(TTrelmManager::cancelCapture(now, error));
    // Once nothing records, exactly one question is asked. Answering No deletes the unfinished
    // capture and lets the machine sleep.
    host.answers = {false};
    activity.handleCapturesChanged();
    ASSERT_EQ(host.count(QStringLiteral("ask: ")), 1);
    EXPECT_TRUE(host.events.contains(QStringLiteral(
        "ask: There is an unfinished recording named 'Left over.m4a'.\r\rDo you want to finalize the "
        "recording?\r\rIf you click No the unfinished recording will be deleted.")));
    EXPECT_TRUE(task(left).id.isEmpty());
    EXPECT_FALSE(host.awake);
}

TEST_F(CaptureActivityTest, RecordingErrorsAskOnlyForAFullTemporaryDiskAndOtherwiseFinalize)
{
    const QString suffix = QStringLiteral("\r\rThe recording will be finalized up to this point. Delete "
                                          "files to free up space on your hard drive to "
                                          "make new recordings.");
    const struct
    {
        const char* code;
        std::deque<bool> answers;
        const char* shown; // error message, or empty when a question comes instead
        bool deleted;
    } cases[] = {
        {"TEMP_DISK_FULL", {true}, "", false},
        {"TEMP_DISK_FULL", {false}, "", true},
        {"AUDIO_DEVICE_FAILED",
         {},
         "Recording cannot be continued because your audio device has failed.",
         false},
        {"OUTPUT_DISK_FULL",
         {},
         "Recording cannot be continued because your output location cannot be written to.",
         false},
        {"EXCEPTION", {}, "Recording cannot be continued because of an unrecoverable error.", false},
        {"INVALID_PARAMS",
         {},
         "Recording cannot be continued because you have run out of disk space.",
         false},
    };
    // n gives every case's capture its own name and file.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A long encodeMs keeps any encoding started by finalizing from ending during the case.
        // The error knob is set only after the capture starts and is cleared before handling, so
        // the next case's capture starts cleanly.
        control("encodeMs=100000\n");
        const QString id = startCapture(QStringLiteral("Broken %1").arg(++n));
        control(QByteArray("encodeMs=100000\nrecordingError=") + c.code + "\n");
        ASSERT_TRUE(waitForState(id, RecordingError));
        control("encodeMs=100000\n");
        host.events.clear();
        host.answers = c.answers;
        activity.handleCapturesChanged();
        // Every recording error stops the tower exactly once, whatever follows.
        EXPECT_EQ(host.count(QStringLiteral("tower stop")), 1);
        if (*c.shown) {
            EXPECT_EQ(host.count(QStringLiteral("ask: ")), 0);
            EXPECT_TRUE(host.events.contains(QStringLiteral("error: ") + QLatin1String(c.shown) + suffix))
                << host.events.join(QLatin1Char('|')).toStdString();
        } else {
            EXPECT_EQ(
                host.count(QStringLiteral("ask: The recording has been stopped because the temporary storage "
                                          "location is full.")),
                1);
            EXPECT_EQ(host.count(QStringLiteral("error: ")), 0);
        }
        // Only TEMP_DISK_FULL answered No deletes the capture. Yes, or any other code, finalizes
        // it into the encoding queue, and it is then cancelled so the next case has the encoder.
        if (c.deleted) {
            EXPECT_TRUE(task(id).id.isEmpty());
        } else {
            EXPECT_TRUE(task(id).state == EncodingQueued || task(id).state == Encoding) << task(id).state;
            ETrelmResult error = Result_INVALID_RESPONSE;
            TTrelmManager::cancelCapture(id, error); // keep the encoder free for the next case
        }
    }
}

TEST_F(CaptureActivityTest, UnwritableOutputAsksForANewFolderAndMovesEveryQueuedEncoding)
{
    // Every encoding fails with OUTPUT_UNWRITABLE after 3000. Four captures are queued so that
    // others are still waiting when the first fails. The knob is cleared before handling.
    control("encodeMs=3000\nencodingError=OUTPUT_UNWRITABLE\n");
    QStringList ids;
    for (int i = 1; i <= 4; ++i) {
        const QString id = startCapture(QStringLiteral("Lesson %1").arg(i));
        ETrelmResult error = Result_INVALID_RESPONSE;
        ASSERT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));
        ids << id;
    }
    ASSERT_TRUE(waitForState(ids[0], EncodingError));
    control("encodeMs=3000\n");
    QStringList queued;
    for (const auto& [id, t] : TTrelmManager::tasks())
        if (t.state == EncodingQueued)
            queued << id;
    ASSERT_GE(queued.size(), 2);

    const QString moved = home.path() + QStringLiteral("/Elsewhere");
    QDir().mkpath(moved);
    host.newFolder = moved;
    // The host supplies the new folder. The stored Save Location changes, and both the failed task
    // and every queued one get output paths under the new folder, with no error shown.
    activity.handleEncodingError(task(ids[0]));

    const QString oldPath = QDir(storage).filePath(QStringLiteral("Lesson 1.m4a"));
    EXPECT_TRUE(host.events.contains(
        QStringLiteral(
            "location: The recording '%1' could not be written to the Recording Save Location.\rYou can "
            "either free up disk space on the disk that contains the current Recording Save Location or "
            "choose a new Recording Save Location on another disk. If you change the location all "
            "subsequent recordings will be made to that location.")
            .arg(oldPath)))
        << host.events.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(options->vaduStorage, moved);
    EXPECT_EQ(task(ids[0]).outputPath, moved + QStringLiteral("/Lesson 1.m4a"));
    for (const QString& id : queued)
        EXPECT_TRUE(task(id).outputPath.startsWith(moved + QLatin1Char('/')))
            << task(id).outputPath.toStdString();
    EXPECT_EQ(host.count(QStringLiteral("error: ")), 0);
}

TEST_F(CaptureActivityTest, OtherEncodingErrorsDeleteTheRecordingAfterSayingWhy)
{
    // EXCEPTION during encoding leads to an error message and then deletion of the recording.
    control("encodeMs=400\nencodingError=EXCEPTION\n");
    const QString id = startCapture(QStringLiteral("Doomed"));
    ETrelmResult error = Result_INVALID_RESPONSE;
    ASSERT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));
    ASSERT_TRUE(waitForState(id, EncodingError));
    activity.handleCapturesChanged();
    EXPECT_TRUE(host.events.contains(QStringLiteral("error: There was an error encoding 'Doomed.m4a'.\rAn "
                                                    "unexpected error occurred.\r\rThe recording will be "
                                                    "deleted.")))
        << host.events.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(task(id).id.isEmpty());
}

TEST_F(CaptureActivityTest, StoppingAnEncodingCancelsItUnlessItHasFinishedMeanwhile)
{
    control("encodeMs=100000\n");
    const QString id = startCapture(QStringLiteral("Long"));
    ETrelmResult error = Result_INVALID_RESPONSE;
    ASSERT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));

    host.answers = {false};
    // Answering No to the stop question leaves the encoding in place.
    EXPECT_EQ(activity.stopEncode(id), TCaptureActivity::EStopOutcome::Declined);
    EXPECT_FALSE(task(id).id.isEmpty());

    // The encoding ends (and is dropped) while the question is open.
    host.answers = {true};
    // The capture is cancelled while the question is open. A later Yes then finds it gone and
    // reports AlreadyCompleted with an info message instead of stopping anything.
    host.whileAsking = [&] {
        ETrelmResult e = Result_INVALID_RESPONSE;
        TTrelmManager::cancelCapture(id, e);
    };
    EXPECT_EQ(activity.stopEncode(id), TCaptureActivity::EStopOutcome::AlreadyCompleted);
    EXPECT_TRUE(host.events.contains(QStringLiteral("info: The encoding has already completed and the file "
                                                    "is available in your Recording Save Location.")));

    host.whileAsking = nullptr;
    const QString second = startCapture(QStringLiteral("Second"));
    ASSERT_TRUE(TTrelmManager::encodeCapture(second, QString(), error));
    host.answers = {true};
    // With the task still present, Yes cancels it and removes it.
    EXPECT_EQ(activity.stopEncode(second), TCaptureActivity::EStopOutcome::Stopped);
    EXPECT_TRUE(task(second).id.isEmpty());
}

TEST_F(CaptureActivityTest, WalkSurvivesCapturesVanishingWhileAQuestionIsOpen)
{
    // Two unfinished recordings; while the first question is open, the second is dropped and a
    // further change arrives. The walk skips the vanished one and runs once more afterwards.
    const QString a = startCapture(QStringLiteral("First"));
    ETrelmResult error = Result_INVALID_RESPONSE;
    // The first capture is paused and left unfinished by a shutdown; the second is left unfinished
    // by another. Both come back as RecordingIncomplete.
    ASSERT_TRUE(TTrelmManager::pauseCapture(error));
    TTrelmManager::shutdown();
    start();
    const QString b = startCapture(QStringLiteral("Second"));
    TTrelmManager::shutdown();
    start();
    ASSERT_TRUE(waitForState(a, RecordingIncomplete));
    ASSERT_TRUE(waitForState(b, RecordingIncomplete));

    int asked = 0;
    host.answers = {false, false};
    host.whileAsking = [&] {
        if (++asked > 1)
            return;
        // Which capture is asked about first is not fixed, so the other one is chosen from the
        // text of the question just noted.
        const QString other = host.events.last().contains(QStringLiteral("First")) ? b : a;
        ETrelmResult e = Result_INVALID_RESPONSE;
        TTrelmManager::cancelCapture(other, e);
        activity.handleCapturesChanged(); // a notification while the question is open
        EXPECT_TRUE(activity.isHandling());
    };
    activity.handleCapturesChanged();
    // Only one question is asked, because the vanished capture is skipped and the repeated walk
    // finds nothing. The No answer deleted the first, so no tasks remain.
    EXPECT_EQ(host.count(QStringLiteral("ask: ")), 1);
    EXPECT_TRUE(TTrelmManager::tasks().empty());
    EXPECT_FALSE(activity.isHandling());
}

} // namespace
