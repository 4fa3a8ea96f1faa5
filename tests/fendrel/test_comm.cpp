// Comm streams on real pseudo-terminals and loopback sockets, and the server's folder handling.
#include "FendrelTestSupport.h"
#include "comm.h"
#include "server.h"
#include "zlog.h"

#include <arpa/inet.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace fendreltest;

namespace {

class SerialStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // COM12 is ttyACM11 under the device root; here it leads to the pseudo-terminal.
        std::filesystem::create_directories(dir.file("dev"));
        std::filesystem::create_symlink(pty.slavePath, dir.file("dev/ttyACM11"));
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

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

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
