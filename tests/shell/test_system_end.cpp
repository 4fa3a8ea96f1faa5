// The last resort of an end the system asked for, in a process of its own: a close sequence that
// hangs does not keep the process alive past the deadline, and its children go with it.
#include "SystemEnd.h"
#include "TestUtils.h"

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each signal the system ends a program with reaches the event loop as a request; one ignored at
// start (nohup) stays ignored.
TEST(SystemEndSignals, TermIntAndHupBecomeRequestsUnlessHupWasIgnored)
{
    for (const bool hupIgnored : {false, true}) {
        SCOPED_TRACE(hupIgnored);
        std::signal(SIGHUP, hupIgnored ? SIG_IGN : SIG_DFL);
        QList<int> seen;
        {
            TSystemEndSignals endSignals;
            QObject::connect(&endSignals, &TSystemEndSignals::endRequested, [&](int s) { seen << s; });
            // The ignored one goes first: its byte would be in the pipe before the others'. The
            // order of arrival is not compared (any thread may take a signal).
            for (const int s : {SIGHUP, SIGTERM, SIGINT})
                ::kill(::getpid(), s);
            const QList<int> expected =
                hupIgnored ? QList<int>{SIGINT, SIGTERM} : QList<int>{SIGHUP, SIGINT, SIGTERM};
            EXPECT_TRUE(waitUntil([&] { return seen.size() >= expected.size(); }));
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, expected);
        }
        struct sigaction now
        {
        };
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, hupIgnored ? SIG_IGN : SIG_DFL);
        ::sigaction(SIGTERM, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
    std::signal(SIGHUP, SIG_DFL);
}

TEST(EndDeadline, AHungProcessEndsWithZeroAndTakesItsChildrenAlong)
{
    int pidPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    const pid_t hung = ::fork();
    ASSERT_GE(hung, 0);
    if (hung == 0) {
        // A child that would outlive it, and a close sequence that never returns.
        const pid_t child = ::fork();
        if (child == 0) {
            ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        [[maybe_unused]] auto n = ::write(pidPipe[1], &child, sizeof child);
        EndDeadline::arm(300);
        for (;;)
            ::pause();
    }
    ::close(pidPipe[1]);
    pid_t child = 0;
    ASSERT_EQ(::read(pidPipe[0], &child, sizeof child), ssize_t(sizeof child));
    ::close(pidPipe[0]);
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(hung, &status, WNOHANG) == hung; }, 5000));
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Reaped before the end, not left as a zombie for someone else.
    EXPECT_EQ(::kill(child, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST(EndDeadline, ACancelledDeadlineLetsTheProcessRunOn)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        EndDeadline::arm(100);
        EndDeadline::cancel();
        ::usleep(600000); // well past the deadline
        ::_exit(3);
    }
    int status = 0;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

} // namespace
