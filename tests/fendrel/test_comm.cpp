// Comm streams on real pseudo-terminals and loopback sockets, and the server's folder handling.
#include "FendrelTestSupport.h"
#include "comm.h"
#include "server.h"
#include "udpt.h"
#include "zlog.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace fendreltest;

namespace {

// Each test gets a scratch device root in which dev/ttyACM11 is a symlink to a fresh
// pseudo-terminal's slave side. The library log goes to winztl.log there. TearDown closes whatever
// stream a test stored in stream and removes the variable.
class SerialStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // COM12 is ttyACM11 under the device root; here it leads to the pseudo-terminal.
        std::filesystem::create_directories(dir.file("dev"));
        std::filesystem::create_symlink(pty.slavePath, dir.file("dev/ttyACM11"));
        // The last argument 1 overwrites any value an earlier test left.
        setenv("PODESKA_DEVICE_ROOT", dir.path().c_str(), 1);
        log_set_file(dir.file("winztl.log").c_str());
    }
    void TearDown() override
    {
        comm_stream_close(stream);
        unsetenv("PODESKA_DEVICE_ROOT");
    }
    ScratchDir dir;
    Pty pty;
    commStream_t* stream = nullptr;
};

// Milliseconds elapsed on the steady clock since t0.
double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Parses a dotted IPv4 literal into network byte order. The callers pass only literal addresses.
in_addr ipv4(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a;
}

// Formats an address back to dotted text so it can be compared as a string.
std::string addressText(in_addr a)
{
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Reports the address and port a socket is bound to; this is how tests learn the port the system
// chose when port 0 was bound.
sockaddr_in localOf(int socket)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length);
    return local;
}

// A UDP socket bound to address on a free port, kept open for the test.
class LoopbackClient
{
public:
    // Port 0 lets the system pick a free port. A failed bind is kept in bound rather than thrown,
    // so the test can assert it. The 2 s SO_RCVTIMEO bounds every blocking receive.
    explicit LoopbackClient(const char* address) : fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr = ipv4(address);
        bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        const timeval limit{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~LoopbackClient() { close(fd); }
    // True only when the whole string went out as one datagram.
    bool sendTo(const sockaddr_in& to, const std::string& bytes) const
    {
        return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(bytes.size());
    }
    // What the next datagram holds; "" when none comes (at once with MSG_DONTWAIT, else within 2 s).
    std::string receive(int flags = 0) const
    {
        // The test payloads are a few bytes, so 64 is enough; recv would cut a longer datagram to
        // 64 bytes.
        char buffer[64];
        const ssize_t n = recv(fd, buffer, sizeof buffer, flags);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
    const int fd;
    bool bound = false;
};

// Binds as the system does, except that binding 127.0.0.2 fails with g_refusedErrno: with
// EADDRNOTAVAIL, 127.0.0.2 stands for a peer on another host while every datagram stays on loopback.
int g_refusedErrno = 0;
int bindRefusing127_0_0_2(int socket, const sockaddr_in* local)
{
    if (local->sin_addr.s_addr == ipv4("127.0.0.2").s_addr) {
        errno = g_refusedErrno;
        return -1;
    }
    return bind(socket, reinterpret_cast<const sockaddr*>(local), sizeof *local);
}

// Installs the refusing bind only for a nonzero errno, and restores the default (null) in both the
// zero case and the destructor, so sockets made outside its scope bind normally.
struct BindSeam
{
    explicit BindSeam(int refusedErrno)
    {
        g_refusedErrno = refusedErrno;
        udpt_set_bind(refusedErrno ? bindRefusing127_0_0_2 : nullptr);
    }
    ~BindSeam() { udpt_set_bind(nullptr); }
};

} // namespace

// 9600, 115200 and 57600 open, even with the odd framing "X". 14400 is refused and logged as
// "Unsupported Baud Rate". A name without a rate is refused, as is COM13, which has no link under
// the device root. Every open port is in raw mode, with ICANON and ECHO cleared.
TEST_F(SerialStream, OpensByComNameAtSupportedBaudRates)
{
    // A pseudo-terminal always reports 8 data bits without parity, so 7E1 shows only as a port that
    // opens; the bytes stay raw in every case.
    const struct
    {
        const char* endpoint;
        bool opens;
    } cases[] = {
        {"COM12:9600:N81", true},   {"COM12:115200:E71", true}, {"COM12:57600:X", true},
        {"COM12:14400:N81", false}, {"COM12", false},           {"COM13:9600:N81", false},
    };
    for (const auto& c : cases) {
        commStream_t* s = comm_stream_open(ENDPOINT_SERIAL, c.endpoint, "rb");
        EXPECT_EQ(s != nullptr, c.opens) << c.endpoint;
        if (!s)
            continue;
        termios tio{};
        ASSERT_EQ(tcgetattr(s->handle, &tio), 0);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u) << c.endpoint;
        comm_stream_close(s);
    }
    EXPECT_NE(dir.read("winztl.log").find("Unsupported Baud Rate"), std::string::npos);
}

// With timeout 0 the read blocks until all requested bytes arrive, gathering the two writes made
// 50 ms apart. With 200 ms and no input it returns 0 after at least 190 ms, allowing 10 ms of
// timer slack, and logs the time-out. With one byte waiting it returns that single byte.
TEST_F(SerialStream, ReadWaitsForEveryByteOrForItsTimeout)
{
    stream = comm_stream_open(ENDPOINT_SERIAL, "COM12:9600:N81", "rb");
    ASSERT_NE(stream, nullptr);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(write(pty.master, "a", 1), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(write(pty.master, "b", 1), 1);
    });
    char buffer[4] = {};
    EXPECT_EQ(comm_stream_read(stream, buffer, 2, 0), 2) << "timeout 0 waits for both bytes";
    EXPECT_EQ(std::string(buffer, 2), "ab");
    writer.join();

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(comm_stream_read(stream, buffer, 2, 200), 0);
    EXPECT_GE(msSince(t0), 190);
    EXPECT_NE(dir.read("winztl.log").find("ReadFile Timeout"), std::string::npos);

    ASSERT_EQ(write(pty.master, "c", 1), 1);
    EXPECT_EQ(comm_stream_read(stream, buffer, 2, 100), 1) << "what arrived before the time-out";
}

// A raw observer on the slave side polls FIONREAD, up to 200 times at 5 ms intervals, until all 3
// bytes are queued, so they are sure to wait before the open. The stream must then discard them:
// the 100 ms read gets nothing, while bytes written after the open arrive.
TEST_F(SerialStream, BytesThatWaitedBeforeTheOpenAreDropped)
{
    // Left-overs of the program's own traffic would otherwise be read as the start of a packet.
    const int observer = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(observer, 0);
    termios raw{};
    tcgetattr(observer, &raw);
    cfmakeraw(&raw);
    tcsetattr(observer, TCSANOW, &raw);
    ASSERT_EQ(write(pty.master, "OK\r", 3), 3);
    int queued = 0;
    for (int i = 0; i < 200 && queued < 3; ++i) {
        ioctl(observer, FIONREAD, &queued);
        if (queued < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(queued, 3);
    stream = comm_stream_open(ENDPOINT_SERIAL, "COM12:9600:N81", "rb");
    ASSERT_NE(stream, nullptr);
    char buffer[4];
    EXPECT_EQ(comm_stream_read(stream, buffer, 3, 100), 0);
    ASSERT_EQ(write(pty.master, "new", 3), 3);
    EXPECT_EQ(comm_stream_read(stream, buffer, 3, 2000), 3);
    EXPECT_EQ(std::string(buffer, 3), "new");
    close(observer);
}

// A cancel from another thread makes a read blocked with timeout 0 return -1.
TEST_F(SerialStream, CancelEndsABlockedRead)
{
    stream = comm_stream_open(ENDPOINT_SERIAL, "COM12:9600:N81", "rb");
    ASSERT_NE(stream, nullptr);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        comm_stream_cancel(stream);
    });
    char buffer[2];
    EXPECT_EQ(comm_stream_read(stream, buffer, 2, 0), -1);
    canceller.join();
}

// The stream binds an ephemeral port, found through getsockname. A 100 ms read with no traffic
// returns 0. After a datagram arrives, the write goes back to the address that datagram came from.
TEST(UdpStream, TimeoutsAndRepliesToTheLastSender)
{
    commStream_t* s = comm_stream_open(ENDPOINT_UDP, "127.0.0.1:0", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(comm_stream_is_datagram(s));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(s->socket, reinterpret_cast<sockaddr*>(&local), &length);
    char buffer[64];
    EXPECT_EQ(comm_stream_read(s, buffer, sizeof buffer, 100), 0);

    const int client = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = local.sin_port;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(client, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_EQ(comm_stream_read(s, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(comm_stream_write(s, "back", 4), 4);
    timeval tv{1, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(recv(client, buffer, sizeof buffer, 0), 4) << "the reply goes to the datagram's sender";
    close(client);
    comm_stream_close(s);
}

TEST(UdpStream, BindsTheNamedAddressAndRefusesOneThatDoesNotParse)
{
    const struct
    {
        const char* endpoint;
        const char* bound; // null: no stream
    } cases[] = {
        {"127.0.0.1:0", "127.0.0.1"},
        {"127.0.0.2:0", "127.0.0.2"},
        {"localhost:0", nullptr},
        {"0.0.0.0:0", nullptr},
        {"127.0.0.1", nullptr},
        {"127.0.0.1:-1", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        commStream_t* s = comm_stream_open(ENDPOINT_UDP, c.endpoint, "rb");
        EXPECT_EQ(s != nullptr, c.bound != nullptr) << c.endpoint;
        if (!s)
            continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ASSERT_EQ(getsockname(s->socket, reinterpret_cast<sockaddr*>(&local), &length), 0);
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, c.bound) << c.endpoint;
        comm_stream_close(s);
    }
}

TEST(UdpStream, ListensWhereThePeerIsReachedAndTakesDatagramsOnlyFromIt)
{
    const struct
    {
        const char* peer;
        int bindErrno;     // what binding the peer's address gives; 0: the system's own answer
        const char* bound; // null: no stream
    } cases[] = {
        {"127.0.0.1", 0, "127.0.0.1"},
        {"127.0.0.2", 0, "127.0.0.2"},
        // Not an address of this host: the one the route to the peer starts from.
        {"127.0.0.2", EADDRNOTAVAIL, "127.0.0.1"},
        // Any other failure is not taken for a peer elsewhere.
        {"127.0.0.2", EACCES, nullptr},
    };
    ScratchDir dir;
    log_set_file(dir.file("winztl.log").c_str());
    const std::string dropLine = "comm_stream_read datagram from 127.0.0.3:";
    for (const auto& c : cases) {
        const std::string what = std::string(c.peer) + " errno " + std::to_string(c.bindErrno);
        commStream_t* s = nullptr;
        {
            const BindSeam seam(c.bindErrno);
            s = comm_stream_open(ENDPOINT_UDP, (std::string(c.peer) + ":0").c_str(), "rb");
        }
        EXPECT_EQ(s != nullptr, c.bound != nullptr) << what;
        if (!s)
            continue;
        const sockaddr_in local = localOf(s->socket);
        EXPECT_EQ(addressText(local.sin_addr), c.bound) << what;

        const LoopbackClient peer(c.peer);
        const LoopbackClient stranger("127.0.0.3");
        ASSERT_TRUE(peer.bound && stranger.bound) << what;
        // The log file is shared by all cases, so drop lines are counted as a difference from this
        // starting count.
        const int linesBefore = countOf(dir.read("winztl.log"), dropLine);
        char buffer[64];
        for (const std::string request : {"first", "second"}) {
            ASSERT_TRUE(stranger.sendTo(local, "stranger"));
            ASSERT_TRUE(stranger.sendTo(local, "stranger"));
            ASSERT_TRUE(peer.sendTo(local, request));
            ASSERT_EQ(comm_stream_read(s, buffer, sizeof buffer, 2000), static_cast<int>(request.size()))
                << what << ", " << request;
            EXPECT_EQ(std::string(buffer, request.size()), request) << what;
            ASSERT_EQ(comm_stream_write(s, "back", 4), 4);
            EXPECT_EQ(peer.receive(), "back") << what << ", " << request;
            EXPECT_EQ(stranger.receive(MSG_DONTWAIT), "") << what << ", " << request;
        }
        EXPECT_EQ(countOf(dir.read("winztl.log"), dropLine) - linesBefore, 1)
            << what << ": the first dropped datagram is logged, the others are not";
        comm_stream_close(s);
    }
}

TEST(UdpStream, DroppedDatagramsDoNotRestartTheReadTimeout)
{
    commStream_t* s = comm_stream_open(ENDPOINT_UDP, "127.0.0.1:0", "rb");
    ASSERT_NE(s, nullptr);
    const sockaddr_in local = localOf(s->socket);
    const LoopbackClient stranger("127.0.0.3");
    ASSERT_TRUE(stranger.bound);
    std::atomic<bool> done{false};
    // A datagram every 10 ms, for 4 s at most: a read that started its time-out afresh for each one
    // would last until the stranger gives up.
    std::thread sender([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!done && std::chrono::steady_clock::now() < end) {
            stranger.sendTo(local, "stranger");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    char buffer[64];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(comm_stream_read(s, buffer, sizeof buffer, 200), 0);
    const double elapsed = msSince(t0);
    done = true;
    sender.join();
    // The read must last its full 200 ms (allowing 10 ms slack) but end well before the sender's 4
    // s run.
    EXPECT_GE(elapsed, 190);
    EXPECT_LT(elapsed, 2000);
    comm_stream_close(s);
}

// This runs with both timeout 0, which blocks indefinitely, and 5000 ms. A cancel after 50 ms must
// end the read well under 2 s, and a read after the cancel also returns -1, so the cancel stays in
// effect.
TEST(UdpStream, CancelEndsABlockedReadAndEveryLaterOne)
{
    for (const int timeoutMs : {0, 5000}) {
        commStream_t* s = comm_stream_open(ENDPOINT_UDP, "127.0.0.1:0", "rb");
        ASSERT_NE(s, nullptr);
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            comm_stream_cancel(s);
        });
        char buffer[64];
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(comm_stream_read(s, buffer, sizeof buffer, timeoutMs), -1) << timeoutMs;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << timeoutMs;
        canceller.join();
        EXPECT_EQ(comm_stream_read(s, buffer, sizeof buffer, timeoutMs), -1) << "a later read, " << timeoutMs;
        comm_stream_close(s);
    }
}

// A missing trailing slash is added, and one already given is not doubled. A second start while
// running returns 3 and keeps the first folder. A folder that does not exist, here a 135-character
// path under /tmp, gives 2.
TEST(ServerFolder, ImageRootGetsOneSlashAndASecondStartKeepsIt)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    ASSERT_EQ(wZTL_Server_Control(1, dir.file("a").c_str(), dir.file("w.log").c_str()), 1);
    EXPECT_EQ(wztlServerImageRoot(), dir.file("a") + "/");
    EXPECT_EQ(wZTL_Server_Control(1, dir.file("b").c_str(), dir.file("w.log").c_str()), 3);
    EXPECT_EQ(wztlServerImageRoot(), dir.file("a") + "/");
    wZTL_Server_Control(2, nullptr, nullptr);
    ASSERT_EQ(wZTL_Server_Control(1, (dir.file("b") + "/").c_str(), dir.file("w.log").c_str()), 1);
    EXPECT_EQ(wztlServerImageRoot(), dir.file("b") + "/");
    wZTL_Server_Control(2, nullptr, nullptr);
    const std::string deep = "/tmp/" + std::string(130, 'x');
    EXPECT_EQ(wZTL_Server_Control(1, deep.c_str(), dir.file("w.log").c_str()), 2) << "missing folder";
}
