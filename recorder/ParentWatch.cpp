/*
 * Watches a parent process until it ends, using a pidfd that the kernel makes readable at exit or,
 * failing that, a check every pollIntervalMs, always waiting on the stop event too. run chooses
 * the method, and each path calls m_notify at most once: true when the parent cannot be watched,
 * false when it ends after m_watching has run.
 */
#include "ParentWatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// True while `pid` is a process that has not ended (a zombie has ended).
bool processRunning(pid_t pid)
{
    // EPERM still means the process exists and only may not be signalled; any other failure means
    // it is gone.
    if (kill(pid, 0) != 0 && errno != EPERM)
        return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true; // no /proc: trust kill()
    // The state letter comes two characters after the last ')', which rfind finds even when the
    // command name holds ')': in "42 (a) b) Z 1" it is 'Z'.
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

WatchParent::WatchParent(pid_t parent, Notify notify, ParentWatchMethod method,
                         std::function<void()> watching)
    : m_parent(parent), m_notify(std::move(notify)), m_method(method), m_watching(std::move(watching))
{
}

void WatchParent::run(int stopEvent)
{
    const FileDescriptor ownStop(fcntl(stopEvent, F_DUPFD_CLOEXEC, 0));
    if (ownStop.get() < 0)
        return;
    // Zero or a negative id would make kill() address a process group or every process, so such an
    // id is reported at once as unwatchable.
    if (m_parent <= 0) {
        m_notify(true);
        return;
    }
    if (m_method == ParentWatchMethod::ProcessDescriptor)
        watchByDescriptor(ownStop.get());
    else
        watchByPolling(ownStop.get());
}

void WatchParent::watchByDescriptor(int stopEvent)
{
    const FileDescriptor parent(static_cast<int>(syscall(SYS_pidfd_open, m_parent, 0)));
    if (parent.get() < 0) {
        // Only ENOSYS (no pidfd_open in the kernel) falls back; any other error counts as
        // unwatchable.
        if (errno == ENOSYS)
            watchByPolling(stopEvent);
        else
            m_notify(true);
        return;
    }
    if (m_watching)
        m_watching();
    pollfd fds[2] = {{parent.get(), POLLIN, 0}, {stopEvent, POLLIN, 0}};
    int ready;
    do {
        ready = poll(fds, 2, -1);
    } while (ready < 0 && errno == EINTR);
    // When the stop event is set as well, stopping wins and nothing is reported.
    if (ready > 0 && fds[1].revents == 0)
        m_notify(false);
}

void WatchParent::watchByPolling(int stopEvent)
{
    // Checked before m_watching runs, so a parent that has already ended is reported with true.
    if (!processRunning(m_parent)) {
        m_notify(true);
        return;
    }
    if (m_watching)
        m_watching();
    pollfd stop = {stopEvent, POLLIN, 0};
    for (;;) {
        const int ready = poll(&stop, 1, pollIntervalMs);
        // A time-out leads to a fresh check, so the parent's end is seen up to about
        // pollIntervalMs late.
        if (ready > 0)
            return;
        if (!processRunning(m_parent)) {
            m_notify(false);
            return;
        }
    }
}
