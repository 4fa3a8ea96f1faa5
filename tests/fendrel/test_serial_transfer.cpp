// Transfers over a real pseudo-terminal between a library session and the simulated boot loader.
#include "BootClient.h"
#include "FendrelTestSupport.h"
#include "fendrel.h"
#include "tftp.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace fendreltest;

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Each test gets a scratch folder and a pseudo-terminal. The library session opens the slave side
// as its serial port, and the simulated boot client drives the master side through link.
class SerialTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(images());
        // The server must be running before startSession can open a session on the images folder.
        ASSERT_EQ(wZTL_Server_Control(1, images().c_str(), dir.file("winztl.log").c_str()), 1);
    }
    void TearDown() override
    {
        // Null when the test has already stopped the session itself, as Shapes does after each
        // case, so it is never stopped twice.
        if (session)
            wZTL_Session_Stop(session);
        wZTL_Server_Control(2, nullptr, nullptr);
        // Some tests shorten the reply timeout, and the setting outlasts the test; restoring it
        // keeps later tests on the default.
        tftpSetReplyTimeout(TFTP_REPLY_TIMEOUT_MS);
    }
    std::string images() const { return dir.file("images"); }
    std::vector<uint8_t> image(const std::string& name, std::size_t size)
    {
        return dir.writePattern("images/" + name, size);
    }
    // Option 2 keeps the session serving after a completed transfer. Status 13 is where the
    // session waits for a request, and fetches are only sent once it is reached.
    void startSession(int options = 0)
    {
        session = wZTL_Session_Start(("com:" + pty.slavePath + ":9600:N81").c_str(), options);
        ASSERT_NE(session, nullptr);
        ASSERT_EQ(waitStatus(
                      session, [](int s) { return s == 13; }, 2000),
                  13);
    }
    // By default it asks for the size with tsize 0, injects no faults and sends the closing
    // message, so the session can finish after one transfer.
    bootsim::FetchResult fetch(const std::string& file, const Options& options = {{"tsize", "0"}},
                               bootsim::Faults faults = {}, bool closing = true)
    {
        bootsim::FetchOptions fo;
        fo.file = file;
        fo.options = options;
        fo.faults = faults;
        fo.sendClosing = closing;
        fo.replyTimeoutMs = 2000;
        return bootsim::fetchFile(link, fo);
    }
    // 17 is the successful end and 18 the failed one; any other status keeps the wait going until
    // timeoutMs.
    int finalStatus(int timeoutMs = 3000)
    {
        return waitStatus(
            session, [](int s) { return s == 17 || s == 18; }, timeoutMs);
    }
    std::string log() const { return dir.read("winztl.log"); }
    // The log once it holds `count` lines with `text` (the session may still be writing them).
    int logCount(const std::string& text, int count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (countOf(log(), text) < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return countOf(log(), text);
    }

    ScratchDir dir;
    Pty pty;
    // Members are built in declaration order, so pty, and with it pty.master, exists before link
    // is built on it.
    bootsim::FdLink link{pty.master};
    wztlSession_t* session = nullptr;
};

// The OACK's fields in order.
std::vector<std::string> oackFields(const std::vector<uint8_t>& oack)
{
    // Starts at index 2 to skip the two-byte opcode. Fields are split at zero bytes, and empty
    // ones are dropped so the zero padding of the fixed-size packet adds nothing. For example, 0 6
    // "tsize" 0 "1300" 0 0 0 gives {"tsize", "1300"}.
    std::vector<std::string> fields;
    std::string current;
    for (std::size_t i = 2; i < oack.size(); ++i) {
        if (oack[i] == 0) {
            if (!current.empty())
                fields.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(oack[i]);
        }
    }
    return fields;
}

} // namespace

// Each case serves a fresh session and checks the block sizes, the OACK and the bytes. With 1300
// bytes and 512-byte blocks, the blocks are 512, 512 and 276 (1300 − 1024). A file of exactly 1024
// bytes ends on a full block with no empty one. A blksize of 4096 is cut to 2048, giving 2048,
// 2048 and 904 for 5000 bytes. A seek of 100 into 600 bytes makes the OACK's tsize the remaining
// 500 bytes.
TEST_F(SerialTransfer, Shapes)
{
    const struct
    {
        const char* what;
        std::size_t fileSize;
        Options request;
        std::vector<int> dataSizes;
        std::vector<std::string> oack;
        std::size_t firstByte;
    } cases[] = {
        {"two full blocks and 276 bytes", 1300, {{"tsize", "0"}}, {512, 512, 276}, {"tsize", "1300"}, 0},
        {"exact multiple: no empty block", 1024, {{"tsize", "0"}}, {512, 512}, {"tsize", "1024"}, 0},
        {"blksize 1024",
         2500,
         {{"tsize", "0"}, {"blksize", "1024"}},
         {1024, 1024, 452},
         {"tsize", "2500", "blksize", "1024"},
         0},
        {"blksize above the buffer is cut to 2048",
         5000,
         {{"tsize", "0"}, {"blksize", "4096"}},
         {2048, 2048, 904},
         {"tsize", "5000", "blksize", "2048"},
         0},
        {"seek 100 of 600",
         600,
         {{"tsize", "0"}, {"seek", "100"}},
         {500},
         {"tsize", "500", "seek", "100", "origin", "0"},
         100},
        {"id and multi are echoed",
         10,
         {{"tsize", "0"}, {"id", "T7314-01"}, {"multi", "0"}},
         {10},
         {"tsize", "10", "id", "T7314-01", "multi", "0"},
         0},
        // A client that names no size gets the whole file all the same; the OACK tells it the size.
        {"no option", 700, {}, {512, 188}, {"tsize", "700"}, 0},
        {"blksize without tsize",
         1300,
         {{"blksize", "1024"}},
         {1024, 276},
         {"tsize", "1300", "blksize", "1024"},
         0},
        {"seek without tsize",
         600,
         {{"seek", "100"}},
         {500},
         {"tsize", "500", "seek", "100", "origin", "0"},
         100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = image("fw.qbm", c.fileSize);
        startSession();
        const auto got = fetch("fw.qbm", c.request);
        ASSERT_TRUE(got.ok) << got.errorMessage;
        EXPECT_EQ(got.dataSizes, c.dataSizes);
        EXPECT_EQ(oackFields(got.oack), c.oack);
        // The OACK is always a 130-byte packet, whatever it holds, padded with zeros after the
        // fields.
        EXPECT_EQ(got.oack.size(), 130u);
        // The bytes from firstByte to the end of the file, for example 600 − 100 = 500 for the
        // seek case.
        const std::size_t expectedBytes = c.fileSize - c.firstByte;
        EXPECT_EQ(got.data,
                  std::vector<uint8_t>(bytes.begin() + static_cast<long>(c.firstByte),
                                       bytes.begin() + static_cast<long>(c.firstByte + expectedBytes)));
        EXPECT_EQ(finalStatus(), 17);
        EXPECT_EQ(session->progress, expectedBytes);
        EXPECT_EQ(session->imagesize, expectedBytes);
        EXPECT_STREQ(session->imagename, "fw.qbm");
        // The test expects session state 4 and a comHandle of 0 once the transfer is complete.
        EXPECT_EQ(session->sessionState, 4);
        EXPECT_EQ(session->comHandle, 0u);
        // Stopping the session and clearing the pointer here lets the next case start a new
        // session on the same pty, and keeps TearDown from stopping this one again.
        EXPECT_EQ(wZTL_Session_Stop(session), 1);
        session = nullptr;
    }
    // A serial transfer logs every packet, whatever the packet logging switch says.
    EXPECT_NE(log().find("write packet 1"), std::string::npos);
    EXPECT_NE(log().find("read packet 1"), std::string::npos);
}

// A name that is missing or names a folder gets code 1. A path that leaves the folder or reaches
// into a subfolder gets code 2. None of these ends the session.
TEST_F(SerialTransfer, RefusedRequestsAnswerWithAnErrorAndTheSessionKeepsWaiting)
{
    image("fw.qbm", 1300);
    dir.writePattern("secret.bin", 100);
    std::filesystem::create_directory(images() + "/sub");
    dir.writePattern("images/sub/x.bin", 100);
    startSession();
    const struct
    {
        const char* file;
        int code;
        const char* message;
    } cases[] = {
        {"nothere.bin", 1, "File not found"},
        {"sub", 1, "File not found"},
        {"../secret.bin", 2, "Access violation"},
        {"sub/x.bin", 2, "Access violation"},
        {"..", 2, "Access violation"},
    };
    for (const auto& c : cases) {
        const auto got = fetch(c.file);
        EXPECT_FALSE(got.ok) << c.file;
        EXPECT_EQ(got.errorCode, c.code) << c.file;
        EXPECT_EQ(got.errorMessage, c.message) << c.file;
        // The status is still 13 after each refusal: the session is back waiting for the next
        // request.
        EXPECT_EQ(wZTL_Session_Status(session), 13) << c.file;
    }
    // Each ERROR was exactly one 130-byte packet: the next request is read in step.
    const auto got = fetch("fw.qbm");
    // Shows the session read the next request in step after the five refusals.
    EXPECT_TRUE(got.ok) << got.errorMessage;
    EXPECT_EQ(finalStatus(), 17);
}

TEST_F(SerialTransfer, RepeatedAckOfThePreviousBlockIsNoAnswerForTheNext)
{
    // Short enough for the ACK wait to end well within the client's own wait for DATA 3, long
    // enough for the session not to use up its restarts before the checks below.
    tftpSetReplyTimeout(300);
    const auto bytes = image("fw.qbm", 1300);
    startSession(2); // keep serving: both cases talk to the same session
    // ACK 1 again, then ACK 2: the block counts once its own ACK is in.
    bootsim::Faults repeat;
    repeat.repeatPreviousAt = 2;
    // Without the closing message, the keep-serving session stays open for the second case.
    auto got = fetch("fw.qbm", {{"tsize", "0"}}, repeat, false);
    ASSERT_TRUE(got.ok) << got.errorMessage;
    EXPECT_EQ(got.data, bytes);
    // The repeated ACK 1 is logged once as a retry; only the later ACK 2 counts the block.
    EXPECT_EQ(logCount("ack retry expect=2 got=1", 1), 1);
    EXPECT_EQ(logCount("tftp transfer complete OK total=1300", 1), 1);
    EXPECT_EQ(session->progress, 1300u);

    // ACK 1 alone for DATA 2: DATA 3 never follows and the transfer is not complete.
    bootsim::Faults previous;
    previous.ackPreviousAt = 2;
    got = fetch("fw.qbm", {{"tsize", "0"}}, previous, false);
    EXPECT_FALSE(got.ok);
    // The client still gets DATA 1 and DATA 2; no third block follows.
    EXPECT_EQ(got.dataSizes, (std::vector<int>{512, 512})) << "no DATA 3 after ACK 1";
    EXPECT_EQ(logCount("ack retry expect=2 got=1", 2), 2);
    // The ACK wait for block 2 ran out, so the session restarts, and status 16 shows it is still
    // in its transfer.
    EXPECT_EQ(logCount("session restart=1", 1), 1);
    EXPECT_EQ(wZTL_Session_Status(session), 16);
    // Only block 1 was acknowledged; the size known from the request stays at 1300.
    EXPECT_EQ(session->progress, 512u);
    EXPECT_EQ(session->imagesize, 1300u);
}

// With no size requested, the client takes two blocks and then goes silent. The 30 ms timeout uses
// up the restarts quickly, so the session ends at 18 instead of counting the partial file as
// complete.
TEST_F(SerialTransfer, ClientWithoutSizeThatStopsEarlyIsNoSuccess)
{
    tftpSetReplyTimeout(30);
    image("fw.qbm", 1300);
    startSession();
    bootsim::Faults faults;
    faults.silentAfter = 2;
    const auto got = fetch("fw.qbm", {}, faults);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.dataSizes, (std::vector<int>{512, 512}));
    EXPECT_EQ(finalStatus(10000), 18);
    EXPECT_EQ(session->imagesize, 1300u);
    EXPECT_EQ(session->progress, 512u) << "DATA 2 went out but was never acknowledged";
}

TEST_F(SerialTransfer, BlockMismatchIsReadAgainUpToThreeTimes)
{
    const auto bytes = image("fw.qbm", 1300);
    startSession(2); // keep serving after each completed transfer
    bootsim::Faults twice;
    // The client answers DATA 2 with an ACK for block 6 the given number of times before sending
    // the right one.
    twice.mismatchAt = 2;
    twice.mismatchCount = 2;
    auto got = fetch("fw.qbm", {{"tsize", "0"}}, twice, false);
    EXPECT_TRUE(got.ok) << "two mismatches, then the right ACK: " << got.errorMessage;
    // Each wrong ACK is logged and read again; two are tolerated.
    EXPECT_EQ(countOf(log(), "block mismatch expect=2 got=6"), 2);
    // A third mismatch restarts the session.
    bootsim::Faults thrice = twice;
    thrice.mismatchCount = 3;
    got = fetch("fw.qbm", {{"tsize", "0"}}, thrice, false);
    EXPECT_FALSE(got.ok);
    // Five in total: two from the first fetch and three from this one. The third mismatch gives up
    // on the read with error 13 and restarts.
    EXPECT_EQ(logCount("block mismatch expect=2 got=6", 5), 5);
    EXPECT_EQ(logCount("tftp get packet error=13 retry=1", 1), 1);
    // Uses the default closing message, so this fetch also shows the session is serving after its
    // restart.
    got = fetch("fw.qbm");
    EXPECT_TRUE(got.ok) << "served again after the restart: " << got.errorMessage;
    EXPECT_EQ(got.data, bytes);
}

// After DATA 1, the client says nothing. The restart lines are numbered 0 through 20, which makes
// 21 lines before the session ends at 18.
TEST_F(SerialTransfer, SilentClientUsesUpTwentyRestarts)
{
    tftpSetReplyTimeout(30);
    image("fw.qbm", 1300);
    startSession();
    bootsim::Faults faults;
    faults.silentAfter = 1;
    EXPECT_FALSE(fetch("fw.qbm", {{"tsize", "0"}}, faults).ok);
    EXPECT_EQ(finalStatus(10000), 18);
    const std::string text = log();
    EXPECT_EQ(countOf(text, "session restart="), 21);
    EXPECT_NE(text.find("session restart=0\n"), std::string::npos);
    EXPECT_NE(text.find("session restart=20\n"), std::string::npos);
    EXPECT_EQ(countOf(text, "tftp get packet error=13 retry="), 3) << "three reads for the ACK of DATA 1";
}

TEST_F(SerialTransfer, ClientErrorEndsTheTransferWithoutCompleting)
{
    const auto bytes = image("fw.qbm", 1300);
    startSession();
    bootsim::Faults faults;
    // The client sends an ERROR in place of the ACK for block 2.
    faults.errorAt = 2;
    EXPECT_FALSE(fetch("fw.qbm", {{"tsize", "0"}}, faults).ok);
    // Gives the session time to take in the ERROR and log it before its status is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wZTL_Session_Status(session), 16);
    // The session is still at 16 after the ERROR, so the next fetch is served in the same session
    // and completes it.
    EXPECT_EQ(session->progress, 512u) << "the block answered with an ERROR is not counted";
    EXPECT_NE(log().find("client_message:0:client gives up"), std::string::npos);
    const auto got = fetch("fw.qbm");
    EXPECT_EQ(got.data, bytes);
    EXPECT_EQ(finalStatus(), 17);
}

TEST_F(SerialTransfer, MultiServesFurtherRequestsBeforeTheClosingMessage)
{
    const auto a = image("a.bin", 900);
    const auto b = image("b.bin", 300);
    startSession();
    // multi 2 asks the session to serve two more requests. The closing message is held back until
    // the last of them.
    auto got = fetch("a.bin", {{"tsize", "0"}, {"multi", "2"}}, {}, false);
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.data, a);
    EXPECT_EQ(oackFields(got.oack), (std::vector<std::string>{"tsize", "900", "multi", "2"}));
    for (int i = 0; i < 2; ++i) {
        got = fetch("b.bin", {{"tsize", "0"}}, {}, i == 1);
        ASSERT_TRUE(got.ok) << i;
        EXPECT_EQ(got.data, b);
        if (i == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Between the further requests, the session is still in its transfer, not finished.
            EXPECT_EQ(wZTL_Session_Status(session), 16) << "still serving";
        }
    }
    EXPECT_EQ(finalStatus(), 17);
}

// The simulated boot loader fetches keyset1.txt and then the named image over the same link. The
// progress callback records each reported count, and the last one must equal the image size.
TEST_F(SerialTransfer, BootLoaderFetchesKeysetThenImage)
{
    const auto keys = image("keyset1.txt", 64);
    const auto fw = image("7314R.BIN.QBM", 70000);
    startSession();
    std::vector<uint32_t> seen;
    const auto run =
        bootsim::runBootLoader(link, "7314R.BIN.QBM", [&](uint32_t got, uint32_t) { seen.push_back(got); });
    ASSERT_TRUE(run.ok) << run.message;
    EXPECT_EQ(run.keyset, keys);
    EXPECT_EQ(run.image, fw);
    EXPECT_EQ(seen.back(), 70000u);
    EXPECT_EQ(finalStatus(), 17);
    EXPECT_STREQ(session->imagename, "7314R.BIN.QBM");
    EXPECT_EQ(session->progress, 70000u);
}

// Each refusal is an ERROR with code 8, the TFTP option-negotiation error, sent before any DATA.
// The session stays waiting at 13. Numbers outside the 32-bit signed range, or with junk after
// them, are refused. tsize above the 600-byte file is refused. A seek of 601, or a seek of 1 with
// origin 2, runs past the end. origin 3 is refused. multi is accepted up to 8.
TEST_F(SerialTransfer, OptionValuesOutOfRangeAreRefusedBeforeAnyData)
{
    const auto bytes = image("fw.qbm", 600);
    startSession(2); // keep serving: every case talks to the same session
    const struct
    {
        Options request;
        const char* refusal; // null: served
    } cases[] = {
        {{{"tsize", "601"}}, "tsize larger than the file"},
        {{{"tsize", "2147483648"}, {"seek", "1"}}, "bad value for tsize"},
        {{{"tsize", "-2147483648"}, {"seek", "1"}}, "bad value for tsize"},
        {{{"tsize", "0x"}}, "bad value for tsize"},
        {{{"tsize", "0"}, {"seek", "-5"}}, "bad value for seek"},
        {{{"tsize", "0"}, {"seek", "601"}}, "seek past the end of the file"},
        {{{"tsize", "0"}, {"seek", "1"}, {"origin", "2"}}, "seek past the end of the file"},
        {{{"tsize", "0"}, {"origin", "3"}}, "bad value for origin"},
        {{{"tsize", "0"}, {"blksize", "many"}}, "bad value for blksize"},
        {{{"tsize", "0"}, {"multi", "9"}}, "bad value for multi"},
        {{{"tsize", "0"}, {"multi", "4294967295"}}, "bad value for multi"},
        {{{"tsize", "600"}}, nullptr},
        {{{"tsize", "0x258"}, {"seek", "0100"}}, nullptr}, // 600 and 64
        {{{"tsize", "0"}, {"multi", "8"}}, nullptr},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& [name, value] : c.request)
            what += name + "=" + value + " ";
        SCOPED_TRACE(what);
        const auto got = fetch("fw.qbm", c.request, {}, false);
        if (c.refusal) {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.errorCode, 8);
            EXPECT_EQ(got.errorMessage, c.refusal);
            EXPECT_TRUE(got.data.empty());
            EXPECT_EQ(wZTL_Session_Status(session), 13) << "no transfer began";
        } else {
            ASSERT_TRUE(got.ok) << got.errorMessage;
            // Only the case written as 0x258 and 0100 has seek as its second option; 0100 is read
            // as 64, so the data starts at byte 64.
            const std::size_t first = c.request.size() > 1 && c.request[1].first == "seek" ? 64 : 0;
            EXPECT_EQ(got.data, std::vector<uint8_t>(bytes.begin() + static_cast<long>(first), bytes.end()));
        }
    }
    // Refusals are also logged with the file name and the reason.
    EXPECT_NE(log().find("request for fw.qbm refused: tsize larger than the file"), std::string::npos);
}

TEST_F(SerialTransfer, FileShrunkBelowTheSeekPointEndsWithAnErrorInsteadOfOtherBytes)
{
    image("fw.qbm", 600);
    startSession();
    // Step by step, so that the file can change between the request and the transfer.
    const auto request = bootsim::readRequest("fw.qbm", "octet", {{"tsize", "0"}, {"seek", "500"}});
    ASSERT_TRUE(link.write(request.data(), request.size()));
    std::vector<uint8_t> reply(130);
    std::size_t got = 0;
    while (got < reply.size()) {
        // A read may return only part of the packet, so the loop gathers the full 130-byte OACK.
        const long n = link.read(reply.data() + got, reply.size() - got, 2000);
        ASSERT_GT(n, 0) << "no OACK";
        got += static_cast<std::size_t>(n);
    }
    ASSERT_EQ(reply[1], 6) << "OACK";
    // The file is cut to 100 bytes, below the 500-byte seek point, after the OACK promised data
    // from there.
    std::filesystem::resize_file(images() + "/fw.qbm", 100);
    // ACK for block 0 (opcode 4), which asks for the first DATA after an OACK.
    const uint8_t ack0[4] = {0, 4, 0, 0};
    ASSERT_TRUE(link.write(ack0, sizeof ack0));
    got = 0;
    while (got < 4) {
        const long n = link.read(reply.data() + got, 4 - got, 2000);
        ASSERT_GT(n, 0) << "no answer to ACK 0";
        got += static_cast<std::size_t>(n);
    }
    // The reply is opcode 5, an ERROR, and its code's low byte is 0.
    EXPECT_EQ(reply[1], 5) << "an ERROR, not DATA from another offset";
    EXPECT_EQ(reply[3], 0);
    EXPECT_EQ(logCount("tftp seek=500 origin=0 failed", 1), 1);
    // The status is still 13: the failed seek does not count as a started transfer.
    EXPECT_EQ(wZTL_Session_Status(session), 13) << "nothing was sent";
}

// The file is cut from 100000 to 600 bytes after the first block has arrived. The session ends the
// transfer with ERROR code 0 and "Image file changed", and does not send short data.
TEST_F(SerialTransfer, ImageThatShrinksDuringTheTransferEndsWithAnErrorInsteadOfShortData)
{
    image("fw.qbm", 100000);
    startSession();
    bootsim::FetchOptions fo;
    fo.file = "fw.qbm";
    fo.replyTimeoutMs = 2000;
    // After the first block; the blocks already read ahead from the file still go out.
    fo.progress = [&](uint32_t received, uint32_t) {
        if (received == 512)
            std::filesystem::resize_file(images() + "/fw.qbm", 600);
    };
    const auto got = bootsim::fetchFile(link, fo);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.errorCode, 0);
    EXPECT_EQ(got.errorMessage, "Image file changed");
    EXPECT_EQ(logCount("image fw.qbm ended at", 1), 1);
    // The session is left at 16, neither complete nor failed. Its progress stays below the size
    // announced at the start.
    EXPECT_EQ(wZTL_Session_Status(session), 16);
    EXPECT_EQ(session->imagesize, 100000u);
    EXPECT_LT(session->progress, 100000u);
}
