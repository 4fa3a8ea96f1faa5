// The library's exported surface, used through libfendrel.so exactly as the program uses it.
#include "FendrelTestSupport.h"
#include "fendrel.h"

#include <cstddef>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace fendreltest;

// The record's size and these four field offsets are fixed at compile time, so any change to the
// layout of wztlSession_t fails the build instead of shifting fields that callers read directly,
// as the tests below do with sessionStatus, imagesize, progress and imagename.
static_assert(sizeof(wztlSession_t) == 168);
static_assert(offsetof(wztlSession_t, sessionStatus) == 12 && offsetof(wztlSession_t, imagesize) == 20 &&
              offsetof(wztlSession_t, progress) == 24 && offsetof(wztlSession_t, imagename) == 104);

namespace {

// Each test gets its own scratch folder. TearDown always sends stop code 2, so a server left
// running cannot leak into the next test; on a stopped server that call only returns 3, as
// ServerControlCodes shows.
class Abi : public ::testing::Test
{
protected:
    void TearDown() override { wZTL_Server_Control(2, nullptr, nullptr); }
    // Control code 1 starts the server with the scratch folder as image folder and winztl.log
    // inside it as the log path.
    int start() { return wZTL_Server_Control(1, dir.path().c_str(), dir.file("winztl.log").c_str()); }
    ScratchDir dir;
};

// Seconds elapsed on the steady clock since t0, used to time how long a stop takes.
double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// As these calls show, status 4 means stopped and 5 running. Control returns 1 when it acts and 3
// when there is nothing to do: a stop while stopped, a second start, or an unrecognised code such
// as 7.
TEST_F(Abi, ServerControlCodes)
{
    EXPECT_EQ(wZTL_Server_Status(), 4);
    EXPECT_EQ(wZTL_Server_Control(2, nullptr, nullptr), 3) << "stop while stopped";
    EXPECT_EQ(wZTL_Server_Control(7, dir.path().c_str(), "x.log"), 3);
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(wZTL_Server_Status(), 5);
    EXPECT_EQ(start(), 3) << "second start";
    EXPECT_EQ(wZTL_Server_Control(2, nullptr, nullptr), 1);
    EXPECT_EQ(wZTL_Server_Status(), 4);
    EXPECT_EQ(start(), 1) << "start again after a stop";
    // The watcher hears each change, a stop followed at once by a start included.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The log must hold a start line, then a stop line after it, then a second start after that
    // stop. A missing first start is npos and so never compares below stopAt; a missing stop makes
    // stopAt npos, which is why it is checked explicitly.
    const auto heardAll = [](const std::string& log) {
        const auto stopAt = log.find("server thread stop");
        return log.find("server thread start") < stopAt && stopAt != std::string::npos &&
               log.find("server thread start", stopAt) != std::string::npos;
    };
    std::string log;
    // The log is polled every 5 ms until the pattern appears or 10 s pass, so lines that land a
    // little after the calls return are still seen.
    while (!heardAll(log = dir.read("winztl.log")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(heardAll(log)) << log;
    // Exactly one stop line, because TearDown's stop happens after this read.
    EXPECT_EQ(countOf(log, "server thread stop"), 1) << log;
}

// Each bad image folder or log path makes start return 2 and leaves the status at 4 (stopped).
TEST_F(Abi, RefusedStartsLeaveTheServerStopped)
{
    const std::string d = dir.path();
    const std::string missing = d + "/missing";
    // The table holds log paths as std::string, so this marker stands for passing nullptr as the
    // log path.
    const std::string noLog = "<null>";
    const struct
    {
        const char* what;
        const char* imageDir;
        std::string logPath;
    } cases[] = {
        {"no image folder", nullptr, d + "/a.log"},
        {"no log path", d.c_str(), noLog},
        {"missing image folder", missing.c_str(), d + "/a.log"},
        {"empty log path", d.c_str(), ""},
        {"log path ending in a backslash", d.c_str(), d + "/logs\\"},
        {"log path ending in a slash", d.c_str(), d + "/logs/"},
        {"log in a missing folder", d.c_str(), missing + "/a.log"},
    };
    for (const auto& c : cases) {
        const char* log = c.logPath == noLog ? nullptr : c.logPath.c_str();
        // The server stays stopped after each refusal, so every case in the table is tried from
        // the same stopped state.
        EXPECT_EQ(wZTL_Server_Control(1, c.imageDir, log), 2) << c.what;
        EXPECT_EQ(wZTL_Server_Status(), 4) << c.what;
    }
}

// A session start returns nullptr unless the server is running, both before the first start and
// after a stop.
TEST_F(Abi, SessionStartNeedsAStartedServer)
{
    EXPECT_EQ(wZTL_Session_Start("com:COM5:9600:N81", 0), nullptr);
    ASSERT_EQ(start(), 1);
    wZTL_Server_Control(2, nullptr, nullptr);
    EXPECT_EQ(wZTL_Session_Start("udp:127.0.0.1:6969", 0), nullptr) << "after a stop";
}

// A null session handle gives 11 from both Status and Stop.
TEST_F(Abi, NullHandles)
{
    EXPECT_EQ(wZTL_Session_Status(nullptr), 11);
    EXPECT_EQ(wZTL_Session_Stop(nullptr), 11);
}

TEST_F(Abi, UnusableSerialEndpointsGiveStatus10WithoutThread)
{
    // Device lookups are pointed at the empty scratch folder, so COM99 names no device, and "com:"
    // names no port at all. Both still return a record with status 10, state 0 and no thread
    // handle.
    setenv("PODESKA_DEVICE_ROOT", dir.path().c_str(), 1);
    ASSERT_EQ(start(), 1);
    for (const char* endpoint : {"com:COM99:9600:N81", "com:"}) {
        wztlSession_t* s = wZTL_Session_Start(endpoint, 0);
        ASSERT_NE(s, nullptr) << endpoint;
        EXPECT_EQ(s->sessionStatus, 10) << endpoint;
        EXPECT_EQ(s->sessionState, 0) << endpoint;
        EXPECT_EQ(s->sessionHandle, 0u) << endpoint;
        EXPECT_EQ(wZTL_Session_Status(s), 10) << endpoint;
        // Only the COM99 stop is timed; it must take about 2 s (within 0.3 s).
        if (std::string(endpoint) == "com:COM99:9600:N81") {
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(wZTL_Session_Stop(s), 1);
            EXPECT_NEAR(secondsSince(t0), 2.0, 0.3) << "two waits of a second for a thread that never ran";
        } else {
            EXPECT_EQ(wZTL_Session_Stop(s), 1) << endpoint;
        }
    }
    // The variable is set for the whole process, so it is cleared again for later tests.
    unsetenv("PODESKA_DEVICE_ROOT");
}

TEST_F(Abi, EndpointsAreCheckedAtStart)
{
    Pty pty;
    ASSERT_EQ(start(), 1);
    // 63 characters fit the record's endpoint_name; one more would be cut into another endpoint.
    const std::string udp63 = "udp:127.0.0.1:0:" + std::string(63 - 16, 'x');
    // Expected status right after the start, and whether a thread is started. Refused endpoints
    // give status 10 with state 0 and no handle. These include a host name, the short form 127.1,
    // an empty or wildcard address, a missing, non-numeric or out-of-range port, a serial port
    // without rate or framing, and the unsupported rate 14400. An unrecognised prefix gives 0 with
    // state 3 and no thread.
    const struct
    {
        std::string endpoint;
        int status; // right after the start
        bool thread;
    } cases[] = {
        {udp63, 13, true},
        {udp63 + "x", 10, false},
        {"udp:localhost:6969", 10, false},
        {"udp:127.1:6969", 10, false},
        {"udp::6969", 10, false},
        {"udp:0.0.0.0:6969", 10, false},
        {"udp:127.0.0.1", 10, false},
        {"udp:127.0.0.1:69x", 10, false},
        {"udp:127.0.0.1:70000", 10, false},
        {"com:" + pty.slavePath, 10, false},
        {"com:" + pty.slavePath + ":14400:N81", 10, false},
        // Only the prefix makes a serial port.
        {"xcom:" + pty.slavePath + ":9600:N81", 0, false},
        {"file:com:" + pty.slavePath + ":9600:N81", 0, false},
    };
    std::vector<wztlSession_t*> sessions;
    for (const auto& c : cases) {
        wztlSession_t* s = wZTL_Session_Start(c.endpoint.c_str(), 0);
        ASSERT_NE(s, nullptr) << c.endpoint;
        sessions.push_back(s);
        // Only the threaded case can change status, so it is waited on for up to 2000 ms until it
        // leaves 0. The others are read once.
        const int status = c.thread ? waitStatus(
                                          s, [](int st) { return st != 0; }, 2000)
                                    : wZTL_Session_Status(s);
        EXPECT_EQ(status, c.status) << c.endpoint;
        EXPECT_EQ(s->sessionHandle != 0, c.thread) << c.endpoint;
        EXPECT_EQ(s->sessionState, c.status == 10 ? 0 : 3) << c.endpoint;
    }
    // A stop waits up to 2 s for a thread that never ran: all at once.
    std::vector<std::thread> stops;
    for (wztlSession_t* s : sessions)
        stops.emplace_back([s] { EXPECT_EQ(wZTL_Session_Stop(s), 1); });
    for (auto& t : stops)
        t.join();
    // The 64-character endpoint leaves this refusal line in the log.
    EXPECT_NE(dir.read("winztl.log").find("endpoint of 64 characters refused, at most 63"),
              std::string::npos);
}

// Mode 1 simulates a transfer. Progress starts at 1024 and each Status call adds 1024, so call 47
// reaches 47 × 1024 = 48128, the image size, and still reports 16. Call 48 reports 17, and later
// calls stay at 17.
TEST_F(Abi, SimulationReports16Then17)
{
    ASSERT_EQ(start(), 1);
    wztlSession_t* s = wZTL_Session_Start("udp:127.0.0.1:1", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sessionState, 13);
    EXPECT_EQ(s->sessionStatus, 0);
    EXPECT_EQ(wZTL_Session_Status(s), 16);
    EXPECT_STREQ(s->imagename, "newimage.qbm");
    EXPECT_EQ(s->imagesize, 48128u);
    EXPECT_EQ(s->progress, 1024u);
    for (int call = 2; call <= 47; ++call)
        ASSERT_EQ(wZTL_Session_Status(s), 16) << "call " << call;
    EXPECT_EQ(s->progress, 48128u);
    EXPECT_EQ(wZTL_Session_Status(s), 17) << "48th call";
    EXPECT_EQ(wZTL_Session_Status(s), 17);
    EXPECT_EQ(wZTL_Session_Stop(s), 1);
}

// The "file:" prefix names no transport: status stays 0, no thread is started, and the endpoint
// text is still copied into endpoint_name.
TEST_F(Abi, EndpointWithoutTransportStaysAt0)
{
    ASSERT_EQ(start(), 1);
    wztlSession_t* s = wZTL_Session_Start("file:x", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(wZTL_Session_Status(s), 0);
    EXPECT_EQ(s->sessionHandle, 0u) << "no thread";
    EXPECT_STREQ(s->endpoint_name, "file:x");
    EXPECT_EQ(wZTL_Session_Stop(s), 1);
}

// On a pseudo-terminal the port opens. Status 13 with state 3 and a nonzero comHandle shows the
// session thread holds the port, and Stop must still return within 3 s.
TEST_F(Abi, StopEndsASessionBlockedInItsFirstRead)
{
    Pty pty;
    ASSERT_EQ(start(), 1);
    wztlSession_t* s = wZTL_Session_Start(("com:" + pty.slavePath + ":9600:N81").c_str(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(waitStatus(
                  s, [](int st) { return st == 13; }, 2000),
              13);
    EXPECT_EQ(s->sessionState, 3);
    EXPECT_NE(s->comHandle, 0u);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(wZTL_Session_Stop(s), 1);
    EXPECT_LT(secondsSince(t0), 3.0);
}

// The built library is loaded with RTLD_LOCAL. Every listed export must resolve, including the
// CFendrel constructor and copy assignment under their Itanium-mangled names, while the internal
// helpers must not be visible.
TEST(AbiExports, ExactlyTheListedSymbolsAreVisible)
{
    void* lib = dlopen(FENDREL_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"wZTL_Server_Control", "wZTL_Server_Status", "wZTL_Session_Start", "wZTL_Session_Status",
          "wZTL_Session_Stop", "fnFendrel", "nFendrel", "DllRegisterServer", "DllUnRegisterServer",
          "_ZN8CFendrelC1Ev", "_ZN8CFendrelaSERKS_"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    for (const char* name :
         {"tftpGetRequest", "comm_stream_open", "udpt_read_datagram", "log_write", "z_create_sep"})
        EXPECT_EQ(dlsym(lib, name), nullptr) << name << " must stay inside";
    dlclose(lib);
}

TEST(AbiExports, DevelopmentStub)
{
    // The stub exports return the fixed values 42 and 0, and CFendrel can be constructed and
    // copy-assigned.
    EXPECT_EQ(fnFendrel(), 42);
    EXPECT_EQ(nFendrel, 0);
    EXPECT_EQ(DllRegisterServer(), 0);
    EXPECT_EQ(DllUnRegisterServer(), 0);
    CFendrel a, b;
    a = b;
}
