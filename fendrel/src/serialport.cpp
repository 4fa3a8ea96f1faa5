/*
 * Opens, closes, reads and writes serial ports held as plain file descriptors. Opening resolves
 * the port name, picks the baud rate and framing, and hands them to the shared serial line opener;
 * a failure is logged according to the step at which it failed. Reads and writes loop over
 * non-blocking system calls and wait in waitFor, which polls the port together with an optional
 * cancel descriptor under one overall deadline from msLeft. SetSerialTimeouts runs first in each
 * transfer and only checks the handle.
 */
#include "serialport.h"

#include "PortNames.h"
#include "SerialLine.h"
#include "zlog.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// The library's contract: these rates and no others.
constexpr int kBauds[] = {9600, 19200, 38400, 57600, 115200};

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll(): -1 without a deadline, never below 0.
int msLeft(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    // The remaining time is recomputed on every call, so repeated waits share one budget: with 30
    // ms left poll gets 30, and once past the deadline it gets 0 and returns at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for events on fd, or for the cancel fd. 1 ready, 0 time-out, -1 failure or cancelled.
int waitFor(int fd, short events, int cancelFd, int timeoutMs)
{
    pollfd fds[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
    // A cancel descriptor of -1 is left out of the poll set, so only the port is watched.
    const nfds_t count = cancelFd >= 0 ? 2 : 1;
    for (;;) {
        const int rc = poll(fds, count, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (rc == 0)
            return 0;
        // Cancellation is tested before the port's own events, so a cancelled wait fails with
        // ECANCELED even when data is also ready.
        if (count == 2 && (fds[1].revents & POLLIN)) {
            errno = ECANCELED;
            return -1;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return -1;
        // A hang-up with nothing left to read is a failure; data still queued is read first.
        if ((fds[0].revents & POLLHUP) && !(fds[0].revents & events)) {
            errno = EIO;
            return -1;
        }
        return 1;
    }
}

} // namespace

bool serialBaudSupported(int baud)
{
    for (const int supported : kBauds)
        if (supported == baud)
            return true;
    return false;
}

int OpenSerialPort(const char* name, int baud, const char* line)
{
    const char* label = name ? name : "";
    const std::string path = podeska::resolveSerialPortName(label);
    podeska::SerialLineSettings settings;
    // A rate outside kBauds is passed on as 0 rather than as given.
    settings.baud = serialBaudSupported(baud) ? baud : 0;
    // Only the first three characters are compared; a null line or any other text selects 8N1.
    settings.framing = line && std::strncmp(line, "E71", 3) == 0 ? podeska::SerialFraming::SevenEvenOne
                                                                 : podeska::SerialFraming::EightNoneOne;
    const podeska::SerialLineOpen opened = podeska::openSerialLine(path, settings);
    if (opened.ok())
        return opened.fd;

    // errno carries the opener's code so that log_system_error reports the real cause.
    errno = opened.error.code;
    switch (opened.error.step) {
    case podeska::SerialLineStep::Open:
        // A missing device also gets a second log line naming the port.
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO) {
            log_system_error(ZLOG_ERROR, label);
            log_write(ZLOG_ERROR, "failed open %s\n", label);
        } else {
            log_system_error(ZLOG_ERROR, "CreateFile");
        }
        break;
    case podeska::SerialLineStep::Lock:
    case podeska::SerialLineStep::Exclusive:
        log_system_error(ZLOG_ERROR, "CreateFile");
        break;
    case podeska::SerialLineStep::GetSettings:
        log_system_error(ZLOG_ERROR, "GetCommState");
        break;
    case podeska::SerialLineStep::Baud:
        log_system_error(ZLOG_ERROR, "Unsupported Baud Rate");
        break;
    case podeska::SerialLineStep::SetSettings:
    case podeska::SerialLineStep::None:
        log_system_error(ZLOG_ERROR, "SetCommState");
        break;
    }
    return -1;
}

void CloseSerialPort(int handle)
{
    if (handle < 0)
        return;
    if (podeska::closeSerialLine(handle) == EBADF)
        log_write(ZLOG_ERROR, "%s attempted close on invalid handle %p\n", "CloseSerialPort",
                  reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
}

int SetSerialTimeouts(int handle, int /*readTimeoutMs*/, int /*writeTimeoutMs*/)
{
    // F_GETFD fails on a descriptor that is not open, which is how a closed handle is caught.
    if (handle < 0 || fcntl(handle, F_GETFD) < 0) {
        errno = EBADF;
        log_system_error(ZLOG_ERROR, "SetCommTimeouts");
        return -1;
    }
    return 0;
}

int ReadSerialPort(int handle, void* buffer, int count, int timeoutMs, int cancelFd)
{
    if (SetSerialTimeouts(handle, timeoutMs, 0) != 0)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    // A timeoutMs of 0 or below sets no limit; the deadline is still computed but msLeft then
    // ignores it.
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int got = 0;
    while (got < count) {
        const int ready = waitFor(handle, POLLIN, cancelFd, msLeft(limited, deadline));
        if (ready < 0) {
            log_system_error(ZLOG_ERROR, "ReadFile");
            return -1;
        }
        // A time-out ends the loop with whatever has arrived so far.
        if (ready == 0)
            break;
        const ssize_t n = read(handle, out + got, static_cast<size_t>(count - got));
        // EAGAIN or EINTR goes back to waiting instead of failing.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0) {
            // A read of 0 bytes is end of file on the port and is reported as an I/O failure.
            if (n == 0)
                errno = EIO;
            log_system_error(ZLOG_ERROR, "ReadFile");
            return -1;
        }
        got += static_cast<int>(n);
    }
    // A short read is only a warning: with count 4 and one byte before the deadline, 1 is
    // returned, not -1.
    if (got != count) {
        errno = ETIMEDOUT;
        log_system_error(ZLOG_WARNING, "ReadFile Timeout");
    }
    return got;
}

int WriteSerialPort(int handle, const void* bytes, int count, int timeoutMs, int cancelFd)
{
    if (SetSerialTimeouts(handle, 0, timeoutMs) != 0)
        return -1;
    const auto* in = static_cast<const unsigned char*>(bytes);
    const bool limited = timeoutMs > 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int put = 0;
    while (put < count) {
        // The write is tried first; poll is used only after the port reports it would block.
        const ssize_t n = write(handle, in + put, static_cast<size_t>(count - put));
        if (n > 0) {
            put += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            log_system_error(ZLOG_ERROR, "WriteFile");
            // On failure the bytes already written are returned, so a caller compares the result
            // against count.
            return put;
        }
        const int ready = waitFor(handle, POLLOUT, cancelFd, msLeft(limited, deadline));
        if (ready <= 0) {
            log_system_error(ZLOG_ERROR, "WriteFile");
            return put;
        }
    }
    return put;
}
