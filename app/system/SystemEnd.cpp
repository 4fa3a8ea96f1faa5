/*
 * Turns the end signals into a Qt signal through a self-pipe, and provides a watchdog and a
 * child-process reaper for a stuck close. The constructor makes a non-blocking pipe, watches its
 * read end with a QSocketNotifier and installs onSignal, which writes the signal number as one
 * byte. The notifier drains the pipe and emits endRequested once per byte. EndDeadline::arm starts
 * one detached thread that waits on a condition variable; if the earliest armed deadline passes
 * without cancel, it writes to stderr, kills the children with ChildProcesses::endAll(0) and calls
 * _exit(0). ChildProcesses finds children by scanning /proc for entries whose parent is this
 * process.
 */
#include "SystemEnd.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Global because the handler gets no context; -1 while no pipe is open.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only write and errno are touched, both allowed in a handler; with the write end non-blocking, a
// full pipe loses the byte rather than hanging the handler.
void onSignal(int signalNumber)
{
    const int saved = errno;
    const unsigned char c = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] auto n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

// Passing no new action only reads the current disposition.
bool ignoredAtStart(int signalNumber)
{
    struct sigaction old
    {
    };
    return ::sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void setHandler(int signalNumber, void (*handler)(int))
{
    struct sigaction sa
    {
    };
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &sa, nullptr);
}

// The watchdog of EndDeadline.
struct TDeadline
{
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    std::chrono::steady_clock::time_point at;
    std::thread thread;
};

TDeadline& deadline()
{
    static TDeadline* d = new TDeadline; // never destroyed: the thread may outlive main's statics
    return *d;
}

void ownProcessEnds()
{
    // sizeof minus one leaves out the terminating null.
    static const char kText[] = "Podeska: the close sequence did not finish in time; ending now\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
    // A grace of 0 sends SIGKILL at once.
    ChildProcesses::endAll(0);
    ::_exit(0);
}

} // namespace

TSystemEndSignals::TSystemEndSignals(QObject* parent) : QObject(parent)
{
    // If the pipe cannot be made, no handlers are installed and the signals keep their
    // dispositions.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char buf[16];
        ssize_t n;
        // Reads until the non-blocking pipe is empty, so two queued SIGTERM bytes give two
        // endRequested in one activation.
        while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0) {
            for (ssize_t i = 0; i < n; ++i)
                emit endRequested(int(buf[i]));
        }
    });
    for (const int s : kSignals) {
        if (s == SIGHUP && ignoredAtStart(s))
            continue; // started with nohup: the terminal's end is not meant to end it
        setHandler(s, onSignal);
    }
}

TSystemEndSignals::~TSystemEndSignals()
{
    for (const int s : kSignals) {
        // The same test as the constructor, so a SIGHUP that was ignored stays ignored; the
        // handlers are reset before the pipe is closed.
        if (!(s == SIGHUP && ignoredAtStart(s)))
            setHandler(s, SIG_DFL);
    }
    delete m_notifier;
    for (int& fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void EndDeadline::arm(int milliseconds)
{
    TDeadline& d = deadline();
    std::lock_guard guard(d.lock);
    const auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // A deadline only moves earlier: armed for now+5000, arm(10000) keeps it and arm(1000)
    // replaces it; after cancel, any arm is taken.
    if (d.armed && d.at <= at)
        return; // an earlier deadline stands
    d.armed = true;
    d.at = at;
    d.changed.notify_all();
    // The thread is started once and reused; it reads armed and at under the same lock.
    if (d.thread.joinable())
        return;
    d.thread = std::thread([&d] {
        std::unique_lock wait(d.lock);
        for (;;) {
            if (!d.armed) {
                d.changed.wait(wait);
                continue;
            }
            // A notify for a new deadline or a cancel loops back to reread the state; the process
            // ends only on a timeout while still armed and past the time.
            if (d.changed.wait_until(wait, d.at) == std::cv_status::timeout && d.armed &&
                std::chrono::steady_clock::now() >= d.at)
                ownProcessEnds();
        }
    });
    d.thread.detach();
}

void EndDeadline::cancel()
{
    TDeadline& d = deadline();
    std::lock_guard guard(d.lock);
    d.armed = false;
    d.changed.notify_all();
}

// Plain system calls only: this also runs on the watchdog's thread while the main thread may be
// anywhere.
QList<qint64> ChildProcesses::list()
{
    QList<qint64> children;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return children;
    while (const dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only all-digit names are process folders; names such as "self" are skipped.
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char line[512];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        line[n] = '\0';
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const char* close = std::strrchr(line, ')');
        char state = 0;
        long ppid = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &ppid) == 2 && ppid == self)
            children.append(pid);
    }
    ::closedir(proc);
    return children;
}

void ChildProcesses::endAll(int graceMs)
{
    auto reapEnded = [] {
        // Reaps every ended child without blocking, including ones not yet listed.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    };
    reapEnded();
    const QList<qint64> running = list();
    if (running.isEmpty())
        return;
    for (const qint64 pid : running)
        ::kill(pid_t(pid), graceMs > 0 ? SIGTERM : SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < until) {
        reapEnded();
        if (list().isEmpty())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const qint64 pid : list()) {
        ::kill(pid_t(pid), SIGKILL);
        ::waitpid(pid_t(pid), nullptr, 0);
    }
    // Catches any child that ended between the scan and the kills.
    reapEnded();
}
