/*
 * A blocking TCP client over POSIX sockets, driven by deadlines and an optional cancel token. It
 * treats the token's descriptor becoming readable as a cancel. `connectTo` resolves the host,
 * trying numeric addresses on the calling thread and names on a detached thread. It then tries the
 * addresses with the two families taking turns, starting a new attempt every `kNextAttemptMs`
 * while earlier ones are still pending, and keeps the first that connects. `sendAll`,
 * `waitReadable` and `readAvailable` work on the nonblocking descriptor, with `waitFor` polling it
 * together with the cancel descriptor. A failure stores a message and closes the socket, leaving
 * `m_fd` at -1.
 */
#include "SocketIo.h"

#include "ActionTransport.h"

#include <QCoreApplication>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(SocketIo)
};

// Common connection errors get short translated texts; any other code takes the system's message.
QString errnoText(int err)
{
    switch (err) {
    case ECONNREFUSED:
        return TTexts::tr("connection refused");
    case ETIMEDOUT:
        return TTexts::tr("timed out");
    case ECONNRESET:
        return TTexts::tr("connection reset");
    case EHOSTUNREACH:
    case ENETUNREACH:
        return TTexts::tr("host unreachable");
    default: {
        char buf[256];
        return QString::fromLocal8Bit(strerror_r(err, buf, sizeof buf));
    }
    }
}

// Owns the list `getaddrinfo` returns and frees it once.
struct TAddresses
{
    addrinfo* list = nullptr;
    int status = 0;
    ~TAddresses()
    {
        if (list)
            freeaddrinfo(list);
    }
};

// A name lookup may take long and cannot be interrupted; it runs on a thread of its own, so a
// cancel ends the wait at once (the lookup then finishes unseen).
struct TLookup
{
    // Guards `result` between the lookup thread and the waiting caller. The shared ownership keeps
    // both alive for the thread after a cancel or timeout has returned.
    std::mutex lock;
    TAddresses result;
    // The lookup thread writes to this descriptor once, after it has stored its result; the
    // waiting poll wakes on it.
    int doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~TLookup() { ::close(doneFd); }
};

addrinfo hints(bool numericOnly)
{
    addrinfo h{};
    h.ai_family = AF_UNSPEC;
    h.ai_socktype = SOCK_STREAM;
    // `AI_NUMERICHOST` makes the first, inline lookup accept only address literals, so a host name
    // always goes to the thread.
    h.ai_flags = AI_ADDRCONFIG | (numericOnly ? AI_NUMERICHOST : 0);
    return h;
}

// Milliseconds to the deadline for poll(), never negative.
int msLeft(const QDeadlineTimer& deadline)
{
    // A negative remaining time means either forever, which gives -1 so `poll` waits without
    // limit, or already expired, which gives 0. Larger values are clamped to the range of `int`.
    const qint64 left = deadline.remainingTime();
    if (left < 0)
        return deadline.isForever() ? -1 : 0;
    return int(std::min<qint64>(left, std::numeric_limits<int>::max()));
}

// The addresses in the resolver's order, the families taking turns (the first family first).
std::vector<const addrinfo*> interleaved(const addrinfo* list)
{
    // The first family is that of the list's first entry. The list v6a, v6b, v4a becomes v6a, v4a,
    // v6b.
    std::vector<const addrinfo*> first, other;
    for (const addrinfo* a = list; a; a = a->ai_next)
        (a->ai_family == list->ai_family ? first : other).push_back(a);
    std::vector<const addrinfo*> order;
    for (size_t i = 0; i < std::max(first.size(), other.size()); ++i) {
        if (i < first.size())
            order.push_back(first[i]);
        if (i < other.size())
            order.push_back(other[i]);
    }
    return order;
}

// Connection attempts running side by side; the sockets left over are closed.
struct TAttempts
{
    std::vector<int> fds;
    ~TAttempts()
    {
        for (const int fd : fds)
            ::close(fd);
    }
    // Removing the descriptor keeps the destructor from closing it. Later indices shift down,
    // which is why `connectTo` walks the list backward.
    int take(size_t i)
    {
        const int fd = fds[i];
        fds.erase(fds.begin() + long(i));
        return fd;
    }
};

} // namespace

TTcpSocket::~TTcpSocket()
{
    close();
}

void TTcpSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool TTcpSocket::fail(const QString& error)
{
    m_error = error;
    close();
    return false;
}

bool TTcpSocket::failErrno(int err)
{
    return fail(errnoText(err));
}

// Returns 1 when ready, 0 on timeout with the socket still open and no error set, and -1 after a
// failure that closed the socket. Cancel is checked before timeout. EINTR retries with a fresh
// timeout. A negative descriptor is ignored by `poll`, so without a token only the socket is
// watched.
int TTcpSocket::waitFor(short events, QDeadlineTimer deadline)
{
    for (;;) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_cancel ? m_cancel->fd() : -1, POLLIN, 0}};
        const int n = ::poll(fds, 2, msLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failErrno(errno);
            return -1;
        }
        if (fds[1].revents) {
            fail(TTexts::tr("cancelled"));
            return -1;
        }
        if (n == 0)
            return 0;
        return 1;
    }
}

bool TTcpSocket::connectTo(const QString& host, int port, QDeadlineTimer deadline)
{
    // Closes any earlier connection and clears the peer-closed flag, so a reused object starts
    // clean.
    close();
    m_peerClosed = false;
    if (m_cancel && m_cancel->isCancelled())
        return fail(TTexts::tr("cancelled"));
    if (host.trimmed().isEmpty())
        return fail(TTexts::tr("no address"));
    if (port <= 0 || port > 65535)
        return fail(TTexts::tr("bad port %1").arg(port));
    const QByteArray name = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);

    auto lookup = std::make_shared<TLookup>();
    {
        const addrinfo h = hints(true);
        lookup->result.status = getaddrinfo(name.constData(), service.constData(), &h, &lookup->result.list);
    }
    // The numeric lookup failed, so the name is looked up on a thread. The thread captures copies
    // of the name and service because this call may return before it finishes.
    if (lookup->result.status != 0) {
        lookup->result.list = nullptr;
        std::thread([lookup, name, service] {
            const addrinfo h = hints(false);
            addrinfo* list = nullptr;
            const int status = getaddrinfo(name.constData(), service.constData(), &h, &list);
            std::lock_guard guard(lookup->lock);
            lookup->result.status = status;
            lookup->result.list = list;
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(lookup->doneFd, &one, sizeof one);
        }).detach();
        for (;;) {
            pollfd fds[2] = {{lookup->doneFd, POLLIN, 0}, {m_cancel ? m_cancel->fd() : -1, POLLIN, 0}};
            const int n = ::poll(fds, 2, msLeft(deadline));
            if (n < 0 && errno == EINTR)
                continue;
            if (fds[1].revents)
                return fail(TTexts::tr("cancelled"));
            // Both a timeout and any other `poll` failure end here with "timed out".
            if (n <= 0)
                return fail(TTexts::tr("timed out"));
            break;
        }
    }
    // After the event, the thread has stored its result. The lock orders this read after its
    // writes; on the numeric path it is uncontended.
    std::lock_guard guard(lookup->lock);
    if (lookup->result.status != 0 || !lookup->result.list)
        return fail(TTexts::tr("host not found"));

    const std::vector<const addrinfo*> order = interleaved(lookup->result.list);
    TAttempts pending;
    size_t next = 0;
    int lastErr = ETIMEDOUT;
    // Starts expired; it is consulted only once an attempt is pending.
    QDeadlineTimer nextStart(0);
    for (;;) {
        if (deadline.hasExpired())
            return fail(TTexts::tr("timed out"));
        // Start the next attempt when none is running or the running ones are slow to answer.
        while (next < order.size() && (pending.fds.empty() || nextStart.hasExpired())) {
            const addrinfo* a = order[next++];
            const int fd =
                ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                lastErr = errno;
                continue;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
                m_fd = fd;
                return true;
            }
            // EINPROGRESS means the nonblocking connect is under way; any other error drops this
            // address and keeps its errno.
            if (errno != EINPROGRESS) {
                lastErr = errno;
                ::close(fd);
                continue;
            }
            pending.fds.push_back(fd);
            nextStart = QDeadlineTimer(kNextAttemptMs);
        }
        // Every address failed to start and none is pending; the last errno is reported.
        if (pending.fds.empty())
            return failErrno(lastErr);

        std::vector<pollfd> fds;
        for (const int fd : pending.fds)
            fds.push_back({fd, POLLOUT, 0});
        fds.push_back({m_cancel ? m_cancel->fd() : -1, POLLIN, 0});
        int timeout = msLeft(deadline);
        // While addresses remain, the wait is shortened so the loop wakes in time to start the
        // next attempt.
        if (next < order.size())
            timeout = std::min(timeout, msLeft(nextStart));
        const int n = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failErrno(errno);
        if (fds.back().revents)
            return fail(TTexts::tr("cancelled"));
        // Walking backward keeps `fds[i]` matched to `pending.fds[i]` while `take` erases entries.
        // A writable socket whose `SO_ERROR` is 0 has connected; any other is closed and its error
        // kept.
        for (size_t i = pending.fds.size(); i-- > 0;) {
            if (!fds[i].revents)
                continue;
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(pending.fds[i], SOL_SOCKET, SO_ERROR, &err, &len);
            if (err == 0) {
                m_fd = pending.take(i);
                return true;
            }
            lastErr = err;
            ::close(pending.take(i));
        }
    }
}

bool TTcpSocket::sendAll(const QByteArray& bytes, QDeadlineTimer deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // `MSG_NOSIGNAL` keeps a closed peer from raising SIGPIPE; the send then fails with an
        // errno instead. A partial send loops for the rest.
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno(errno);
        // The buffer is full (EAGAIN) or nothing was sent, so wait until the socket is writable or
        // the deadline passes.
        const int ready = waitFor(POLLOUT, deadline);
        if (ready < 0)
            return false;
        if (ready == 0)
            return fail(TTexts::tr("timed out"));
    }
    return true;
}

bool TTcpSocket::waitReadable(QDeadlineTimer deadline)
{
    // False on timeout leaves the socket open and the error empty, which `getOnce` reports as
    // "timed out".
    return waitFor(POLLIN, deadline) > 0;
}

// Drains the socket until EAGAIN (true), the limit (true), the peer's close (false, with
// `m_peerClosed` set) or an error (false, socket closed). A chunk that crosses the limit is cut:
// with limit 65540, after 65536 bytes only 4 of the next 4096 are kept and the rest is discarded.
bool TTcpSocket::readAvailable(QByteArray& into, qsizetype limit)
{
    char buf[4096];
    for (qsizetype total = 0; total < limit;) {
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n > 0) {
            const qsizetype take = std::min<qsizetype>(n, limit - total);
            into.append(buf, take);
            total += take;
            continue;
        }
        if (n == 0) {
            m_peerClosed = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        failErrno(errno);
        return false;
    }
    return true;
}
