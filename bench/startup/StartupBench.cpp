// Start-up benchmark of Podeska.
//
//   podeska-bench-startup [--runs N] [--program PATH]
//
// Each run starts the program with a private data folder and instance lock (offscreen unless
// DISPLAY is set), and measures:
//   shown  - from just before the process is started to the main window's first show (after paint)
//   ready  - to the end of start-up (normal state)
//   rss    - resident memory (VmRSS) once start-up has completed
// then ends the program with SIGTERM (its normal close sequence) and checks that it ended.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

qint64 stageTime(const QString& reportPath, const char* stage)
{
    QFile f(reportPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == stage)
            return parts[1].toLongLong();
    }
    return -1;
}

qint64 residentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct Run
{
    double shownMs = -1;
    double readyMs = -1;
    qint64 rssKiB = -1;
    bool endedCleanly = false;
};

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const qint64 end = monotonicNs() + qint64(timeoutMs) * 1000000;
    while (!done()) {
        if (monotonicNs() > end)
            return false;
        QThread::msleep(2);
    }
    return true;
}

Run runOnce(const QString& program)
{
    Run r;
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("startup.report"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("PODESKA_INSTANCE_LOCK"), dir.filePath(QStringLiteral("instance.lock")));
    env.insert(QStringLiteral("PODESKA_STARTUP_REPORT"), report);
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicNs();
    p.start(program, {});
    if (!p.waitForStarted(10000))
        return r;
    if (waitFor([&] { return stageTime(report, "ready") > 0 || p.state() == QProcess::NotRunning; }, 30000)) {
        const qint64 shown = stageTime(report, "shown");
        const qint64 ready = stageTime(report, "ready");
        if (shown > 0)
            r.shownMs = double(shown - started) / 1e6;
        if (ready > 0) {
            r.readyMs = double(ready - started) / 1e6;
            QThread::msleep(100); // let the completion handler return
            r.rssKiB = residentKiB(p.processId());
        }
    }
    // Closing is refused for a moment after start-up; SIGTERM closes once that has passed.
    ::kill(pid_t(p.processId()), SIGTERM);
    r.endedCleanly = p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/Podeska");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
        else {
            std::fprintf(stderr, "usage: podeska-bench-startup [--runs N] [--program PATH]\n");
            return 2;
        }
    }

    std::printf("%-5s %12s %12s %10s %6s\n", "run", "shown (ms)", "ready (ms)", "RSS (KiB)", "ended");
    std::vector<double> shown, ready, rss;
    bool allOk = true;
    for (int i = 1; i <= runs; ++i) {
        const Run r = runOnce(program);
        std::printf("%-5d %12.1f %12.1f %10lld %6s\n", i, r.shownMs, r.readyMs,
                    static_cast<long long>(r.rssKiB), r.endedCleanly ? "yes" : "NO");
        std::fflush(stdout);
        allOk = allOk && r.shownMs > 0 && r.readyMs > 0 && r.rssKiB > 0 && r.endedCleanly;
        shown.push_back(r.shownMs);
        ready.push_back(r.readyMs);
        rss.push_back(double(r.rssKiB));
    }
    std::printf("%-5s %12.1f %12.1f %10.0f\n", "median", median(shown), median(ready), median(rss));
    return allOk ? 0 : 1;
}
