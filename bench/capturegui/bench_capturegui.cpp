// Lesson capture costs with a simulated tower on a pseudo-terminal and the stand-in recording
// module run by the launcher built beside this program.
#include "AppOptions.h"
#include "LessonCapture.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "TrelmManager.h"
#include "USBSerialDeviceMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>

namespace {

// Pumps Qt events for about 1 ms per round until `done` holds or the time runs out, then checks
// `done` once more, so a condition met at the deadline still counts; with a predicate that is
// always false it is a plain event-pumping wait.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// Listening on port 0 lets the system choose a free port, and the server closes when it goes out
// of scope, leaving the port free for the module.
int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// The window, reduced to what the capture logic needs.
struct TBenchView : ILessonCaptureView
{
    // Set by TRig after the capture exists; every callback that uses it runs after that.
    TLessonCapture* capture = nullptr;
    void showError(const QString&) override {}
    // Answers No to every question and declines every name prompt, so no step waits on a person.
    bool askYesNo(const QString&) override { return false; }
    bool promptForRecordingName(ETrelmCaptureType, QString&) override { return false; }
    // Entering the countdown starts it at once, and with countdownIntervalMs at 0 no time passes
    // there.
    void enterCountdown() override { capture->startCountdown(); }
    void showCountdownPicture(int) override {}
    void leaveCountdown() override {}
    void minimizeMainWindow() override {}
    void restoreMainWindow() override {}
    void restoreIfMinimized() override {}
    void updateControls() override {}
    void updateActivityView() override {}
    void setStatusText(const QString&) override {}
    void openSettings(int) override {}
    void openWithShell(const QString&) override {}
    void beep() override {}
    // A fixed screen width for the capture logic, since no real screen is measured.
    int primaryScreenWidth() const override { return 1366; }
};

struct TVoice : ITowerVoiceCommandEventListener
{
    // Set by TRig; each voice command is forwarded to the matching tower handler of the capture.
    TLessonCapture* capture = nullptr;
    void beginRecording() override { capture->towerBeginRecording(); }
    void pauseRecording() override { capture->towerPauseRecording(); }
    void endRecording() override { capture->towerEndRecording(); }
};

// Everything one measurement needs: options, a tower, the tower manager, the module.
struct TRig
{
    // Declared first, so it is destroyed last, after the destructor body and the other members
    // have finished with its files.
    QTemporaryDir dir;
    std::unique_ptr<TAppOptions> options;
    TUSBSerialDeviceMonitor monitor;
    std::unique_ptr<towersim::TowerSimulator> tower;
    TBenchView view;
    TVoice voice;
    std::unique_ptr<TLessonCapture> capture;

    explicit TRig(int pollIntervalMs)
    {
        // Set in the body before the options, the tower manager and the simulator are created; the
        // device root matches the root given to the simulator config below.
        qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
        qputenv("PODESKA_DEVICE_ROOT", (dir.path() + QStringLiteral("/dev-root")).toLocal8Bit());
        QDir().mkpath(dir.path() + QStringLiteral("/dev-root/dev"));
        QDir().mkpath(dir.path() + QStringLiteral("/rec"));
        QDir().mkpath(dir.path() + QStringLiteral("/temp"));
        options = std::make_unique<TAppOptions>(dir.path() + QStringLiteral("/Options.ini"));
        // Installed before TLessonCapture is created and cleared in the destructor while `options`
        // is still alive.
        TAppOptions::setInstance(options.get());
        options->vaduStorage = dir.path() + QStringLiteral("/rec");
        options->vaduAudioDeviceId = 1;
        options->vaduLastCaptureType = cap_audio;
        capture = std::make_unique<TLessonCapture>(view);
        // A zero countdown and a forced valid audio device let a capture start without delays or
        // device checks.
        capture->countdownIntervalMs = 0;
        capture->haveValidVaduAudioDevice = true;
        view.capture = capture.get();
        voice.capture = capture.get();

        TTowerManager::create({}, &monitor);
        // The voice listener is added before the tower manager starts, so tower commands reach the
        // capture from the first notification.
        TTowerManager::addRecordingListener(&voice);
        TTowerManager::startup();
        towersim::TowerConfig config;
        config.root = (dir.path() + QStringLiteral("/dev-root")).toStdString();
        tower = std::make_unique<towersim::TowerSimulator>(config);
        // Waits up to 10 s but does not check the result; ready() reports whether the tower came
        // up.
        spinUntil([] { return TTowerManager::isTowerConnected(); }, 10000);

        TTrelmSettings s;
        s.port = freePort();
        s.tempPath = dir.path() + QStringLiteral("/temp");
        // The caller's interval is used as is, so the 100000 ms given by the record benchmark
        // keeps background polls out of the measurement.
        s.pollIntervalMs = pollIntervalMs;
        s.loopSleepMs = 10;
        s.respondRetryMs = 50;
        s.startSettleMs = 0;
        s.processGoneWaitMs = 20;
        TTrelmManager::setSettings(s);
        TTrelmManager::startup();
        // Up to 60 s for the module to reach TrelmIdle; again only ready() tells the outcome.
        spinUntil([] { return TTrelmManager::currentStatus() == TrelmIdle; }, 60000);
    }
    ~TRig()
    {
        // The module is shut down first, and the listener is removed before the tower manager is
        // shut down and destroyed, then the simulator and the capture go.
        TTrelmManager::shutdown();
        TTowerManager::removeRecordingListener(&voice);
        TTowerManager::shutdown();
        TTowerManager::destroy();
        tower.reset();
        capture.reset();
        TAppOptions::setInstance(nullptr);
    }
    bool ready() const
    {
        return TTowerManager::isTowerConnected() && TTrelmManager::currentStatus() == TrelmIdle;
    }
};

// From the tower writing "$REQRECORD$" to the module's StartCapture answer (the capture is
// recording), with the countdown at 0 ms; then the capture is stopped and dropped, untimed.
void BM_VoiceRecordToStartCapture(benchmark::State& state)
{
    TRig rig(100000); // no background polls: only this path is measured
    if (!rig.ready()) {
        state.SkipWithError("tower or recording module did not come up");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Timing covers the tower notification, the capture's reaction and the module's
        // StartCapture answer, ending when isRecording turns true.
        rig.tower->sendNotification("REQRECORD");
        if (!spinUntil([] { return TTrelmManager::isRecording(); }, 10000)) {
            state.SkipWithError("no capture started");
            return;
        }
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        const QString id = TTrelmManager::currentCaptureId();
        // The cancel result is not inspected; the short event pump after it lets the tower's
        // answer through before the next timed press.
        ETrelmResult error = Result_INVALID_RESPONSE;
        TTrelmManager::cancelCapture(id, error);
        spinUntil([] { return false; }, 50); // let the tower's RECORD answer through
        state.ResumeTiming();
    }
}

// The longest gap between two runs of a 1 ms timer on the UI thread while the manager polls
// every `range(0)` ms with a capture recording (so every poll has something to report).
void BM_UiStallWhilePolling(benchmark::State& state)
{
    TRig rig(int(state.range(0)));
    if (!rig.ready()) {
        state.SkipWithError("tower or recording module did not come up");
        return;
    }
    QString id;
    ETrelmResult error = Result_INVALID_RESPONSE;
    // One audio capture is started before the loop, so each poll has a recording to report; the
    // result in `error` is not checked.
    TTrelmManager::startCapture(cap_audio,
                                TTrelmManager::makeCaptureFileName(QStringLiteral("bench"), cap_audio), 1, 10,
                                640, id, error);
    int notifications = 0;
    TTrelmEventRelay relay;
    // Counts the capture-update notifications delivered while the benchmark runs, reported as a
    // counter.
    QObject::connect(&relay, &TTrelmEventRelay::capturesUpdated, [&] { ++notifications; });
    TTrelmManager::addListener(&relay);
    // Kept across all iterations, so the counter reports the worst gap over every run rather than
    // per run.
    qint64 worstNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Starts at 0, so the first gap includes the delay from t.start() to the timer's first
        // tick.
        qint64 last = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = t.nsecsElapsed();
            worstNs = std::max(worstNs, now - last);
            last = now;
        });
        // A 1 ms precise timer fires while events are pumped for 2 s; any longer gap between ticks
        // is time the UI thread was blocked.
        tick.start(1);
        spinUntil([] { return false; }, 2000);
        tick.stop();
    }
    // Removed before `relay` goes out of scope at the end of the function.
    TTrelmManager::removeListener(&relay);
    state.counters["worst_stall_ms"] = double(worstNs) / 1e6;
    state.counters["capture_notifications"] = notifications;
}

} // namespace

BENCHMARK(BM_VoiceRecordToStartCapture)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// The arguments are the poll intervals, 100 ms and 3000 ms, each run for 2 iterations.
BENCHMARK(BM_UiStallWhilePolling)->Arg(100)->Arg(3000)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Defaults to the offscreen platform unless one is already chosen, and it must be set before
    // QCoreApplication is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // The window's own costs: a module that records numbered frames, not the screen.
    qputenv("RECMODULE_BACKEND", "synthetic");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
