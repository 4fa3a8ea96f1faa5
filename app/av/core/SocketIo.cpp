#include "SocketIo.h"

#include "ActionTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(SocketIo)
};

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
    std::mutex lock;
    TAddresses result;
    int doneFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~TLookup() { ::close(doneFd); }
};

addrinfo hints(bool numericOnly)
{
    addrinfo h{};
    h.ai_family = AF_UNSPEC;
    h.ai_socktype = SOCK_STREAM;
    h.ai_flags = AI_ADDRCONFIG | (numericOnly ? AI_NUMERICHOST : 0);
    return h;
}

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

int TTcpSocket::waitFor(short events, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd fds[2] = {{m_fd, events, 0}, {m_cancel ? m_cancel->fd() : -1, POLLIN, 0}};
        const int left = std::max<qint64>(0, timeoutMs - clock.elapsed());
        const int n = ::poll(fds, 2, left);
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

bool TTcpSocket::connectTo(const QString& host, int port, int timeoutMs)
{
    close();
    m_peerClosed = false;
    if (m_cancel && m_cancel->isCancelled())
        return fail(TTexts::tr("cancelled"));
    if (host.trimmed().isEmpty())
        return fail(TTexts::tr("no address"));
    if (port <= 0 || port > 65535)
        return fail(TTexts::tr("bad port %1").arg(port));
    QElapsedTimer clock;
    clock.start();
    const QByteArray name = host.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(port);

    auto lookup = std::make_shared<TLookup>();
    {
        const addrinfo h = hints(true);
        lookup->result.status = getaddrinfo(name.constData(), service.constData(), &h, &lookup->result.list);
    }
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
            const int left = std::max<qint64>(0, timeoutMs - clock.elapsed());
            const int n = ::poll(fds, 2, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (fds[1].revents)
                return fail(TTexts::tr("cancelled"));
            if (n <= 0)
                return fail(TTexts::tr("timed out"));
            break;
        }
    }
    std::lock_guard guard(lookup->lock);
    if (lookup->result.status != 0 || !lookup->result.list)
        return fail(TTexts::tr("host not found"));

    int lastErr = ETIMEDOUT;
    for (addrinfo* a = lookup->result.list; a; a = a->ai_next) {
        m_fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (m_fd < 0) {
            lastErr = errno;
            continue;
        }
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(m_fd, a->ai_addr, a->ai_addrlen) == 0)
            return true;
        if (errno != EINPROGRESS) {
            lastErr = errno;
            close();
            continue;
        }
        const int left = int(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        const int ready = waitFor(POLLOUT, left);
        if (ready < 0)
            return false;
        if (ready == 0)
            return fail(TTexts::tr("timed out"));
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err == 0)
            return true;
        lastErr = err;
        close();
    }
    return failErrno(lastErr);
}

bool TTcpSocket::sendAll(const QByteArray& bytes, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return failErrno(errno);
        const int ready = waitFor(POLLOUT, int(std::max<qint64>(0, timeoutMs - clock.elapsed())));
        if (ready < 0)
            return false;
        if (ready == 0)
            return fail(TTexts::tr("timed out"));
    }
    return true;
}

bool TTcpSocket::waitReadable(int timeoutMs)
{
    return waitFor(POLLIN, timeoutMs) > 0;
}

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
