// Transfers over UDP on the loopback to real TFTP clients: curl, tftp-hpa and atftp.
#include "FendrelTestSupport.h"
#include "LoopbackUdpPort.h"
#include "fendrel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <sys/socket.h>

using namespace fendreltest;

namespace {

class UdpTransfer : public ::testing::Test
{
protected:
    // The server serves the images folder; the session listens on a free loopback port and must
    // reach status 13 within 2000 before any test runs.
    void SetUp() override
    {
        std::filesystem::create_directory(dir.file("images"));
        ASSERT_EQ(wZTL_Server_Control(1, dir.file("images").c_str(), dir.file("winztl.log").c_str()), 1);
        port = freeLoopbackUdpPort();
        session = wZTL_Session_Start(("udp:127.0.0.1:" + std::to_string(port)).c_str(), 2);
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(waitStatus(session, [](int s) { return s == 13; }, 2000), 13);
    }
    void TearDown() override
    {
        // Every test must leave the session stoppable with 1, whatever its transfers did.
        EXPECT_EQ(wZTL_Session_Stop(session), 1);
        wZTL_Server_Control(2, nullptr, nullptr);
    }
    // Client output is discarded, and the raw std::system status is returned, so only a clean exit
    // gives 0.
    int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

    ScratchDir dir;
    int port = 0;
    wztlSession_t* session = nullptr;
};

} // namespace

TEST_F(UdpTransfer, RealClientsFetchTheImageByteIdentical)
{
    const struct
    {
        const char* client;
        std::size_t size;
    } cases[] = {
        {"curl", 70000},     // asks tsize 0, blksize 512: served by size
        {"curl", 1024},      // an exact multiple: an empty block follows the last full one
        {"tftp-hpa", 70000}, // asks no option: served to the end of the file
        {"tftp-hpa", 1024},  // an exact multiple ends with an empty block
        {"atftp", 70000},
        {"atftp", 0},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.client) + " " + std::to_string(c.size);
        const std::string name = "fw" + std::to_string(c.size) + ".qbm";
        const auto bytes = dir.writePattern("images/" + name, c.size);
        // The client name is part of the output file name, so each case writes and checks its own
        // file.
        const std::string out = dir.file("out-" + std::string(c.client) + "-" + name);
        const std::string where = "127.0.0.1 " + std::to_string(port);
        std::string command;
        if (std::string(c.client) == "curl")
            command = "curl -sS --max-time 20 -o " + out + " tftp://127.0.0.1:" + std::to_string(port) + "/" + name;
        else if (std::string(c.client) == "tftp-hpa")
            command = "timeout 20 tftp -m binary " + where + " -c get " + name + " " + out;
        else
            command = "timeout 20 atftp -g -r " + name + " -l " + out + " " + where;
        EXPECT_EQ(run(command), 0) << what;
        const std::string got = dir.read("out-" + std::string(c.client) + "-" + name);
        EXPECT_EQ(got, std::string(bytes.begin(), bytes.end())) << what;
        // After each download the session reports 17, with progress and image size both equal to
        // the file size, 0 included.
        EXPECT_EQ(waitStatus(session, [](int s) { return s == 17; }, 2000), 17) << what;
        EXPECT_EQ(session->progress, c.size) << what;
        EXPECT_EQ(session->imagesize, c.size) << what;
    }
}

// The client must fail on a name that does not exist, and the session stays at 13 rather than
// counting it as a transfer.
TEST_F(UdpTransfer, MissingFileGivesErrorToTheClient)
{
    EXPECT_NE(run("curl -sS --max-time 10 -o " + dir.file("x") + " tftp://127.0.0.1:" + std::to_string(port) + "/nope"),
              0);
    EXPECT_EQ(wZTL_Session_Status(session), 13);
}

TEST_F(UdpTransfer, DatagramsFromAnotherHostAreIgnored)
{
    dir.writePattern("images/fw.qbm", 100);
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.2", &from.sin_addr);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // A TFTP read request (opcode 1) for fw.qbm in octet mode asking tsize; "\0" "0" stays two
    // literals so the NUL is not read as the octal escape "\00", and sizeof counts the final NUL.
    const char request[] = "\0\1fw.qbm\0octet\0tsize\0" "0";
    sendto(sock, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // A 300 ms receive timeout makes recv return a negative value when nothing answers.
    timeval tv {0, 300000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char reply[600];
    EXPECT_LT(recv(sock, reply, sizeof reply, 0), 0) << "no answer to 127.0.0.2";
    close(sock);
    EXPECT_EQ(wZTL_Session_Status(session), 13);
}
