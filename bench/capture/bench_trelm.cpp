// Start-up and polling costs of the recording module, with the launcher and the stand-in module
// built beside this program.
#include "Processes.h"
#include "TrelmManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A private copy of the launcher (with links to the runtime and the archives), so that the
// process search finds only the launchers started here, never someone else's.
QString sandboxLauncher()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString bin = QCoreApplication::applicationDirPath();
        const QString copy = dir.path() + QStringLiteral("/VelunorRecorder-bench-%1").arg(::getpid());
        QFile::copy(bin + QStringLiteral("/VelunorRecorder"), copy);
        QFile::link(QFileInfo(bin + QStringLiteral("/jre")).canonicalFilePath(),
                    dir.path() + QStringLiteral("/jre"));
        for (const QString& jar : QDir(bin).entryList({QStringLiteral("Main-1.*.jar")}, QDir::Files))
            QFile::link(bin + QLatin1Char('/') + jar, dir.path() + QLatin1Char('/') + jar);
        return copy;
    }();
    return path;
}

// Lets the UI-thread side of listener notifications run while we wait.
void pause(int ms)
{
    QCoreApplication::processEvents();
    QThread::msleep(static_cast<unsigned long>(ms));
}

TTrelmSettings benchSettings(const QTemporaryDir& temp)
{
    TTrelmSettings s;
    s.launcherPath = sandboxLauncher();
    s.workingFolder = QFileInfo(s.launcherPath).path();
    s.port = freePort();
    s.tempPath = temp.path();
    s.pollIntervalMs = 100000; // no background polls during a measurement
    s.loopSleepMs = 10;
    s.respondRetryMs = 20;
    s.startSettleMs = 0;
    s.processGoneWaitMs = 20;
    return s;
}

void waitGone(const QString& exeName)
{
    while (findOwnProcess(exeName).found)
        pause(20);
}

// From creating the launcher process to the first poll that the module answers OK.
void BM_LauncherStartToFirstPoll(benchmark::State& state)
{
    const QString exeName = QFileInfo(sandboxLauncher()).fileName();
    for (auto _ : state) {
        QTemporaryDir temp;
        const TTrelmSettings s = benchSettings(temp);
        TTrelmManager::setSettings(s);
        const QString cmd = QStringLiteral("\"%1\" -port=%2 -tmpdir=\"%3\" -pid=%4")
                                .arg(s.resolvedLauncherPath())
                                .arg(s.port)
                                .arg(s.tempPath)
                                .arg(::getpid());
        QElapsedTimer t;
        t.start();
        const std::int64_t pid = startChildProcess(cmd, s.resolvedWorkingFolder());
        while (pid != 0 && !TTrelmManager::poll(false))
            pause(5);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        state.PauseTiming();
        TTrelmManager::shutdown();
        waitGone(exeName);
        state.ResumeTiming();
    }
}

// The manager's whole start-up: environment check, launcher start, first answer (TrelmIdle);
// argument 0 with short waits, 1 with the program's own.
void BM_ManagerStartupToIdle(benchmark::State& state)
{
    const QString exeName = QFileInfo(sandboxLauncher()).fileName();
    for (auto _ : state) {
        QTemporaryDir temp;
        TTrelmSettings s = benchSettings(temp);
        if (state.range(0) == 1) {
            // The program's own waits: 1000 ms between answer attempts, 500 ms settle time.
            const TTrelmSettings defaults;
            s.respondRetryMs = defaults.respondRetryMs;
            s.startSettleMs = defaults.startSettleMs;
            s.loopSleepMs = defaults.loopSleepMs;
        }
        TTrelmManager::setSettings(s);
        QElapsedTimer t;
        t.start();
        TTrelmManager::startup();
        while (TTrelmManager::currentStatus() != TrelmIdle &&
               TTrelmManager::currentStatus() != TrelmFatalError)
            pause(2);
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
        if (TTrelmManager::currentStatus() != TrelmIdle)
            state.SkipWithError("the module did not start");
        state.PauseTiming();
        TTrelmManager::shutdown();
        waitGone(exeName);
        state.ResumeTiming();
    }
}

// One "GetCaptures" round trip (fresh connection, XML parse, merge) with N captures listed.
void BM_PollRoundTrip(benchmark::State& state)
{
    QTemporaryDir temp;
    TTrelmManager::setSettings(benchSettings(temp));
    TTrelmManager::startup();
    while (TTrelmManager::currentStatus() == TrelmNotStarted ||
           TTrelmManager::currentStatus() == TrelmStarting)
        pause(10);
    ETrelmResult error;
    for (int i = 0; i < state.range(0); ++i) {
        QString id;
        TTrelmManager::startCapture(cap_video, temp.path() + QStringLiteral("/c%1.mp4").arg(i), 0, 10, 640,
                                    id, error);
        TTrelmManager::pauseCapture(error);
        TTrelmManager::encodeCapture(id, QString(), error);
    }
    for (auto _ : state) {
        if (!TTrelmManager::poll(false))
            state.SkipWithError("poll failed");
    }
    state.counters["captures"] = static_cast<double>(TTrelmManager::tasks().size());
    TTrelmManager::shutdown();
}

} // namespace

BENCHMARK(BM_LauncherStartToFirstPoll)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagerStartupToIdle)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PollRoundTrip)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The manager's own costs: a module that records numbered frames, not the screen.
    qputenv("RECMODULE_BACKEND", "synthetic");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
