#include "TrelmHttp.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <optional>

namespace {

constexpr int kMaxRedirects = 5;
constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

struct TResponseParser
{
    QByteArray data;
    int status = 0;
    QByteArray reason;
    QByteArray location;
    qsizetype headerEnd = -1;
    qint64 contentLength = -1;
    bool chunked = false;

    bool parseHeader()
    {
        headerEnd = data.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        const QList<QByteArray> lines = data.left(headerEnd).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        status = statusLine.value(1).toInt();
        reason = lines.value(0).trimmed().mid(statusLine.value(0).size() + statusLine.value(1).size() + 2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                contentLength = value.toLongLong();
            else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
                chunked = true;
            else if (name == "location")
                location = value;
        }
        headerEnd += 4;
        return true;
    }

    // The decoded body once it is complete; nullopt while more bytes are needed.
    std::optional<QByteArray> body(bool atEnd, bool& malformed) const
    {
        const QByteArray raw = data.mid(headerEnd);
        if (chunked) {
            QByteArray out;
            qsizetype pos = 0;
            for (;;) {
                const qsizetype eol = raw.indexOf("\r\n", pos);
                if (eol < 0)
                    break;
                bool ok = false;
                const qint64 size = raw.mid(pos, eol - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok || size < 0) {
                    malformed = true;
                    return std::nullopt;
                }
                if (size == 0)
                    return out;
                if (raw.size() < eol + 2 + size + 2)
                    break;
                out += raw.mid(eol + 2, size);
                pos = eol + 2 + size + 2;
            }
            if (atEnd)
                malformed = true;
            return std::nullopt;
        }
        if (contentLength >= 0) {
            if (raw.size() >= contentLength)
                return raw.left(contentLength);
            if (atEnd)
                malformed = true;
            return std::nullopt;
        }
        if (atEnd)
            return raw;
        return std::nullopt;
    }
};

THttpResult getOnce(int port, const QByteArray& target, int connectTimeoutMs, int readTimeoutMs,
                    QByteArray& redirect)
{
    THttpResult r;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    if (!socket.waitForConnected(connectTimeoutMs)) {
        r.errorMessage = socket.errorString();
        return r;
    }
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                               "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    socket.write(request);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(readTimeoutMs)) {
            r.errorMessage = socket.errorString();
            return r;
        }
    }
    TResponseParser p;
    for (;;) {
        bool atEnd = false;
        if (!socket.waitForReadyRead(readTimeoutMs)) {
            if (socket.state() == QAbstractSocket::ConnectedState) {
                r.errorMessage = QStringLiteral("Read timed out");
                return r;
            }
            atEnd = true;
        }
        p.data += socket.readAll();
        if (p.data.size() > kMaxBody) {
            r.errorMessage = QStringLiteral("Answer too large");
            return r;
        }
        if (p.headerEnd < 0 && !p.parseHeader()) {
            if (atEnd) {
                r.errorMessage = QStringLiteral("Connection closed gracefully.");
                return r;
            }
            continue;
        }
        bool malformed = false;
        const std::optional<QByteArray> body = p.body(atEnd, malformed);
        if (malformed) {
            r.errorMessage = QStringLiteral("Malformed HTTP answer");
            return r;
        }
        if (!body)
            continue;
        r.status = p.status;
        if (p.status >= 300 && p.status < 400 && !p.location.isEmpty()) {
            redirect = p.location;
            return r;
        }
        if (p.status < 200 || p.status >= 300) {
            r.errorMessage =
                QStringLiteral("HTTP/1.1 %1 %2").arg(p.status).arg(QString::fromLatin1(p.reason));
            return r;
        }
        r.ok = true;
        r.body = *body;
        return r;
    }
}

} // namespace

TTrelmRequest& TTrelmRequest::arg(const QString& name, const QString& value)
{
    m_args.emplace_back(name, value);
    return *this;
}

QString TTrelmRequest::displayText() const
{
    QString s = QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(m_command);
    for (std::size_t i = 0; i < m_args.size(); ++i)
        s += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + m_args[i].first + QLatin1Char('=') +
             m_args[i].second;
    return s;
}

QByteArray TTrelmRequest::encodedTarget() const
{
    QByteArray t = '/' + QUrl::toPercentEncoding(m_command);
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        t += (i == 0 ? '?' : '&');
        t += QUrl::toPercentEncoding(m_args[i].first) + '=' + QUrl::toPercentEncoding(m_args[i].second);
    }
    return t;
}

THttpResult httpGet(int port, const QByteArray& target, int connectTimeoutMs, int readTimeoutMs)
{
    QByteArray currentTarget = target;
    int currentPort = port;
    for (int hop = 0;; ++hop) {
        QByteArray redirect;
        THttpResult r = getOnce(currentPort, currentTarget, connectTimeoutMs, readTimeoutMs, redirect);
        if (redirect.isEmpty())
            return r;
        if (hop >= kMaxRedirects) {
            r.errorMessage = QStringLiteral("Too many redirects");
            return r;
        }
        const QUrl next = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(currentPort))
                              .resolved(QUrl::fromEncoded(redirect));
        const QString host = next.host();
        if (next.scheme() != QLatin1String("http") ||
            (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost"))) {
            r.ok = false;
            r.errorMessage = QStringLiteral("Redirect away from this computer refused: ") + next.toString();
            return r;
        }
        currentPort = next.port(80);
        currentTarget = next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        if (currentTarget.isEmpty())
            currentTarget = "/";
    }
}
