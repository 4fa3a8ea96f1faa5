// Idle benchmark of Podeska: what the program and the recording module cost while nothing happens.
//
//   podeska-bench-idle [--settle S] [--seconds S] [--program PATH]
//
// Starts a simulated tower and the real program (offscreen unless DISPLAY is set) with private
// settings and the recording module, waits for start-up to finish and for the settle time
// (default 20 s), then measures over the given time (default 60 s):
//   cpu     - CPU time of the program, and of the recording module (the program's child
//             processes and theirs), as a share of one core: the run time of their threads in
//             /proc/<pid>/task/*/schedstat (nanoseconds; the clock ticks of stat are too coarse
//             for a share this small), cross-checked with the ticks of /proc/<pid>/stat
//   wakeups - times the threads were put on a processor, per second, from the same schedstat,
//             in all and per thread name, for the program and for the module
// then ends the program with SIGTERM (its normal close sequence) and the simulated tower.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace {

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    const qint64 end = monotonicMs() + timeoutMs;
    while (!done()) {
        if (monotonicMs() > end)
            return false;
        QThread::msleep(20);
    }
    return true;
}

QByteArray readProcFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fields of /proc/<pid>/stat after the command name (which may hold spaces).
QList<QByteArray> statFields(qint64 pid)
{
    const QByteArray stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).split(' ');
}

// User plus system time of one process, in clock ticks (field 14 and 15 of stat).
qint64 cpuTicks(qint64 pid)
{
    const QList<QByteArray> f = statFields(pid);
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : 0;
}

qint64 parentOf(qint64 pid)
{
    const QList<QByteArray> f = statFields(pid);
    return f.size() > 1 ? f[1].toLongLong() : 0;
}

// Every process below `root` (children, their children, ...).
QList<qint64> descendants(qint64 root)
{
    QMap<qint64, qint64> parents;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (ok)
            parents.insert(pid, parentOf(pid));
    }
    QList<qint64> found;
    QList<qint64> todo{root};
    while (!todo.isEmpty()) {
        const qint64 p = todo.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == p) {
                found.append(it.key());
                todo.append(it.key());
            }
    }
    return found;
}

struct ThreadRuns
{
    QString name;
    qint64 runNs = 0; // time on a processor (1st schedstat field)
    qint64 runs = 0;  // times put on a processor (3rd schedstat field)
};

// For each thread of the process: its name, run time and how often it was scheduled.
QMap<qint64, ThreadRuns> threadRuns(qint64 pid)
{
    QMap<qint64, ThreadRuns> result;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tids = QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tids) {
        const QList<QByteArray> sched =
            readProcFile(taskDir + QLatin1Char('/') + tid + QStringLiteral("/schedstat"))
                .trimmed()
                .split(' ');
        if (sched.size() < 3)
            continue;
        ThreadRuns t;
        t.name = QString::fromUtf8(
            readProcFile(taskDir + QLatin1Char('/') + tid + QStringLiteral("/comm")).trimmed());
        t.runNs = sched[0].toLongLong();
        t.runs = sched[2].toLongLong();
        result.insert(tid.toLongLong(), t);
    }
    return result;
}

struct Usage
{
    qint64 programTicks = 0;
    qint64 moduleTicks = 0;
    QMap<qint64, ThreadRuns> programThreads;
    QMap<qint64, ThreadRuns> moduleThreads;
};

Usage sample(qint64 program)
{
    Usage u;
    u.programTicks = cpuTicks(program);
    u.programThreads = threadRuns(program);
    const QList<qint64> children = descendants(program);
    for (qint64 child : children) {
        u.moduleTicks += cpuTicks(child);
        u.moduleThreads.insert(threadRuns(child));
    }
    return u;
}

struct Share
{
    double cpuPercent = 0;
    double wakeupsPerSecond = 0;
    struct ByName
    {
        QString name;
        double wakeupsPerSecond = 0;
        double cpuPercent = 0;
    };
    QList<ByName> byName; // most wake-ups first
};

// What the threads seen in `after` did since `before`; a thread that ended meanwhile is missed
// (its time shows in the stat ticks).
Share shareOf(const QMap<qint64, ThreadRuns>& before, const QMap<qint64, ThreadRuns>& after, double elapsedS)
{
    Share share;
    QMap<QString, Share::ByName> perName;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const ThreadRuns earlier = before.value(it.key());
        const double cpu = 100.0 * double(it.value().runNs - earlier.runNs) / 1e9 / elapsedS;
        const double perSecond = double(it.value().runs - earlier.runs) / elapsedS;
        Share::ByName& n = perName[it.value().name];
        n.name = it.value().name;
        n.wakeupsPerSecond += perSecond;
        n.cpuPercent += cpu;
        share.wakeupsPerSecond += perSecond;
        share.cpuPercent += cpu;
    }
    for (const Share::ByName& n : std::as_const(perName))
        if (n.wakeupsPerSecond > 0)
            share.byName.append(n);
    std::sort(share.byName.begin(), share.byName.end(),
              [](const auto& a, const auto& b) { return a.wakeupsPerSecond > b.wakeupsPerSecond; });
    return share;
}

void printShare(const char* who, const Share& share, double ticksPercent)
{
    std::printf("%s cpu %8.3f %% of one core (stat ticks: %.2f %%)\n", who, share.cpuPercent, ticksPercent);
    std::printf("%s wake-ups %.2f per second\n", who, share.wakeupsPerSecond);
    for (const Share::ByName& n : share.byName)
        std::printf("  %-16s %6.2f per second, %.3f %%\n", qPrintable(n.name), n.wakeupsPerSecond,
                    n.cpuPercent);
}

void usage()
{
    std::fprintf(stderr, "usage: podeska-bench-idle [--settle S] [--seconds S] [--program PATH]\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int settleS = 20;
    int seconds = 60;
    const QString bin = QCoreApplication::applicationDirPath();
    QString program = bin + QStringLiteral("/Podeska");
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--settle") && i + 1 < args.size())
            settleS = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--program") && i + 1 < args.size())
            program = args[++i];
        else {
            usage();
            return 2;
        }
    }

    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("devroot"));
    QDir().mkpath(root);
    QProcess tower;
    tower.setStandardOutputFile(QProcess::nullDevice());
    tower.setStandardErrorFile(QProcess::nullDevice());
    tower.start(bin + QStringLiteral("/podeska-towersim"), {QStringLiteral("--root"), root});
    if (!tower.waitForStarted(10000) ||
        !waitFor([&] { return QFile::exists(root + QStringLiteral("/dev/ttyACM0")); }, 10000)) {
        std::fprintf(stderr, "podeska-bench-idle: the simulated tower did not start\n");
        return 1;
    }

    const QString report = dir.filePath(QStringLiteral("startup.report"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("PODESKA_INSTANCE_LOCK"), dir.filePath(QStringLiteral("instance.lock")));
    env.insert(QStringLiteral("PODESKA_STARTUP_REPORT"), report);
    env.insert(QStringLiteral("PODESKA_DEVICE_ROOT"), root);
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, {});
    if (!p.waitForStarted(10000)) {
        std::fprintf(stderr, "podeska-bench-idle: %s did not start\n", qPrintable(program));
        return 1;
    }
    const qint64 pid = p.processId();
    const bool ready = waitFor(
        [&] {
            return readProcFile(report).contains("\nready ") || readProcFile(report).startsWith("ready ") ||
                   p.state() == QProcess::NotRunning;
        },
        60000);
    if (!ready || p.state() == QProcess::NotRunning) {
        std::fprintf(stderr, "podeska-bench-idle: the program did not finish starting\n");
        return 1;
    }
    std::printf("started; settling %d s, then measuring %d s\n", settleS, seconds);
    std::fflush(stdout);
    QThread::sleep(static_cast<unsigned long>(settleS));

    const Usage before = sample(pid);
    const qint64 t0 = monotonicMs();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const Usage after = sample(pid);
    const double elapsedS = double(monotonicMs() - t0) / 1000.0;
    const double tick = double(::sysconf(_SC_CLK_TCK));

    const double programTicks = 100.0 * double(after.programTicks - before.programTicks) / tick / elapsedS;
    const double moduleTicks = 100.0 * double(after.moduleTicks - before.moduleTicks) / tick / elapsedS;
    printShare("program", shareOf(before.programThreads, after.programThreads, elapsedS), programTicks);
    printShare("module ", shareOf(before.moduleThreads, after.moduleThreads, elapsedS), moduleTicks);

    ::kill(pid_t(pid), SIGTERM);
    const bool ended = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    tower.terminate();
    if (!tower.waitForFinished(5000)) {
        tower.kill();
        tower.waitForFinished();
    }
    if (!ended) {
        std::fprintf(stderr, "podeska-bench-idle: the program did not end cleanly on SIGTERM\n");
        return 1;
    }
    return 0;
}
