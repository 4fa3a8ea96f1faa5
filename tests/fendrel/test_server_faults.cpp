// Failures at the library's edge: threads that cannot be started, a session thread that does not
// end when stopped, one that fails unexpectedly. None may be reported as success, and every one is
// logged.
//
// The watcher thread starts with the first successful server start of the process and runs until
// the process ends, so the test of a watcher that cannot start comes first in this program.
#include "FendrelTestSupport.h"
#include "comm.h"
#include "fendrel.h"
#include "server.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <system_error>

using namespace fendreltest;

namespace {

// Installed as the thread starter, this throws on every call, so any thread start fails with the
// error whose text the first test expects in the log.
std::thread refuseThread(std::function<void()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
}

class ServerFaults : public ::testing::Test
{
protected:
    // Every hook a test may install is put back to its default before the server is stopped with
    // code 2, so no test hands its stuck stream or refused starter to the next.
    void TearDown() override
    {
        wztlSetThreadStarter({});
        wztlSetStreamOpener(nullptr);
        wztlSetStopGrace(0);
        wZTL_Server_Control(2, nullptr, nullptr);
    }
    // Code 1 starts the server on the scratch folder, with its log in the same folder so that
    // log() can read back what the failures wrote.
    int start() { return wZTL_Server_Control(1, dir.path().c_str(), dir.file("winztl.log").c_str()); }
    std::string log() const { return dir.read("winztl.log"); }
    ScratchDir dir;
};

// A stream whose read ignores cancellation: it returns only when the test lets it, with `result`.
struct StuckRead
{
    // Guards the three flags, which are shared between the session thread inside stuckRead and the
    // test thread.
    std::mutex lock;
    std::condition_variable wake;
    // Set once the read has begun; waitEntered waits for it.
    bool entered = false;
    // Only the test sets this; until then the read stays blocked.
    bool released = false;
    // Makes the read throw as soon as it has signalled entry, instead of blocking.
    bool throwInstead = false;
};
// The stream is made with a null second argument, so the read reaches the test's state through
// this pointer, which each test sets before starting a session and clears at its end.
StuckRead* g_stuck = nullptr;

// Signals entry first, so a test waiting in waitEntered wakes even when the read then throws;
// after release it returns -1.
int stuckRead(commStream_t*, void*, int, int)
{
    std::unique_lock guard(g_stuck->lock);
    g_stuck->entered = true;
    g_stuck->wake.notify_all();
    if (g_stuck->throwInstead)
        throw std::runtime_error("transport gave way");
    // The wait ignores any stop of the session; only the test setting released ends it.
    g_stuck->wake.wait(guard, [] { return g_stuck->released; });
    return -1;
}
int noWrite(commStream_t*, const void*, int)
{
    return -1;
}
void noClose(commStream_t*) {}
// Writes fail with -1 and close does nothing, so only the read shapes how the session thread
// behaves.
const commOps_t kStuckOps = {false, stuckRead, noWrite, noClose};

commStream_t* openStuck(int, const char*, const char*)
{
    return comm_stream_from_ops(&kStuckOps, nullptr);
}

// Bounded to 5 seconds so a session that never reads cannot hang the test; a timeout is not
// reported here, and the expectations that follow fail instead.
void waitEntered(StuckRead& stuck)
{
    std::unique_lock guard(stuck.lock);
    stuck.wake.wait_for(guard, std::chrono::seconds(5), [&] { return stuck.entered; });
}

} // namespace

TEST_F(ServerFaults, StartWhoseWatcherCannotStartIsRefused)
{
    wztlSetThreadStarter(refuseThread);
    EXPECT_EQ(start(), 2);
    EXPECT_EQ(wZTL_Server_Status(), 4);
    EXPECT_NE(log().find("Exception wztlServer CreateThread fail: thread: Resource temporarily unavailable"),
              std::string::npos)
        << log();
    wztlSetThreadStarter({});
    EXPECT_EQ(start(), 1) << "a later start gets its watcher";
    EXPECT_EQ(wZTL_Server_Status(), 5);
}

TEST_F(ServerFaults, SessionWhoseThreadCannotStartSays12WithoutThread)
{
    ASSERT_EQ(start(), 1);
    // The starter is refused only after the server is up, so only the session's own thread fails
    // to start.
    wztlSetThreadStarter(refuseThread);
    wztlSession_t* s = wZTL_Session_Start("udp:127.0.0.1:0", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wZTL_Session_Status(s), 12);
    // A record is still returned, but with state 0 and handle 0 no thread stands behind it, and
    // stopping it still returns 1.
    EXPECT_EQ(s->sessionState, 0);
    EXPECT_EQ(s->sessionHandle, 0u);
    EXPECT_NE(log().find("Exception wztlSessionCreate CreateThread: thread:"), std::string::npos);
    EXPECT_EQ(wZTL_Session_Stop(s), 1);
}

TEST_F(ServerFaults, StopOfAThreadThatDoesNotEndIsNotDoneAndKeepsTheRecord)
{
    StuckRead stuck;
    g_stuck = &stuck;
    wztlSetStreamOpener(openStuck);
    wztlSetStopGrace(100);
    ASSERT_EQ(start(), 1);
    wztlSession_t* s = wZTL_Session_Start("udp:127.0.0.1:0", 0);
    ASSERT_NE(s, nullptr);
    // Stopping before the thread is inside the read would not meet a thread that refuses to end.
    waitEntered(stuck);
    EXPECT_EQ(wZTL_Session_Stop(s), WZTL_STOP_NOT_DONE);
    EXPECT_NE(log().find("wZTL_Session_Stop session thread of udp:127.0.0.1:0 did not end"),
              std::string::npos);
    EXPECT_EQ(s->sessionState, 3) << "the record is still there, and still running";
    {
        std::lock_guard guard(stuck.lock);
        stuck.released = true;
    }
    stuck.wake.notify_all();
    // Once released, the read returns -1 and the thread ends; state 4 is awaited and the status at
    // that moment must be 13.
    EXPECT_EQ(waitStatus(
                  s, [&](int) { return s->sessionState == 4; }, 5000),
              13);
    EXPECT_EQ(wZTL_Session_Stop(s), 1) << "stopped once the thread has ended";
    // stuck is local to this test, so the pointer must not outlive it.
    g_stuck = nullptr;
}

TEST_F(ServerFaults, ThreadThatFailsUnexpectedlyEndsWith12)
{
    StuckRead stuck;
    // The read throws on its first call, so the session thread fails with no stop requested.
    stuck.throwInstead = true;
    g_stuck = &stuck;
    wztlSetStreamOpener(openStuck);
    ASSERT_EQ(start(), 1);
    wztlSession_t* s = wZTL_Session_Start("udp:127.0.0.1:0", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(waitStatus(
                  s, [&](int st) { return st == 12; }, 5000),
              12);
    EXPECT_EQ(waitStatus(
                  s, [&](int) { return s->sessionState == 4; }, 5000),
              12);
    EXPECT_EQ(s->comHandle, 0u) << "its stream was closed";
    EXPECT_NE(log().find("Exception wztlSessionNetwork: transport gave way"), std::string::npos);
    EXPECT_EQ(wZTL_Session_Stop(s), 1);
    g_stuck = nullptr;
}
