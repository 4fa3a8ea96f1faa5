#pragma once

#include <string>

// Opening and closing a serial line (a tty device), shared by the program and the firmware
// library. Plain C++ without Qt; every function is thread-safe (no shared state).
//
// An open line is a plain file descriptor: non-blocking (wait with poll() before reading or
// writing), raw bytes, the asked baud rate and framing, no flow control, and held exclusively
// while open: an advisory lock (flock) keeps out every opener that honours it, and the tty's
// exclusive mode (TIOCEXCL) keeps out every other opener except root. Close it with
// closeSerialLine, never with close() alone: the exclusive mode belongs to the tty, not to the
// descriptor, and would otherwise outlive it while another descriptor keeps the tty open.
namespace podeska {

enum class SerialFraming
{
    EightNoneOne, // 8 data bits, no parity, 1 stop bit
    SevenEvenOne, // 7 data bits, even parity, 1 stop bit
};

struct SerialLineSettings
{
    int baud = 9600; // one of serialLineBaudSupported
    SerialFraming framing = SerialFraming::EightNoneOne;
    // DTR up once the line is set: a USB serial device takes it as "a program is listening".
    bool raiseDtr = true;
    // RTS held off (it stays as the device had it otherwise).
    bool lowerRts = false;
    // Discard whatever waits in either direction once the line is set, so that the first bytes
    // read are ones sent after the open.
    bool purge = true;
};

// The step of openSerialLine that failed.
enum class SerialLineStep
{
    None,
    Open,        // open() of the device path (also: empty path, ENOENT)
    Lock,        // flock: another opener holds the line
    Exclusive,   // TIOCEXCL
    GetSettings, // tcgetattr: not a tty
    Baud,        // a baud rate outside serialLineBaudSupported (EINVAL)
    SetSettings, // tcsetattr
};

struct SerialLineError
{
    SerialLineStep step = SerialLineStep::None;
    int code = 0;     // errno of the failed step; 0 when nothing failed
    std::string text; // the system's text for code (strerror_r)
};

struct SerialLineOpen
{
    int fd = -1; // the open line, or -1
    SerialLineError error;
    bool ok() const { return fd >= 0; }
};

// The baud rates a line may be opened with: 1200 to 115200 in the usual steps, and 230400.
bool serialLineBaudSupported(int baud);

// Opens devicePath (O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC), takes the lock and the exclusive
// mode, sets raw bytes at the baud rate and framing with the receiver on, modem status lines
// ignored and no flow control (neither RTS/CTS nor XON/XOFF), then raises DTR, lowers RTS and
// purges as settings ask. Modem line changes that the device refuses (a pseudo-terminal has none)
// are not failures. On failure nothing stays open and error names the step.
SerialLineOpen openSerialLine(const std::string& devicePath, const SerialLineSettings& settings = {});

// Leaves the exclusive mode, releases the lock and closes fd. Returns 0, or the errno of close()
// (EBADF when fd was not open; it is not closed twice). A negative fd is ignored (returns 0).
int closeSerialLine(int fd);

// The system's text for an errno value (strerror_r).
std::string systemErrorText(int code);

// A short name of the step for messages ("open", "lock", ...; "" for None).
const char* serialLineStepName(SerialLineStep step);

} // namespace podeska
