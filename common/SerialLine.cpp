/*
 * Opens a tty as a raw, non-blocking, exclusively held descriptor, closes it again, and names the
 * step that failed. openSerialLine runs a fixed sequence: open, flock, TIOCEXCL, tcgetattr, baud
 * lookup, settings, modem lines, purge. Each failure after open goes through failure(), which
 * unlocks and closes the descriptor, so the caller never gets a half-prepared line.
 * closeSerialLine undoes the exclusive mode and the lock before closing. No function keeps state
 * between calls.
 */
#include "SerialLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace podeska {

namespace {

struct BaudEntry
{
    int baud;
    speed_t speed;
};

// Only these rates are accepted. B0 is not listed, so speedOf can return it as its "unsupported"
// marker.
constexpr BaudEntry kBauds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},
                                {9600, B9600},   {19200, B19200},   {38400, B38400},
                                {57600, B57600}, {115200, B115200}, {230400, B230400}};

speed_t speedOf(int baud)
{
    for (const auto& entry : kBauds)
        if (entry.baud == baud)
            return entry.speed;
    return B0;
}

// strerror_r comes in two flavours; both overloads take the one the C library declares.
[[maybe_unused]] const char* errorText(int result, const char* buffer)
{
    // With the int-returning strerror_r, a nonzero result means the buffer was not filled, so a
    // fixed text is used instead.
    return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* errorText(const char* result, const char*)
{
    return result;
}

// An fd of -1 means nothing is open yet, as for failures of open itself. Callers read errno before
// any cleanup ioctl, because that ioctl may overwrite it.
SerialLineOpen failure(int fd, SerialLineStep step, int code)
{
    if (fd >= 0) {
        flock(fd, LOCK_UN);
        close(fd);
    }
    SerialLineOpen result;
    result.error.step = step;
    result.error.code = code;
    result.error.text = systemErrorText(code);
    return result;
}

bool applySettings(int fd, speed_t speed, SerialFraming framing)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    // Clearing the size, parity and stop bits before setting them makes the framing exact whatever
    // the device had before. Since PARODD stays cleared, CS7 | PARENB means even parity. CLOCAL
    // ignores modem status lines and CREAD turns the receiver on.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD | (framing == SerialFraming::SevenEvenOne ? CS7 | PARENB : CS8);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // The descriptor is non-blocking: a read returns what has arrived, callers wait with poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    // Both speeds are set in the struct and then applied by one tcsetattr. errno from whichever
    // call failed is left for openSerialLine to report.
    return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0 &&
           tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

bool serialLineBaudSupported(int baud)
{
    return speedOf(baud) != B0;
}

std::string systemErrorText(int code)
{
    char buffer[256] = "";
    return errorText(strerror_r(code, buffer, sizeof buffer), buffer);
}

const char* serialLineStepName(SerialLineStep step)
{
    switch (step) {
    case SerialLineStep::None:
        return "";
    case SerialLineStep::Open:
        return "open";
    case SerialLineStep::Lock:
        return "lock";
    case SerialLineStep::Exclusive:
        return "exclusive mode";
    case SerialLineStep::GetSettings:
        return "read settings";
    case SerialLineStep::Baud:
        return "baud rate";
    case SerialLineStep::SetSettings:
        return "apply settings";
    }
    return "";
}

SerialLineOpen openSerialLine(const std::string& devicePath, const SerialLineSettings& settings)
{
    // An empty path is reported as an Open failure with ENOENT, and open() is not called.
    if (devicePath.empty())
        return failure(-1, SerialLineStep::Open, ENOENT);
    // O_NOCTTY keeps the tty from becoming the process's controlling terminal. O_CLOEXEC keeps it
    // from passing to child processes.
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failure(-1, SerialLineStep::Open, errno);
    // The lock comes first: it is what a second opener running as root still runs into.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return failure(fd, SerialLineStep::Lock, errno);
    if (ioctl(fd, TIOCEXCL) != 0)
        return failure(fd, SerialLineStep::Exclusive, errno);
    termios probe{};
    if (tcgetattr(fd, &probe) != 0) {
        const int code = errno;
        // The exclusive mode belongs to the tty, so each failure after TIOCEXCL clears it before
        // failure() closes the descriptor.
        ioctl(fd, TIOCNXCL);
        return failure(fd, SerialLineStep::GetSettings, code);
    }
    const speed_t speed = speedOf(settings.baud);
    // The baud rate is checked only after tcgetattr, so a path that is not a tty is reported as
    // GetSettings even when the rate is also unsupported.
    if (speed == B0) {
        ioctl(fd, TIOCNXCL);
        return failure(fd, SerialLineStep::Baud, EINVAL);
    }
    if (!applySettings(fd, speed, settings.framing)) {
        const int code = errno;
        ioctl(fd, TIOCNXCL);
        return failure(fd, SerialLineStep::SetSettings, code);
    }
    // Devices without modem lines refuse these; that is harmless.
    if (settings.raiseDtr) {
        int dtr = TIOCM_DTR;
        (void)ioctl(fd, TIOCMBIS, &dtr);
    }
    if (settings.lowerRts) {
        int rts = TIOCM_RTS;
        (void)ioctl(fd, TIOCMBIC, &rts);
    }
    // The purge comes after the modem line changes, so bytes provoked by raising DTR are discarded
    // too.
    if (settings.purge)
        tcflush(fd, TCIOFLUSH);
    SerialLineOpen result;
    result.fd = fd;
    return result;
}

int closeSerialLine(int fd)
{
    if (fd < 0)
        return 0;
    // Both fail harmlessly on a descriptor that is not open; close() then says so.
    (void)ioctl(fd, TIOCNXCL);
    (void)flock(fd, LOCK_UN);
    // The errno of close() is the only result reported. Failures of the ioctl and flock above are
    // ignored.
    return close(fd) == 0 ? 0 : errno;
}

} // namespace podeska
