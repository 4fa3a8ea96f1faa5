// The shared serial line opener (common/SerialLine.h) on real pseudo-terminals.
#include "FendrelTestSupport.h"
#include "SerialLine.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

using namespace fendreltest;
using podeska::SerialLineStep;

namespace {

// The tty's exclusive mode, read through a descriptor that stays open (the pty's own slave).
int exclusiveFlag(int anyFd)
{
    // Starts at -1 so a failed ioctl shows as neither 0 nor 1 in the expectations.
    int on = -1;
    ioctl(anyFd, TIOCGEXCL, &on);
    return on;
}

// Opened before openSerialLine sets exclusive mode, so this observer is never refused; O_NONBLOCK
// keeps the open from waiting on the line.
int slaveFd(const Pty& pty)
{
    // The pty keeps its slave open; a descriptor of our own reads the tty's flags.
    return open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

} // namespace

// A good open leaves the line raw (no canonical input, echo or signals), at 115200, without flow
// control, non-blocking and exclusive, and closing clears the exclusive mode again.
TEST(SerialLine, RawAtTheAskedRateHeldAloneUntilClosed)
{
    Pty pty;
    const int observer = slaveFd(pty);
    ASSERT_GE(observer, 0);
    podeska::SerialLineSettings settings;
    settings.baud = 115200;
    const auto first = podeska::openSerialLine(pty.slavePath, settings);
    ASSERT_TRUE(first.ok()) << first.error.text;
    EXPECT_EQ(first.error.step, SerialLineStep::None);

    termios tio{};
    ASSERT_EQ(tcgetattr(first.fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u) << "no software flow control";
    EXPECT_NE(fcntl(first.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(exclusiveFlag(observer), 1);

    // The exclusive mode keeps a second opener out; root passes it and runs into the lock.
    const auto second = podeska::openSerialLine(pty.slavePath, settings);
    EXPECT_FALSE(second.ok());
    const bool root = geteuid() == 0;
    EXPECT_EQ(second.error.step, root ? SerialLineStep::Lock : SerialLineStep::Open);
    EXPECT_EQ(second.error.code, root ? EWOULDBLOCK : EBUSY);
    // The error text is always the strerror text of the code reported.
    EXPECT_EQ(second.error.text, std::strerror(second.error.code));
    EXPECT_EQ(exclusiveFlag(observer), 1) << "a refused opener leaves the holder's mode alone";

    EXPECT_EQ(podeska::closeSerialLine(first.fd), 0);
    EXPECT_EQ(exclusiveFlag(observer), 0) << "the tty outlives the descriptor: its mode must be cleared";
    const auto third = podeska::openSerialLine(pty.slavePath, settings);
    EXPECT_TRUE(third.ok()) << "lock released: " << third.error.text;
    podeska::closeSerialLine(third.fd);
    close(observer);
}

// Each bad open names the step that failed and its errno, returns fd -1 and leaves no exclusive
// mode behind: /dev/null opens but is no tty, while 14400 and 0 are not accepted as rates.
TEST(SerialLine, FailuresNameTheirStepAndLeaveNothingHeld)
{
    Pty pty;
    const int observer = slaveFd(pty);
    ASSERT_GE(observer, 0);
    const struct
    {
        std::string path;
        int baud;
        SerialLineStep step;
        int code;
    } cases[] = {
        {"", 9600, SerialLineStep::Open, ENOENT},
        {"/nonexistent/ttyACM0", 9600, SerialLineStep::Open, ENOENT},
        {"/dev/null", 9600, SerialLineStep::Exclusive, ENOTTY},
        {pty.slavePath, 14400, SerialLineStep::Baud, EINVAL},
        {pty.slavePath, 0, SerialLineStep::Baud, EINVAL},
    };
    for (const auto& c : cases) {
        podeska::SerialLineSettings settings;
        settings.baud = c.baud;
        const auto opened = podeska::openSerialLine(c.path, settings);
        EXPECT_FALSE(opened.ok()) << c.path << " " << c.baud;
        EXPECT_EQ(opened.fd, -1);
        EXPECT_EQ(opened.error.step, c.step) << c.path << " " << c.baud;
        EXPECT_EQ(opened.error.code, c.code) << c.path << " " << c.baud;
        EXPECT_EQ(opened.error.text, std::strerror(c.code));
        EXPECT_EQ(exclusiveFlag(observer), 0) << c.path << " " << c.baud;
    }
    // A default open after all the failures succeeds, showing none of them held the line.
    const auto opened = podeska::openSerialLine(pty.slavePath);
    EXPECT_TRUE(opened.ok()) << "no lock left behind: " << opened.error.text;
    podeska::closeSerialLine(opened.fd);
    close(observer);
}

TEST(SerialLine, PurgeDropsWhatWaitedBeforeTheOpen)
{
    // Each pass uses a fresh pty, so bytes from the first pass cannot reach the second.
    for (const bool purge : {true, false}) {
        Pty pty;
        const int observer = slaveFd(pty);
        termios raw{};
        // Raw mode on the observer makes the slave count "stale" as input at once, with no line
        // editing waiting for a newline and no echo.
        tcgetattr(observer, &raw);
        cfmakeraw(&raw);
        tcsetattr(observer, TCSANOW, &raw);
        ASSERT_EQ(write(pty.master, "stale", 5), 5);
        // The bytes are in the slave's input queue once it reports them.
        int queued = 0;
        // Polls for up to 200 × 5 ms, about one second, until all five bytes are queued.
        for (int i = 0; i < 200 && queued < 5; ++i) {
            ioctl(observer, FIONREAD, &queued);
            if (queued < 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(queued, 5);
        podeska::SerialLineSettings settings;
        settings.purge = purge;
        const auto opened = podeska::openSerialLine(pty.slavePath, settings);
        ASSERT_TRUE(opened.ok()) << opened.error.text;
        char buffer[8];
        // With purge the stale bytes are dropped during the open and the read gets 0; without it,
        // all five arrive.
        EXPECT_EQ(read(opened.fd, buffer, sizeof buffer), purge ? 0 : 5) << "purge " << purge;
        podeska::closeSerialLine(opened.fd);
        close(observer);
    }
}

// closeSerialLine returns an errno value: 0 after a good close, EBADF for a descriptor already
// closed, and 0 for -1.
TEST(SerialLine, CloseReportsADescriptorThatWasNotOpen)
{
    Pty pty;
    const auto opened = podeska::openSerialLine(pty.slavePath);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(podeska::closeSerialLine(opened.fd), 0);
    EXPECT_EQ(podeska::closeSerialLine(opened.fd), EBADF);
    EXPECT_EQ(podeska::closeSerialLine(-1), 0);
}
