/*
 * Starts child programs with fork and execve, optionally reading their combined output through a
 * pipe while polling for their end. A mutex-guarded table, g_children, maps each pid to its exit
 * code once known, so children that were not waited for can be reaped later. spawn does the
 * process creation for RunCommandLine and startChildProcess. reapChildren, childExitCode,
 * terminateProcess and processIsRunning read or update the table, while findOwnProcess and
 * processIsRunning inspect processes through the Linux /proc files.
 */
#include "Processes.h"

#include "Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// This caps the collected output; once the buffer reaches it, the wait loop stops reading the
// pipe.
constexpr qsizetype kOutputBufferSize = 262'144;

std::mutex g_childrenLock;
// An empty optional means the child has not yet been seen to end. Entries are never erased, so a
// reaped pid keeps its code.
std::map<pid_t, std::optional<std::int32_t>> g_children;

std::int32_t statusToExitCode(int status)
{
    // A normal exit gives 0..255. Death by signal n gives -1000 - n, for example SIGKILL (9) gives
    // -1009. Any other status gives 0.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return -1000 - WTERMSIG(status);
    return 0;
}

QString systemMessage(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

struct TSpawned
{
    pid_t pid = -1;
    int outputFd = -1; // read end of the child's output, or -1 when it is discarded
};

// fork + exec with only async-signal-safe calls in the child; an exec failure comes back
// through a close-on-exec pipe, so the caller learns it like a failed CreateProcess.
// The inherited environment with `extra` put in place of any variable of the same name.
std::vector<std::string> childEnvironment(const TChildEnvironment& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view entry(*e);
        // The name must be followed by '=', so an extra PATH replaces PATH=... but not
        // PATHEXT=....
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& v) {
            return entry.size() > std::size_t(v.first.size()) && entry[v.first.size()] == '=' &&
                   entry.substr(0, v.first.size()) == std::string_view(v.first.constData(), v.first.size());
        });
        if (!replaced)
            env.emplace_back(entry);
    }
    // Extras are appended after the inherited entries, in the caller's order.
    for (const auto& [name, value] : extra)
        env.push_back((name + '=' + value).toStdString());
    return env;
}

TSpawned spawn(const QString& commandLine, const QString& workingDir, bool captureOutput, int& err,
               const TChildEnvironment& extraEnvironment = {})
{
    TSpawned s;
    // The command line is split with shell-like quoting and no expansion. An empty one reports
    // ENOENT without forking.
    const QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty()) {
        err = ENOENT;
        return s;
    }
    std::vector<std::string> argStore;
    // Arguments and environment are built before fork, because the child may only make
    // async-signal-safe calls. The string stores must outlive the char* arrays that point into
    // them.
    for (const QString& a : args)
        argStore.push_back(QFile::encodeName(a).toStdString());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string dir = QFile::encodeName(workingDir).toStdString();
    std::vector<std::string> envStore = childEnvironment(extraEnvironment);
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends out of the new program, except the copies dup2 places on
    // the standard handles, which do not inherit the flag.
    if (captureOutput && ::pipe2(out, O_CLOEXEC) != 0) {
        err = errno;
        TLogger::error(QStringLiteral("RunCommandLine. Cannot create output pipes: ") + systemMessage(err));
        // -2 marks a pipe failure that is already logged, and RunCommandLine returns on it at
        // once.
        s.outputFd = -2;
        return s;
    }
    int execErr[2] = {-1, -1};
    if (::pipe2(execErr, O_CLOEXEC) != 0) {
        err = errno;
        if (captureOutput) {
            ::close(out[0]);
            ::close(out[1]);
        }
        TLogger::error(QStringLiteral("RunCommandLine. Cannot create output pipes: ") + systemMessage(err));
        s.outputFd = -2;
        return s;
    }

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard input always reads /dev/null. Output goes to the pipe when it is captured,
        // otherwise also to /dev/null.
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        const int sink = captureOutput ? out[1] : devNull;
        ::dup2(sink, STDOUT_FILENO);
        ::dup2(sink, STDERR_FILENO);
        int e = 0;
        // chdir runs in the child, so the parent's folder never changes. Its failure is reported
        // the same way as an exec failure.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0)
            e = errno;
        if (e == 0) {
            ::execve(argv[0], argv.data(), envp.data());
            e = errno;
        }
        // _exit, not exit, so the parent's atexit handlers and buffered stdio are not run a second
        // time in the child.
        [[maybe_unused]] auto n = ::write(execErr[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(execErr[1]);
    // The parent closes its write ends so that reads see end of file once every holder of the
    // child's side has closed it.
    if (captureOutput)
        ::close(out[1]);
    if (pid < 0) {
        err = errno;
        ::close(execErr[0]);
        if (captureOutput)
            ::close(out[0]);
        return s;
    }
    // End of file here means execve succeeded. A full int means the child sent the errno of a
    // failed chdir or execve.
    int childErr = 0;
    ssize_t n;
    do {
        n = ::read(execErr[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    ::close(execErr[0]);
    // The failed child is reaped at once, so it leaves no zombie. Its errno becomes err, and pid
    // stays -1.
    if (n == sizeof childErr) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        err = childErr;
        if (captureOutput)
            ::close(out[0]);
        return s;
    }
    s.pid = pid;
    s.outputFd = captureOutput ? out[0] : -1;
    return s;
}

void remember(pid_t pid, std::optional<std::int32_t> code)
{
    std::lock_guard lock(g_childrenLock);
    // A reused pid overwrites any earlier entry.
    g_children[pid] = code;
}

QByteArray procFile(std::int64_t pid, const char* name)
{
    // A missing or unreadable file (process gone, no permission) gives an empty array, which
    // isLiveStatus treats as not live.
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray statusField(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        // Lines look like "State:\tS (sleeping)"; the text after the colon is trimmed.
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

bool isLiveStatus(const QByteArray& status)
{
    const QByteArray state = statusField(status, "State");
    // Z is a zombie and X is dead. A missing State field also counts as not live.
    return !state.isEmpty() && !state.startsWith('Z') && !state.startsWith('X');
}

} // namespace

bool RunCommandLine(const QString& commandLine, QString& output, std::int32_t& exitCode, bool wait,
                    const QString& workingDir, int waitSlices, std::int64_t* childPid)
{
    int err = 0;
    TSpawned s = spawn(commandLine, workingDir, wait, err);
    if (s.outputFd == -2)
        return false;
    if (s.pid < 0) {
        output.clear();
        TLogger::error(QStringLiteral("RunCommandLine. Cannot create child process: ") + systemMessage(err));
        return false;
    }
    if (childPid)
        *childPid = s.pid;
    // Without waiting, the child goes into the table so that reapChildren can collect it later.
    if (!wait) {
        exitCode = 0;
        remember(s.pid, std::nullopt);
        return true;
    }

    ::fcntl(s.outputFd, F_SETFL, ::fcntl(s.outputFd, F_GETFL) | O_NONBLOCK);
    QByteArray buffer;
    bool pipeOpen = true;
    bool readFailed = false;
    std::optional<std::int32_t> code;
    // Reads until the buffer is full, the pipe would block, or end of file. Each read is sized so
    // the buffer never exceeds kOutputBufferSize. EINTR ends this round, and the next slice or the
    // final drain goes on.
    auto drain = [&] {
        char chunk[8192];
        while (pipeOpen && buffer.size() < kOutputBufferSize) {
            const ssize_t n = ::read(s.outputFd, chunk,
                                     std::min<qsizetype>(sizeof chunk, kOutputBufferSize - buffer.size()));
            if (n > 0) {
                buffer.append(chunk, n);
                continue;
            }
            if (n == 0) {
                pipeOpen = false;
            } else if (errno != EAGAIN && errno != EINTR) {
                TLogger::error(QStringLiteral("RunCommandLine. Cannot read named pipe: ") +
                               systemMessage(errno));
                pipeOpen = false;
                readFailed = true;
            }
            break;
        }
    };
    // Each slice lasts up to 100 ms, so the default 151 slices come to about 15.1 s. The loop
    // stops early once the child's status is collected or a read fails.
    for (int slice = 0; slice < waitSlices && !code && !readFailed; ++slice) {
        pollfd pfd{s.outputFd, POLLIN, 0};
        const bool watchPipe = pipeOpen && buffer.size() < kOutputBufferSize;
        ::poll(watchPipe ? &pfd : nullptr, watchPipe ? 1 : 0, 100);
        if (watchPipe)
            drain();
        int status = 0;
        // WNOHANG checks for the child's end without blocking.
        if (::waitpid(s.pid, &status, WNOHANG) == s.pid)
            code = statusToExitCode(status);
    }
    // A last drain picks up output written just before the child ended.
    if (!readFailed)
        drain();
    ::close(s.outputFd);
    // The output is appended, so any text the caller already had in `output` stays in front.
    output += QString::fromLocal8Bit(buffer);
    exitCode = code.value_or(0);
    // A child still running after the wait is handed to the table and its exitCode stays 0.
    if (!code)
        remember(s.pid, std::nullopt);
    // A child that outlived the wait still counts as success.
    return !readFailed;
}

std::int64_t startChildProcess(const QString& commandLine, const QString& workingDir,
                               const TChildEnvironment& environment)
{
    int err = 0;
    const TSpawned s = spawn(commandLine, workingDir, false, err, environment);
    if (s.pid < 0)
        return 0;
    remember(s.pid, std::nullopt);
    return s.pid;
}

void reapChildren()
{
    std::lock_guard lock(g_childrenLock);
    // The lock is held for the whole walk, so childExitCode's lookup afterwards sees the updated
    // codes.
    for (auto& [pid, code] : g_children) {
        int status = 0;
        // Only entries without a code are polled; WNOHANG keeps live children from blocking the
        // walk.
        if (!code && ::waitpid(pid, &status, WNOHANG) == pid)
            code = statusToExitCode(status);
    }
}

std::optional<std::int32_t> childExitCode(std::int64_t pid)
{
    reapChildren();
    std::lock_guard lock(g_childrenLock);
    const auto it = g_children.find(static_cast<pid_t>(pid));
    // A pid not started here gives nullopt, the same as a child still running.
    return it == g_children.end() ? std::nullopt : it->second;
}

std::int32_t signedExitCode(std::int32_t exitCode)
{
    // A value of 0..255 is read as a signed byte: 255 gives -1, 128 gives -128 and 5 gives 5.
    // Signal codes such as -1009 pass through unchanged.
    if (exitCode >= 0 && exitCode <= 255)
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(exitCode));
    return exitCode;
}

TProcessMatch findOwnProcess(const QString& exeName)
{
    // Reaping first removes this program's ended children from /proc instead of leaving them as
    // zombies.
    reapChildren();
    TProcessMatch match;
    const uid_t me = ::geteuid();
    const std::int64_t self = ::getpid();
    // Numeric directory names under /proc are process ids; this process itself is left out.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::vector<std::int64_t> pids;
    for (const QString& e : entries) {
        bool ok = false;
        const std::int64_t pid = e.toLongLong(&ok);
        if (ok && pid != self)
            pids.push_back(pid);
    }
    // The pids are sorted ascending and each match overwrites the last, so the highest matching
    // pid is returned.
    std::sort(pids.begin(), pids.end());
    for (const std::int64_t pid : pids) {
        // An exe link that cannot be read gives an empty target, and that process is skipped.
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.isEmpty())
            continue;
        // The kernel adds " (deleted)" when the executable file was removed or replaced. Stripping
        // it lets such a process still match.
        exe.remove(QStringLiteral(" (deleted)"));
        // Either the bare file name or the whole path may match.
        if (QFileInfo(exe).fileName().compare(exeName, Qt::CaseInsensitive) != 0 &&
            exe.compare(exeName, Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray status = procFile(pid, "status");
        if (!isLiveStatus(status))
            continue;
        // The Uid line lists the real, effective, saved and filesystem ids. Index 1, the effective
        // id, must equal this process's.
        const QList<QByteArray> uids = statusField(status, "Uid").simplified().split(' ');
        if (uids.size() < 2 || uids[1].toUInt() != me)
            continue;
        match = {true, pid};
    }
    return match;
}

bool terminateProcess(std::int64_t pid)
{
    if (pid <= 0)
        return false;
    // A process that is already gone needs no stopping.
    const bool ok = ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 || errno == ESRCH;
    // Reaping right away collects the killed process if it was a child started here; one still
    // ending is collected by a later call.
    reapChildren();
    return ok;
}

bool processIsRunning(std::int64_t pid)
{
    reapChildren();
    // Reaping first makes an ended child of this program vanish from /proc.
    return pid > 0 && isLiveStatus(procFile(pid, "status"));
}
