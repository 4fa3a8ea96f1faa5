#include "LeashedProcess.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

LeashedProcess::LeashedProcess()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        // Only its own read end stays open: a leash of another child held here would keep that
        // child waiting after its release.
        const auto end = static_cast<unsigned>(fds[0]);
        if (end > 3)
            close_range(3, end - 1, 0);
        close_range(end + 1, UINT_MAX, 0);
        char c;
        while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(fds[0]);
    if (m_pid > 0)
        m_leash = fds[1];
    else
        close(fds[1]);
}

LeashedProcess::~LeashedProcess()
{
    reap();
}

void LeashedProcess::release()
{
    if (m_leash >= 0)
        close(m_leash);
    m_leash = -1;
}

void LeashedProcess::reap()
{
    release();
    if (m_pid > 0)
        waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
