#include "HttpGet.h"

#include "ActionTransport.h"
#include "SocketIo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(HttpGet)
};

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

struct TAnswerHead
{
    int status = 0;
    QByteArray location;
};

bool parseHead(const QByteArray& head, TAnswerHead& answer)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    if (statusLine.size() < 2 || !statusLine[0].startsWith("HTTP/"))
        return false;
    bool ok = false;
    answer.status = statusLine[1].toInt(&ok);
    if (!ok)
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("location", Qt::CaseInsensitive) == 0)
            answer.location = line.mid(colon + 1).trimmed();
    }
    return true;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and the head of its answer.
bool getOnce(const QUrl& url, const TTransportLimits& limits, const TCancelToken* cancel, TAnswerHead& answer,
             QString& error)
{
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        error = url.scheme().isEmpty() ? TTexts::tr("not an http address")
                                       : TTexts::tr("unsupported scheme \"%1\"").arg(url.scheme());
        return false;
    }
    if (url.host().isEmpty()) {
        error = TTexts::tr("no host in the address");
        return false;
    }
    TTcpSocket socket(cancel);
    if (!socket.connectTo(url.host(), url.port(80), limits.httpConnectMs)) {
        error = socket.error();
        return false;
    }
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray hostHeader = QUrl::toAce(url.host());
    if (url.host().contains(QLatin1Char(':')))
        hostHeader = '[' + url.host().toLatin1() + ']';
    if (url.port() != -1)
        hostHeader += ':' + QByteArray::number(url.port());
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + hostHeader +
                               "\r\nUser-Agent: Podeska\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if (!socket.sendAll(request, limits.httpReadMs)) {
        error = socket.error();
        return false;
    }
    QByteArray received;
    for (;;) {
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end >= 0) {
            if (parseHead(received.left(end), answer))
                return true;
            error = TTexts::tr("not an HTTP answer");
            return false;
        }
        if (received.size() > kMaxHeaderBytes) {
            error = TTexts::tr("answer header too long");
            return false;
        }
        if (!socket.waitReadable(limits.httpReadMs)) {
            error = socket.error().isEmpty() ? TTexts::tr("timed out") : socket.error();
            return false;
        }
        if (!socket.readAvailable(received, kMaxHeaderBytes + 4 - received.size())) {
            if (socket.peerClosed() && received.indexOf("\r\n\r\n") < 0) {
                // An answer without body may end with the connection.
                if (parseHead(received, answer))
                    return true;
                error = TTexts::tr("connection closed without an answer");
                return false;
            }
            if (!socket.peerClosed()) {
                error = socket.error();
                return false;
            }
        }
    }
}

} // namespace

QByteArray encodeActionUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

THttpGetResult httpGet(const QByteArray& encodedUrl, const TTransportLimits& limits,
                       const TCancelToken* cancel)
{
    THttpGetResult result;
    QUrl url = QUrl::fromEncoded(encodedUrl, QUrl::TolerantMode);
    for (int hop = 0;; ++hop) {
        result.finalUrl = url.toEncoded();
        TAnswerHead answer;
        if (!getOnce(url, limits, cancel, answer, result.error))
            return result;
        result.status = answer.status;
        if (!isRedirect(answer.status) || answer.location.isEmpty()) {
            result.ok = true;
            return result;
        }
        if (hop >= limits.maxRedirects) {
            result.error = TTexts::tr("too many redirects");
            return result;
        }
        url = url.resolved(QUrl::fromEncoded(answer.location, QUrl::TolerantMode));
    }
}
