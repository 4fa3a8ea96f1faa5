/*
 * Simulates an AV controller with two loopback listeners, one for HTTP and one for raw TCP. start
 * binds both and starts an accept thread that gives each connection its own thread. Every
 * connection is numbered from one shared counter and records its events, which go first to
 * Config::onEvent and then into m_events under m_lock, where waitFor and the query methods read
 * them. One eventfd, written by stop() and never read, ends every wait: accepting, reading, the
 * delay before an answer and the drip between its bytes.
 */
#include "AvSimulator.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace avsim {

namespace {

// Port 0 lets the kernel pick a free port; getsockname then reports the port actually bound into
// boundPort.
int listenOn(int port, int& boundPort, std::string& error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
        error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    boundPort = ntohs(a.sin_port);
    return fd;
}

void sendAll(int fd, const std::string& s)
{
    size_t sent = 0;
    while (sent < s.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return instead of SIGPIPE;
        // sending stops at the first error.
        const ssize_t n = ::send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

} // namespace

std::string formatEvent(const Event& e)
{
    const std::string conn = std::to_string(e.connection);
    switch (e.kind) {
    case Event::Kind::HttpRequest:
        return "http " + e.text;
    case Event::Kind::TcpConnect:
        return "tcp " + conn + " connect";
    case Event::Kind::TcpClose:
        return "tcp " + conn + " close";
    case Event::Kind::TcpData: {
        std::string line = "tcp " + conn + " data";
        // Room for a blank, two hex digits and the terminating zero; "A\r\n" becomes " 41 0D 0A".
        char hex[4];
        for (unsigned char c : e.text) {
            std::snprintf(hex, sizeof hex, " %02X", c);
            line += hex;
        }
        return line;
    }
    }
    // Reached only for a kind outside the enumerators.
    return {};
}

AvSimulator::AvSimulator(Config config)
    : m_config(std::move(config)), m_delayMs(m_config.delayMs), m_dripMs(m_config.dripMs),
      m_silent(m_config.silent)
{
}

AvSimulator::~AvSimulator()
{
    stop();
}

bool AvSimulator::start(std::string* error)
{
    std::string message;
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_httpListen = listenOn(m_config.httpPort, m_httpPort, message);
    if (m_httpListen >= 0)
        m_tcpListen = listenOn(m_config.tcpPort, m_tcpPort, message);
    // When the HTTP port fails the TCP port is never tried, so message holds the HTTP error;
    // stop() closes whatever was opened.
    if (m_httpListen < 0 || m_tcpListen < 0) {
        if (error)
            *error = message;
        stop();
        return false;
    }
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void AvSimulator::stop()
{
    if (m_stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    }
    // The accept thread is joined first, so no connection thread is added after the list has been
    // swapped out.
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard guard(m_threadsLock);
        threads.swap(m_connectionThreads);
    }
    for (std::thread& t : threads)
        t.join();
    // Each descriptor is reset to -1, so a second stop() writes nothing and closes nothing.
    for (int* fd : {&m_httpListen, &m_tcpListen, &m_stopFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void AvSimulator::acceptLoop()
{
    for (;;) {
        pollfd fds[3] = {{m_stopFd, POLLIN, 0}, {m_httpListen, POLLIN, 0}, {m_tcpListen, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        for (int i = 1; i <= 2; ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // One counter for both servers: the third connection is 3 whatever port it arrived on.
            const int connection = ++m_lastConnection;
            const bool http = i == 1;
            // Held while adding the thread, so stop() never swaps the list during an insertion.
            std::lock_guard guard(m_threadsLock);
            m_connectionThreads.emplace_back([this, fd, connection, http] {
                if (http)
                    serveHttp(fd, connection);
                else
                    serveTcp(fd, connection);
                ::close(fd);
            });
        }
    }
}

bool AvSimulator::pause(int ms) const
{
    pollfd p{m_stopFd, POLLIN, 0};
    // With ms of 0 or less this only checks whether the stop event is already set.
    return ms > 0 ? ::poll(&p, 1, ms) > 0 : ::poll(&p, 1, 0) > 0;
}

bool AvSimulator::waitReadable(int fd) const
{
    pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {fd, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR)
            return false;
    }
    // If the stop event and the socket are both ready, stopping wins; a peer that has closed also
    // wakes poll, and recv then returns 0.
    return !fds[0].revents && fds[1].revents;
}

void AvSimulator::serveHttp(int fd, int connection)
{
    std::string head;
    char buf[4096];
    // Reads until the blank line that ends the headers, or until 64 KiB have come; any body is
    // ignored.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        if (!waitReadable(fd))
            return;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return;
        head.append(buf, size_t(n));
    }
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    // "GET /a?b HTTP/1.1" gives sp1 3, sp2 10 and target "/a?b"; with a single space sp1 equals
    // sp2 and the target is empty.
    const std::string target = sp1 != sp2 ? requestLine.substr(sp1 + 1, sp2 - sp1 - 1) : std::string();
    // The recorded text stops before the protocol: "GET /a?b".
    record({Event::Kind::HttpRequest, connection, requestLine.substr(0, sp2), {}});
    if (m_silent) {
        // Silent mode drains the request until the peer closes or stop is signalled, and never
        // answers.
        while (waitReadable(fd) && ::recv(fd, buf, sizeof buf, 0) > 0) {
        }
        return;
    }
    if (pause(m_delayMs))
        return;
    const std::string redirect = "/redirect/";
    const std::string redirectPort = "/redirect-port/";
    std::string location;
    if (target.compare(0, redirect.size(), redirect) == 0) {
        location = "/" + target.substr(redirect.size());
    } else if (target.compare(0, redirectPort.size(), redirectPort) == 0) {
        const std::string rest = target.substr(redirectPort.size());
        const size_t slash = rest.find('/');
        location = "http://127.0.0.1:" + rest.substr(0, slash) +
                   (slash == std::string::npos ? "/" : rest.substr(slash));
    }
    if (!location.empty())
        answer(fd, "HTTP/1.1 302 Found\r\nLocation: " + location +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else
        answer(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                   "Connection: close\r\n\r\nOK");
}

void AvSimulator::serveTcp(int fd, int connection)
{
    record({Event::Kind::TcpConnect, connection, {}, {}});
    char buf[4096];
    while (waitReadable(fd)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        // Each recv is one event, so one message may be split over several TcpData events;
        // tcpPayloads joins them again.
        record({Event::Kind::TcpData, connection, std::string(buf, size_t(n)), {}});
        if (m_silent)
            continue;
        // Every chunk gets its own "OK\r\n"; when stop or a failed send ends the answer, no
        // TcpClose event is recorded.
        if (pause(m_delayMs) || !answer(fd, "OK\r\n"))
            return;
    }
    record({Event::Kind::TcpClose, connection, {}, {}});
}

bool AvSimulator::answer(int fd, const std::string& text) const
{
    // Read once, so a setDripMs during an answer applies only to the next one.
    const int drip = m_dripMs;
    if (drip <= 0) {
        sendAll(fd, text);
        return true;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // The pause comes before every byte but the first: "OK\r\n" with a drip of 100 takes about
        // 300 ms.
        if ((i > 0 && pause(drip)) || ::send(fd, text.data() + i, 1, MSG_NOSIGNAL) != 1)
            return false;
    }
    return true;
}

void AvSimulator::record(Event e)
{
    e.at = std::chrono::steady_clock::now();
    // Called on the serving thread before m_lock is taken, so the callback can call events()
    // without blocking on that mutex.
    if (m_config.onEvent)
        m_config.onEvent(e);
    std::lock_guard guard(m_lock);
    m_events.push_back(std::move(e));
    m_changed.notify_all();
}

std::vector<Event> AvSimulator::events() const
{
    std::lock_guard guard(m_lock);
    return m_events;
}

bool AvSimulator::waitFor(const std::function<bool(const std::vector<Event>&)>& pred, int timeoutMs) const
{
    std::unique_lock lk(m_lock);
    // pred runs with m_lock held; calling events() or another member that takes m_lock from it
    // would block on the same mutex.
    return m_changed.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return pred(m_events); });
}

std::vector<std::string> AvSimulator::httpTargets() const
{
    std::vector<std::string> targets;
    for (const Event& e : events())
        if (e.kind == Event::Kind::HttpRequest)
            targets.push_back(e.text.substr(e.text.find(' ') + 1));
    return targets;
}

std::vector<std::string> AvSimulator::tcpPayloads() const
{
    std::vector<std::pair<int, std::string>> byConnection;
    for (const Event& e : events()) {
        if (e.kind == Event::Kind::TcpConnect)
            byConnection.emplace_back(e.connection, std::string());
        else if (e.kind == Event::Kind::TcpData)
            for (auto& [c, bytes] : byConnection)
                if (c == e.connection)
                    bytes += e.text;
    }
    std::vector<std::string> payloads;
    for (auto& [c, bytes] : byConnection)
        payloads.push_back(std::move(bytes));
    return payloads;
}

} // namespace avsim
