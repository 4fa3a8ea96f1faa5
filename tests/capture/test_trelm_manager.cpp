// The recording module manager with the real launcher and the stand-in module.
#include "LauncherSandbox.h"
#include "Logger.h"
#include "Processes.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TrelmHttp.h"
#include "TrelmManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Records what the manager says, in order, and checks it arrives on the UI thread.
struct Recorder : ITrelmEventListener
{
    QStringList events;
    bool offUiThread = false;
    void note(const QString& e)
    {
        offUiThread = offUiThread || QThread::currentThread() != QCoreApplication::instance()->thread();
        events << e;
    }
    void trelmStatusChanged(ETrelmStatus s) override { note(QStringLiteral("status %1").arg(s)); }
    void trelmError(ETrelmError e) override { note(QStringLiteral("error %1").arg(e)); }
    void capturesChanged() override { note(QStringLiteral("captures")); }
};

class TrelmManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!LauncherSandbox::available())
            SKIP_OR_FAIL_IN_CI("launcher, runtime or module archive not built beside the tests");
    }
    void TearDown() override
    {
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
    }

    void start(const TTrelmSettings& s)
    {
        TTrelmManager::setSettings(s);
        TTrelmManager::addListener(&recorder);
        TTrelmManager::startup();
    }

    bool waitForStatus(ETrelmStatus status, int ms = 60000)
    {
        return waitUntil([&] { return TTrelmManager::currentStatus() == status; }, ms);
    }

    TTrelmTask task(const QString& id)
    {
        const TTrelmTaskCollection t = TTrelmManager::tasks();
        const auto it = t.find(id);
        return it == t.end() ? TTrelmTask{} : it->second;
    }

    // Waits (polling through the manager's own loop) until the capture is in `state`.
    bool waitForTaskState(const QString& id, ETrelmTaskState state, int ms = 20000)
    {
        return waitUntil([&] { return task(id).id == id && task(id).state == state; }, ms);
    }

    std::int64_t launcherPid(const LauncherSandbox& box)
    {
        const TProcessMatch m = findOwnProcess(QFileInfo(box.launcherPath()).fileName());
        return m.found ? m.pid : 0;
    }
    // After shutdown(): the launcher either ended by itself within the grace time or was killed
    // as shutdown() returned, and a killed process takes a moment to go. A JVM's own exit may
    // outlast the grace time on a busy machine (it waits up to 10 s for compiler threads).
    static bool gone(const std::function<bool()>& running)
    {
        return waitUntil([&] { return !running(); }, 30000);
    }

    ScopedDataHome home;
    Recorder recorder;
};

struct StartFailure
{
    const char* name;
    bool missingLauncher;
    bool withRuntime;
    const char* env;
    QByteArray value;
    ETrelmError error;
    bool failsAfterCheck; // the environment check passed; the start itself failed
};

TEST_F(TrelmManagerTest, StartFailuresEndInFatalErrorWithTheirCause)
{
    const StartFailure cases[] = {
        {"no launcher", true, true, "RECMODULE_TEST_RESULT", {}, TrelmNotInstalled, false},
        {"runtime does not load", false, false, "RECMODULE_TEST_RESULT", {}, TrelmCannotLoadJRE, false},
        {"test run fails", false, true, "RECMODULE_TEST_RESULT", "4", TrelmUnknownError, false},
        {"missing argument", false, true, "RECMODULE_SERVE_RESULT", "-1", TrelmMissingArgumentError, true},
        {"temp not writable", false, true, "RECMODULE_SERVE_RESULT", "-2", TrelmCannotWriteToTempError, true},
        {"second instance", false, true, "RECMODULE_SERVE_RESULT", "-3", TrelmSecondInstanceError, true},
        {"port taken", false, true, "RECMODULE_SERVE_RESULT", "-4", TrelmPortNotAvailableError, true},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env(c.env, c.value);
        LauncherSandbox box(c.withRuntime);
        TTrelmSettings s = box.settings();
        if (c.missingLauncher)
            s.launcherPath = box.folder() + QStringLiteral("/absent/") + QFileInfo(s.launcherPath).fileName();
        recorder.events.clear();
        TTrelmEventRelay relay;
        QSignalSpy failed(&relay, &TTrelmEventRelay::startFailed);
        TTrelmManager::addListener(&relay);
        start(s);
        ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentError() != TrelmOK; }, 60000));
        EXPECT_EQ(TTrelmManager::currentStatus(), TrelmFatalError);
        EXPECT_EQ(TTrelmManager::currentError(), c.error);
        // Status before error, each once, on the UI thread.
        QStringList expected;
        if (c.failsAfterCheck)
            expected << QStringLiteral("status %1").arg(TrelmStarting);
        expected << QStringLiteral("status %1").arg(TrelmFatalError)
                 << QStringLiteral("error %1").arg(c.error);
        // The notifications reach the UI thread after the state has changed.
        ASSERT_TRUE(
            waitUntil([&] { return failed.size() == 1 && recorder.events.size() >= expected.size(); }));
        EXPECT_EQ(recorder.events.join(QStringLiteral(", ")).toStdString(),
                  expected.join(QStringLiteral(", ")).toStdString());
        EXPECT_FALSE(recorder.offUiThread);
        EXPECT_EQ(launcherPid(box), 0);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.at(0).at(1).toString(), errorToStr(c.error));
        TTrelmManager::shutdown();
    }
}

// A computer where nothing can be recorded (the test run's -97: no display, no sound server) still
// gets its module, so the program gets past start-up; the module then lists no sound input.
TEST_F(TrelmManagerTest, NothingToRecordStillStartsTheModule)
{
    ScopedEnv env("RECMODULE_TEST_RESULT", "3");
    LauncherSandbox box;
    start(box.settings());
    ASSERT_TRUE(waitForStatus(TrelmIdle));
    EXPECT_EQ(TTrelmManager::currentError(), TrelmOK);
    EXPECT_NE(launcherPid(box), 0);
}

TEST_F(TrelmManagerTest, StartsTheModuleAndDrivesACaptureThroughItsStates)
{
    LauncherSandbox box;
    QFile control(box.tempFolder() + QStringLiteral("/recmodule.control"));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    control.write("encodeMs=400\n");
    control.close();
    start(box.settings());
    ASSERT_TRUE(waitForStatus(TrelmIdle));
    EXPECT_EQ(TTrelmManager::currentError(), TrelmOK);
    const std::int64_t launcher = launcherPid(box);
    EXPECT_NE(launcher, 0);
    // The launcher runs in the program's folder; the module got our process id to watch.
    EXPECT_EQ(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(launcher)),
              QDir(box.folder()).canonicalPath());
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(launcher));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QByteArray args = cmdline.readAll();
    EXPECT_TRUE(args.contains("-pid=" + QByteArray::number(::getpid()))) << args.constData();
    EXPECT_TRUE(args.contains("-port=" + QByteArray::number(TTrelmManager::settings().port)));
    // The module's secret is in the launcher's environment, which only this account can read,
    // never on its command line, which every account can.
    QFile environ(QStringLiteral("/proc/%1/environ").arg(launcher));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    QByteArray secret;
    for (const QByteArray& variable : environ.readAll().split('\0')) {
        if (variable.startsWith("PODESKA_MODULE_TOKEN="))
            secret = variable.mid(21);
    }
    EXPECT_EQ(secret.size(), 64) << "256 random bits in hexadecimal";
    EXPECT_EQ(QByteArray::fromHex(secret).toHex(), secret);
    EXPECT_FALSE(args.contains(secret));

    ETrelmResult error = Result_INVALID_RESPONSE;
    ASSERT_TRUE(TTrelmManager::getAudioDevices(error));
    EXPECT_EQ(error, Result_OK);
    EXPECT_FALSE(TTrelmManager::audioDeviceList().empty());

    // A name with characters that mean something in a URL arrives intact.
    QDir().mkpath(box.folder() + QStringLiteral("/out"));
    const QString output = makeCaptureFileName(box.folder() + QStringLiteral("/out"),
                                               QStringLiteral("Maths & Physics = #1 + 50%"), cap_audio);
    QString id;
    ASSERT_TRUE(TTrelmManager::startCapture(
        cap_audio, output, TTrelmManager::audioDeviceList().begin()->first, 15, 1365, id, error));
    ASSERT_EQ(error, Result_OK);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(task(id).state, Recording);
    EXPECT_EQ(TTrelmManager::currentCaptureId(), id);
    EXPECT_EQ(task(id).outputPath, output);

    // A request without the secret, such as an AV button's URL aimed at the module, is refused
    // and changes nothing.
    const int port = TTrelmManager::settings().port;
    for (const QByteArray& wrong : {QByteArray(), QByteArray(64, 'a'), secret.left(63), secret + 'a'}) {
        EXPECT_EQ(httpGet(port, "/PauseCapture", 2000, 2000, wrong).status, 403) << wrong.constData();
        EXPECT_EQ(httpGet(port, "/Shutdown", 2000, 2000, wrong).status, 403) << wrong.constData();
    }
    ASSERT_TRUE(TTrelmManager::poll(false));
    EXPECT_EQ(task(id).state, Recording);
    EXPECT_EQ(launcherPid(box), launcher);

    ASSERT_TRUE(TTrelmManager::pauseCapture(error));
    EXPECT_EQ(error, Result_OK);
    EXPECT_EQ(task(id).state, RecordingPaused);
    EXPECT_TRUE(TTrelmManager::isPaused());
    ASSERT_TRUE(TTrelmManager::unPauseCapture(error));
    EXPECT_EQ(task(id).state, Recording);
    ASSERT_TRUE(TTrelmManager::pauseCapture(error));
    ASSERT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));
    EXPECT_EQ(error, Result_OK);
    EXPECT_TRUE(TTrelmManager::isEncoding() || task(id).state == Encoded);
    ASSERT_TRUE(waitForTaskState(id, Encoded));
    EXPECT_TRUE(QFileInfo::exists(output));
    EXPECT_TRUE(recorder.events.contains(QStringLiteral("captures")));

    ASSERT_TRUE(TTrelmManager::cancelCapture(id, error));
    EXPECT_EQ(error, Result_OK);
    EXPECT_TRUE(TTrelmManager::tasks().empty());
    EXPECT_FALSE(recorder.offUiThread);

    TTrelmManager::shutdown();
    EXPECT_TRUE(gone([&] { return launcherPid(box) != 0; }));
}

TEST_F(TrelmManagerTest, ReusesItsOwnRunningLauncher)
{
    LauncherSandbox box;
    const TTrelmSettings s = box.settings();
    const QString commandLine = QStringLiteral("\"%1\" -port=%2 -tmpdir=\"%3\" -pid=%4")
                                    .arg(s.launcherPath)
                                    .arg(s.port)
                                    .arg(s.tempPath)
                                    .arg(::getpid());
    const std::int64_t running = startChildProcess(commandLine, box.folder());
    ASSERT_NE(running, 0);
    start(s);
    ASSERT_TRUE(waitForStatus(TrelmIdle));
    EXPECT_EQ(launcherPid(box), running);
    EXPECT_TRUE(processIsRunning(running));
    TTrelmManager::shutdown();
    EXPECT_TRUE(gone([&] { return processIsRunning(running); }));
}

// A launcher started with a secret this program does not know (by an earlier run of it, say) is
// not its to drive: it is replaced at once, not after every attempt to reach it has failed.
TEST_F(TrelmManagerTest, ReplacesARunningLauncherThatRefusesItsRequests)
{
    LauncherSandbox box;
    TTrelmSettings s = box.settings();
    s.respondRetryMs = 60000;
    std::int64_t foreign = 0;
    {
        ScopedEnv secret("PODESKA_MODULE_TOKEN", QByteArray(64, 'f'));
        foreign = startChildProcess(QStringLiteral("\"%1\" -port=%2 -tmpdir=\"%3\" -pid=%4")
                                        .arg(s.launcherPath)
                                        .arg(s.port)
                                        .arg(s.tempPath)
                                        .arg(::getpid()),
                                    box.folder());
    }
    ASSERT_NE(foreign, 0);
    ASSERT_TRUE(waitUntil([&] { return loopbackPortListens(s.port, 1000); }, 60000));
    start(s);
    ASSERT_TRUE(waitForStatus(TrelmIdle, 30000));
    EXPECT_TRUE(gone([&] { return processIsRunning(foreign); }));
    EXPECT_NE(launcherPid(box), 0);
    EXPECT_NE(launcherPid(box), foreign);
    EXPECT_FALSE(recorder.events.contains(QStringLiteral("status %1").arg(TrelmFatalError)));
}

// The module's Java runtime takes a moment to start, and its port refuses connections until
// then: the manager waits for it to listen instead of logging each refusal as an error.
TEST_F(TrelmManagerTest, AStartLogsNoErrorWhileTheModuleComesUp)
{
    QTemporaryDir logFolder;
    TLogger::openInFolder(logFolder.path());
    LauncherSandbox box;
    start(box.settings());
    ASSERT_TRUE(waitForStatus(TrelmIdle));
    TLogger::close();
    QFile log(logFolder.filePath(QStringLiteral("diagnostic.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("Trelm Temp Folder: ")) << text.constData();
    EXPECT_FALSE(text.contains("Trelm Cmd Error")) << text.constData();
}

TEST_F(TrelmManagerTest, ReplacesItsOwnLauncherThatDoesNotAnswer)
{
    LauncherSandbox box;
    TTrelmSettings s = box.settings();
    // Enough attempts for a fresh module to come up; each one at a silent module takes 0.8 s.
    s.readTimeoutMs = 300;
    s.respondAttempts = 10;
    s.respondRetryMs = 500;
    std::int64_t silent = 0;
    {
        ScopedEnv slow("RECMODULE_ANSWER_DELAY_MS", "3000");
        silent = startChildProcess(QStringLiteral("\"%1\" -port=%2 -tmpdir=\"%3\" -pid=%4")
                                       .arg(s.launcherPath)
                                       .arg(s.port)
                                       .arg(s.tempPath)
                                       .arg(::getpid()),
                                   box.folder());
    }
    ASSERT_NE(silent, 0);
    start(s);
    ASSERT_TRUE(waitForStatus(TrelmIdle));
    EXPECT_FALSE(processIsRunning(silent));
    EXPECT_NE(launcherPid(box), 0);
    EXPECT_NE(launcherPid(box), silent);
}

TEST_F(TrelmManagerTest, AModuleThatNeverAnswersEndsInUnknownError)
{
    ScopedEnv slow("RECMODULE_ANSWER_DELAY_MS", "3000");
    LauncherSandbox box;
    TTrelmSettings s = box.settings();
    s.readTimeoutMs = 300;
    s.respondAttempts = 3;
    start(s);
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentError() != TrelmOK; }, 60000));
    EXPECT_EQ(TTrelmManager::currentStatus(), TrelmFatalError);
    EXPECT_EQ(TTrelmManager::currentError(), TrelmUnknownError);
}

TEST_F(TrelmManagerTest, ShuttingDownFromInsideANotificationIsSafe)
{
    struct Closer : Recorder
    {
        void trelmStatusChanged(ETrelmStatus s) override
        {
            Recorder::trelmStatusChanged(s);
            if (s == TrelmIdle)
                TTrelmManager::shutdown();
        }
    } closer;
    LauncherSandbox box;
    TTrelmManager::setSettings(box.settings());
    TTrelmManager::addListener(&closer);
    TTrelmManager::startup();
    ASSERT_TRUE(waitUntil([&] { return closer.events.contains(QStringLiteral("status 3")); }, 60000));
    EXPECT_EQ(TTrelmManager::currentStatus(), TrelmNotStarted); // shutdown() ran inside the call
    EXPECT_TRUE(gone([&] { return launcherPid(box) != 0; }));
    EXPECT_FALSE(closer.offUiThread);
}

// The module is killed in the middle of a recording. Either the program restarts too, or it goes
// on and its manager starts the module again by itself; both ways the recording comes back
// incomplete and can still be finalised.
TEST_F(TrelmManagerTest, AKilledModuleGivesBackItsRecordingAsIncomplete)
{
    for (const bool programRestarts : {true, false}) {
        SCOPED_TRACE(programRestarts ? "the program restarts" : "the program goes on");
        LauncherSandbox box;
        recorder.events.clear();
        start(box.settings());
        ASSERT_TRUE(waitForStatus(TrelmIdle));
        QString id;
        ETrelmResult error = Result_INVALID_RESPONSE;
        ASSERT_TRUE(TTrelmManager::startCapture(cap_video, box.folder() + QStringLiteral("/lesson.mp4"), 0,
                                                10, 640, id, error));
        ASSERT_EQ(error, Result_OK);
        ASSERT_TRUE(waitUntil([&] { return task(id).capturedSeconds >= 2; }, 20000));
        const std::uint32_t recorded = task(id).capturedSeconds;
        const std::int64_t first = launcherPid(box);

        ASSERT_TRUE(terminateProcess(first));
        if (programRestarts) {
            ASSERT_TRUE(waitUntil([&] { return launcherPid(box) != first; }));
            TTrelmManager::shutdown();
            start(box.settings());
        }
        ASSERT_TRUE(waitForTaskState(id, RecordingIncomplete, 60000));
        ASSERT_TRUE(waitForStatus(TrelmIdle));
        EXPECT_GE(task(id).capturedSeconds, recorded);
        EXPECT_FALSE(TTrelmManager::isRecording());
        EXPECT_NE(launcherPid(box), first);
        EXPECT_FALSE(recorder.events.contains(QStringLiteral("status %1").arg(TrelmFatalError)));

        ASSERT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));
        EXPECT_EQ(error, Result_OK);
        ASSERT_TRUE(waitForTaskState(id, Encoded));
        EXPECT_GT(QFileInfo(box.folder() + QStringLiteral("/lesson.mp4")).size(), 0);
        TTrelmManager::shutdown();
    }
}

TEST_F(TrelmManagerTest, ARemovedListenerHearsNothingMore)
{
    struct SelfRemoving : Recorder
    {
        void trelmStatusChanged(ETrelmStatus s) override
        {
            Recorder::trelmStatusChanged(s);
            TTrelmManager::removeListener(this);
        }
    } once;
    LauncherSandbox box;
    TTrelmManager::setSettings(box.settings());
    TTrelmManager::addListener(&once);
    TTrelmManager::addListener(&recorder);
    TTrelmEventRelay relay;
    QSignalSpy ready(&relay, &TTrelmEventRelay::moduleReady);
    QSignalSpy failed(&relay, &TTrelmEventRelay::startFailed);
    TTrelmManager::addListener(&relay);
    TTrelmManager::startup();
    ASSERT_TRUE(waitForStatus(TrelmIdle));
    ASSERT_TRUE(waitUntil([&] { return ready.size() == 1 && recorder.events.size() >= 2; }));
    spinEvents(400); // a few idle polls (300 ms apart), none of them heard by the removed listener
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(once.events.join(QStringLiteral(", ")).toStdString(), "status 2");
    EXPECT_EQ(recorder.events.mid(0, 2).join(QStringLiteral(", ")).toStdString(), "status 2, status 3");
}

} // namespace
