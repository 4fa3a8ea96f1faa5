/*
 * Opens a serial device raw at 9600 baud in non-blocking mode and does all of its waiting with
 * poll and deadlines. write loops over short writes. readUntil collects bytes until a caller's
 * predicate accepts them, the deadline passes or the other end hangs up. ask combines the two to
 * return a single line, and it keeps whatever arrives after that line in m_pending for the next
 * ask.
 */
#include "SerialEnd.h"

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

SerialEnd::SerialEnd(const std::string& path)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // On failure m_fd stays negative. write then sends nothing and readUntil returns an empty
    // string at once.
    if (m_fd < 0)
        return;
    termios t{};
    tcgetattr(m_fd, &t);
    // Raw mode turns off echo, line editing and CR/LF translation, so bytes arrive exactly as they
    // were sent.
    cfmakeraw(&t);
    cfsetspeed(&t, B9600);
    tcsetattr(m_fd, TCSANOW, &t);
}

SerialEnd::~SerialEnd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void SerialEnd::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (m_fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else {
            pollfd p{m_fd, POLLOUT, 0};
            // If the line stays unwritable for a second, or poll fails, the rest of the bytes are
            // dropped without any report.
            if (::poll(&p, 1, 1000) <= 0)
                return;
        }
    }
}

void SerialEnd::send(const std::string& command)
{
    write(command + "\r");
}

std::string SerialEnd::readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    while (m_fd >= 0 && !done(got)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        // A timeout or an interrupted poll loops back, and the deadline check ends the read.
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[1024];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) {
            ++m_reads;
            got.append(buf, std::size_t(n));
        } else if (n == 0 || (p.revents & (POLLHUP | POLLERR))) {
            m_hungUp = true;
            break;
        }
    }
    return got;
}

std::string SerialEnd::ask(const std::string& command, int timeoutMs)
{
    send(command);
    std::string text = m_pending + readUntil(
                                       [this](const std::string& s) {
                                           // m_pending is included so that a line already pending
                                           // ends the wait before any read.
                                           return (m_pending + s).find_first_of("\r\n") != std::string::npos;
                                       },
                                       timeoutMs);
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos) {
        // If no line end arrives in time, the partial text is kept for the next ask and an empty
        // string is returned.
        m_pending = text;
        return {};
    }
    std::size_t next = end;
    // A whole run of CR and LF is skipped. For example, "1\r\n2\r\n" returns "1" and leaves
    // "2\r\n" pending.
    while (next < text.size() && (text[next] == '\r' || text[next] == '\n'))
        ++next;
    m_pending = text.substr(next);
    return text.substr(0, end);
}
