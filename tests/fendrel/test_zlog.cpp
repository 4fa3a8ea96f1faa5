/*
 * Tests the log writer: the "wztl:<stamp>:<message>" line, messages cut to their buffer, errno
 * text, starting the file over once it is too big, keeping on when the file is deleted or
 * replaced, packet lines only while packet logging is on, whole lines under concurrent threads, a
 * single notice on standard output when no file opens, and the hex dump layout. Each test points
 * the log at a fresh file through ScopedLogFile and reads the file back whole. messageOf strips
 * prefix and stamp, so expectations compare only the message.
 */
#include "test_zlog_support.h"
#include "zlog.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// getline drops each newline, so text ending in one yields no empty last element.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The message part of a single log line "wztl:<stamp>:<message>".
std::string messageOf(const std::string& line)
{
    // [\s\S]* lets the message span several newlines, as the note test needs; a line that does not
    // fit comes back as a marked string, so the failure shows it.
    static const std::regex form(R"(^wztl:\d{4}:\d\d:\d\d-\d\d:\d\d:\d\d\.\d{3}:([\s\S]*)$)");
    std::smatch match;
    return std::regex_match(line, match, form) ? match[1].str() : "<bad line: " + line + ">";
}

} // namespace

TEST(Zlog, LineCarriesPrefixTimeStampAndMessage)
{
    ScopedLogFile log;
    log_write(ZLOG_ERROR, "server thread start %d\n", 7);
    EXPECT_EQ(messageOf(log.text()), "server thread start 7\n");
    // Emptying the file makes the next line its whole content, which messageOf needs.
    writeWholeFile(log.path(), "");
    log_note("%s", "\n\nnote\n");
    EXPECT_EQ(messageOf(log.text()), "\n\nnote\n");
    // log_note writes its text unchanged: a percent sign in it is not taken as a format.
    writeWholeFile(log.path(), "");
    log_note("%s", "100%s done\n");
    EXPECT_EQ(messageOf(log.text()), "100%s done\n");
}

TEST(Zlog, LongMessagesAreCutToTheirBuffer)
{
    ScopedLogFile log;
    log_write(ZLOG_INFO, "%s", std::string(3000, 'x').c_str());
    // The message keeps LOG_MESSAGE_SIZE - 1 characters of the 3000, one place being left for the
    // terminator; notes are cut the same way to LOG_NOTE_SIZE - 1.
    EXPECT_EQ(messageOf(log.text()), std::string(LOG_MESSAGE_SIZE - 1, 'x'));
    writeWholeFile(log.path(), "");
    log_note("%s", std::string(3000, 'y').c_str());
    EXPECT_EQ(messageOf(log.text()), std::string(LOG_NOTE_SIZE - 1, 'y'));
}

TEST(Zlog, SystemErrorLineHasLabelAndErrnoText)
{
    ScopedLogFile log;
    errno = ENOENT;
    log_system_error(ZLOG_ERROR, "open port");
    EXPECT_EQ(messageOf(log.text()), "open port:No such file or directory\n");
}

TEST(Zlog, FileStartsAfreshOnlyAfterALineLeftItAboveTheLimit)
{
    struct Case
    {
        long sizeAfterFirstLine;
        bool secondLineStartsAfresh;
    };
    // A file at exactly LOG_TRUNCATE_SIZE after a line keeps growing; one byte more and the next
    // line starts the file over.
    for (const Case c : {Case{LOG_TRUNCATE_SIZE, false}, Case{LOG_TRUNCATE_SIZE + 1, true}}) {
        ScopedLogFile log;
        log_write(ZLOG_INFO, "probe\n");
        // The stamp has a fixed width, so "probe\n" and "first\n" give lines of equal length;
        // padding the file with sizeAfterFirstLine - lineLength dots puts it at exactly
        // sizeAfterFirstLine after "first", and "second\n" adds lineLength + 1.
        const long lineLength = static_cast<long>(log.text().size());
        writeWholeFile(log.path(),
                       std::string(static_cast<std::size_t>(c.sizeAfterFirstLine - lineLength), '.'));
        log_write(ZLOG_INFO, "first\n");
        ASSERT_EQ(static_cast<long>(log.text().size()), c.sizeAfterFirstLine);
        log_write(ZLOG_INFO, "second\n");
        const auto text = log.text();
        if (c.secondLineStartsAfresh)
            EXPECT_EQ(messageOf(text), "second\n");
        else
            EXPECT_EQ(static_cast<long>(text.size()), c.sizeAfterFirstLine + lineLength + 1);
    }
}

TEST(Zlog, FileMayBeDeletedOrReplacedWhileLogging)
{
    struct Case
    {
        const char* name;
        void (*change)(const std::string& path);
        const char* textBefore; // what the path holds before the next line ("" when nothing)
    };
    const Case cases[] = {
        {"deleted", [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, ""},
        {"renamed away",
         [](const std::string& path) { ASSERT_EQ(::rename(path.c_str(), (path + ".1").c_str()), 0); }, ""},
        {"replaced by another file",
         [](const std::string& path) {
             writeWholeFile(path + ".new", "other\n");
             ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
         },
         "other\n"},
    };
    for (const Case& c : cases) {
        ScopedLogFile log;
        log_write(ZLOG_INFO, "before\n");
        c.change(log.path());
        log_write(ZLOG_INFO, "after\n");
        const std::string text = log.text();
        // rfind at position 0 checks the file begins with textBefore; an empty textBefore always
        // passes.
        ASSERT_EQ(text.rfind(c.textBefore, 0), 0u) << c.name;
        // Whatever came before, the new line must appear whole after it, as the only line logged
        // since the change.
        EXPECT_EQ(messageOf(text.substr(std::string(c.textBefore).size())), "after\n") << c.name;
    }
}

TEST(Zlog, PacketLinesOnlyWhilePacketLoggingIsOn)
{
    ScopedLogFile log;
    const unsigned char ack[] = {0x00, 0x04, 0x00, 0x01};
    // ZLOG_PACKET lines and dumps are written only while packet detail is on; it is switched off
    // again so later tests log as before.
    log_set_packet_detail(false);
    log_write(ZLOG_PACKET, "write packet 1\n");
    log_hex_dump(ack, sizeof ack, 0, ZLOG_PACKET);
    EXPECT_EQ(log.text(), "");
    log_set_packet_detail(true);
    log_write(ZLOG_PACKET, "write packet 2\n");
    log_set_packet_detail(false);
    EXPECT_EQ(messageOf(log.text()), "write packet 2\n");
}

TEST(Zlog, LinesOfConcurrentThreadsNeverMix)
{
    ScopedLogFile log;
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([t] {
            // Each thread's message is "t:" + 700 letters + "\n", 703 characters, and the letter
            // tells which thread wrote it.
            const std::string body(700, static_cast<char>('a' + t));
            for (int i = 0; i < linesPerThread; ++i)
                log_write(ZLOG_TRACE, "%d:%s\n", t, body.c_str());
        });
    for (auto& thread : threads)
        thread.join();

    const auto all = lines(log.text());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threadCount * linesPerThread));
    for (const auto& line : all) {
        // The newline stripped by lines() is put back so the message keeps its full 703
        // characters.
        const std::string message = messageOf(line + "\n");
        ASSERT_EQ(message.size(), 703u) << line.substr(0, 60);
        const char mark = message[2];
        // Thread t writes digit t and letter 'a' + t, so the digit must match the letter, and all
        // 700 letters must be that one.
        EXPECT_EQ(message.substr(0, 2), std::string(1, static_cast<char>('0' + mark - 'a')) + ":");
        EXPECT_EQ(std::count(message.begin() + 2, message.end() - 1, mark), 700);
    }
}

TEST(Zlog, OpenFailureIsPrintedOnceOnStandardOutput)
{
    // The once-per-process rule is checked in a child process so this program's state stays clean.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child writes three lines under two file settings that give no usable file, with stdout
    // going into the pipe; only one notice may come through.
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        log_set_file("");
        log_write(ZLOG_INFO, "lost\n");
        log_write(ZLOG_INFO, "lost too\n");
        log_set_file("/nonexistent-folder/winztl.log");
        log_write(ZLOG_INFO, "lost as well\n");
        // _exit skips stdio flushing, so stdout is flushed by hand first.
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string printed;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        printed.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(printed, "failed open log file \n");
}

TEST(ZlogHexDump, KnownLayouts)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        int start;
        std::string expected;
    };
    std::vector<unsigned char> twenty(20);
    for (int i = 0; i < 20; ++i)
        twenty[i] = static_cast<unsigned char>(0xf0 + i);
    // The dump is a "HEX DUMP:" header, then rows of up to 16 bytes in uppercase, each row led by
    // "+-", its offset from start in eight hex digits and a colon; no bytes leaves only the
    // header.
    const Case cases[] = {
        {{0x00, 0x04, 0x00, 0x01}, 0, "HEX DUMP:\n+-00000000:  00 04 00 01\n"},
        {twenty, 0,
         "HEX DUMP:\n+-00000000:  F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\n"
         "+-00000010:  00 01 02 03\n"},
        {{0xab}, 0x20, "HEX DUMP:\n+-00000020:  AB\n"},
        {{}, 0, "HEX DUMP:\n"},
    };
    for (const auto& c : cases) {
        char text[LOG_MESSAGE_SIZE];
        log_format_hex_dump(text, sizeof text, c.bytes.data(), static_cast<int>(c.bytes.size()), c.start);
        EXPECT_EQ(std::string(text), c.expected);
    }
}

TEST(ZlogHexDump, NeverOverrunsAndCutsAtWholeRows)
{
    const std::vector<unsigned char> bytes(700, 0x5a);
    for (int length = 0; length <= 700; ++length) {
        // The dump goes into the middle LOG_MESSAGE_SIZE bytes, with 32 '#' guards before and
        // after to catch any write outside it.
        std::vector<char> buffer(LOG_MESSAGE_SIZE + 64, '#');
        const std::size_t used =
            log_format_hex_dump(buffer.data() + 32, LOG_MESSAGE_SIZE, bytes.data(), length, 0);
        const std::string text(buffer.data() + 32);
        ASSERT_EQ(text.size(), used);
        ASSERT_LT(used, LOG_MESSAGE_SIZE);
        ASSERT_EQ(std::string(buffer.data(), 32), std::string(32, '#')) << length;
        ASSERT_EQ(std::string(buffer.data() + 32 + LOG_MESSAGE_SIZE, 32), std::string(32, '#')) << length;
        int shownBytes = 0;
        for (auto at = text.find(" 5A"); at != std::string::npos; at = text.find(" 5A", at + 1))
            ++shownBytes;
        if (length <= 264) {
            ASSERT_EQ(shownBytes, length);
            // The header takes 10 characters, each row 13, each byte 3; 264 bytes need 17 rows, so
            // 10 + 13 × 17 + 3 × 264 = 1023 characters.
            ASSERT_EQ(text.size(), length == 0 ? 10u : 10u + 13u * ((length + 15) / 16) + 3u * length);
        } else {
            // Longer input is shown only in whole rows, and a closing line counts the bytes left
            // out of at most LOG_DUMP_MAX_BYTES.
            const int dumped = std::min(length, LOG_DUMP_MAX_BYTES);
            ASSERT_EQ(shownBytes % 16, 0);
            ASSERT_NE(text.find("+-" + std::to_string(dumped - shownBytes) + " of " + std::to_string(dumped) +
                                " bytes not shown\n"),
                      std::string::npos)
                << text;
        }
    }
}

TEST(ZlogHexDump, WrittenAsOneLogLine)
{
    ScopedLogFile log;
    const unsigned char ack[] = {0x00, 0x04, 0x00, 0x01};
    // The whole dump, header and rows, follows one stamp as a single message.
    log_hex_dump(ack, sizeof ack, 0);
    EXPECT_EQ(messageOf(log.text()), "HEX DUMP:\n+-00000000:  00 04 00 01\n");
}
