/*
 * Performs one action request on the calling thread. An eventfd-based cancel token is watched by
 * the waits of the transfer. performActionRequest refuses requests that carry an error, otherwise
 * dispatches by transport to an HTTP GET or a TCP text send, and records the elapsed time. Empty
 * payloads succeed without touching the network.
 */
#include "ActionTransport.h"

#include "HttpGet.h"
#include "Logger.h"
#include "SocketIo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(ActionTransport)
};

} // namespace

// Non-blocking, so cancel() never blocks; if eventfd fails, m_fd stays negative.
TCancelToken::TCancelToken() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TCancelToken::~TCancelToken()
{
    if (m_fd >= 0)
        close(m_fd);
}

// Adds 1 to the counter. isCancelled only polls and never reads the counter, so a token stays
// cancelled once cancelled.
void TCancelToken::cancel()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

bool TCancelToken::isCancelled() const
{
    pollfd p{m_fd, POLLIN, 0};
    // A zero timeout gives a check that returns at once.
    return ::poll(&p, 1, 0) > 0;
}

namespace {

TActionResult performHttpGet(const QString& url, const TTransportLimits& limits, const TCancelToken* cancel)
{
    TActionResult result;
    // An empty URL counts as success.
    if (url.isEmpty()) {
        result.ok = true;
        result.detail = TTexts::tr("nothing to send");
        return result;
    }
    TLogger::debug(GeneralLogging, QStringLiteral("Action HTTP GET:") + url);
    const QByteArray encoded = encodeActionUrl(url);
    const THttpGetResult answer = httpGet(encoded, limits, cancel);
    if (!answer.ok) {
        TLogger::debug(GeneralLogging, QStringLiteral("Exception in VNBaseAction.performHTTPGetRequest (") +
                                           QString::fromLatin1(encoded) + QStringLiteral("). ") +
                                           answer.error);
        result.detail = answer.error;
        return result;
    }
    // Any status below 400 counts as success; for example, 404 gives ok false with detail "HTTP
    // 404".
    result.ok = answer.status < 400;
    result.detail = QStringLiteral("HTTP %1").arg(answer.status);
    return result;
}

// Failures end the attempt without a log line; the result carries them.
TActionResult sendTcpText(const TActionRequest& request, const TTransportLimits& limits,
                          const TCancelToken* cancel)
{
    TActionResult result;
    // Text of only blanks counts as success and opens no connection.
    if (request.text.trimmed().isEmpty()) {
        result.ok = true;
        result.detail = TTexts::tr("nothing to send");
        return result;
    }
    TLogger::debug(GeneralLogging,
                   QStringLiteral("Action TCP to:") + request.host + QStringLiteral("Text: ") + request.text);
    const int waitMs = std::clamp(request.waitMs, 0, limits.maxWaitMs);
    // One deadline for the whole exchange; with the default limits and a 400 ms wait it is
    // 5000+5000+400 = 10400 ms.
    const QDeadlineTimer whole(qint64(limits.tcpConnectMs) + limits.tcpReadMs + waitMs);
    TTcpSocket socket(cancel);
    // Each step gets the earlier of its own limit and the whole deadline.
    if (!socket.connectTo(request.host, request.port, std::min(whole, QDeadlineTimer(limits.tcpConnectMs))) ||
        !socket.sendAll(request.bytes, std::min(whole, QDeadlineTimer(limits.tcpReadMs)))) {
        result.detail = socket.error();
        return result;
    }
    QByteArray answer;
    // A wait of 0 skips reading; otherwise, whatever is available once the socket first turns
    // readable is read one time.
    if (waitMs > 0 && socket.waitReadable(std::min(whole, QDeadlineTimer(waitMs))))
        socket.readAvailable(answer);
    // An error while waiting or reading fails the action even though the bytes went out.
    if (!socket.error().isEmpty()) {
        result.detail = socket.error();
        return result;
    }
    result.ok = true;
    result.detail =
        TTexts::tr("sent %1 bytes, received %2 bytes").arg(request.bytes.size()).arg(answer.size());
    return result;
}

} // namespace

TActionResult performActionRequest(const TActionRequest& request, const TTransportLimits& limits,
                                   const TCancelToken* cancel)
{
    QElapsedTimer clock;
    clock.start();
    // The request is not sent, and elapsedMs stays 0.
    if (!request.error.isEmpty()) {
        TLogger::debug(GeneralLogging, QStringLiteral("Action not sent: ") + request.error);
        TActionResult refused;
        refused.detail = request.error;
        return refused;
    }
    TActionResult result = request.transport == TActionRequest::ETransport::HttpGet
                               ? performHttpGet(request.url, limits, cancel)
                               : sendTcpText(request, limits, cancel);
    result.elapsedMs = clock.elapsed();
    return result;
}
