/*
 * Fetches from an HTTP server on the loopback address using a blocking QTcpSocket. getOnce sends
 * one GET with Connection: close, feeds each received block to THttpAnswerReader, and calls
 * finish() when the peer closes. The reader is a byte-fed state machine over m_part (header, fixed
 * length, until close, chunk size, chunk data, chunk end, end). It keeps unparsed bytes in
 * m_pending and the body in m_body, and fails with a message on malformed or oversized answers.
 * httpGet follows redirects only to this computer and sends the bearer token only to the starting
 * port, while TTrelmRequest builds the request target and a readable form of it.
 */
#include "TrelmHttp.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <optional>

namespace {

constexpr int kMaxRedirects = 5;

enum class TLengthText
{
    Ok,
    NotANumber,
    TooLarge
};

// A length written as digits alone (no sign, blank or prefix) in base 10 or 16. Values above
// `limit` stop the arithmetic, so no number of digits can overflow it.
TLengthText readLength(QByteArrayView text, int base, qint64 limit, qint64& value)
{
    // Empty text is not a number. In base 10, hex letters are refused as well.
    if (text.isEmpty())
        return TLengthText::NotANumber;
    value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return TLengthText::NotANumber;
        // Once the value passes the limit, later digits are still checked but no longer multiplied
        // in. For example, with limit 100 and "99999", the value stops at 999 and marks TooLarge
        // after the third digit.
        if (!tooLarge) {
            value = value * base + digit;
            tooLarge = value > limit;
        }
    }
    return tooLarge ? TLengthText::TooLarge : TLengthText::Ok;
}

// Outside text for an error message: printable and short.
QString quoted(QByteArrayView text)
{
    constexpr qsizetype kShown = 40;
    QString s;
    // Bytes outside printable ASCII become '?'. Only the first 40 are shown, with "..." before the
    // closing quote when the text was cut.
    for (const char c : text.first(std::min(kShown, text.size())))
        s += (c >= 0x20 && c < 0x7F) ? QLatin1Char(c) : QLatin1Char('?');
    return QLatin1Char('"') + s + (text.size() > kShown ? QStringLiteral("...\"") : QStringLiteral("\""));
}

QString malformed(const QString& what)
{
    return QStringLiteral("Malformed HTTP answer: ") + what;
}

QString tooLarge(const QString& what)
{
    return QStringLiteral("HTTP answer too large: %1 (at most %2 bytes are accepted)")
        .arg(what)
        .arg(THttpAnswerReader::kMaxBody);
}

} // namespace

THttpAnswerReader::State THttpAnswerReader::feed(QByteArrayView bytes)
{
    if (m_state != State::NeedMore)
        return m_state;
    m_pending.append(bytes);
    // Each pass runs the current part's handler. The loop stops once the state leaves NeedMore, or
    // when a pass changed neither the part nor the pending size, which means more input is needed.
    for (;;) {
        const Part part = m_part;
        const qsizetype pending = m_pending.size();
        switch (m_part) {
        case Part::Header:
            readHeader();
            break;
        case Part::Length:
        case Part::ChunkData: {
            // Takes at most what the length or chunk still needs, and leaves any surplus pending.
            // For example, with 10 remaining and 25 pending, it appends 10 and keeps 15.
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(m_remaining, m_pending.size()));
            m_body.append(m_pending.constData(), take);
            m_pending.remove(0, take);
            m_remaining -= take;
            if (m_remaining == 0)
                m_part = m_part == Part::Length ? Part::End : Part::ChunkEnd;
            break;
        }
        case Part::UntilClose:
            // Without a length, only kMaxBody limits the body.
            if (m_body.size() + m_pending.size() > kMaxBody) {
                fail(tooLarge(QStringLiteral("the body without length goes on")));
                break;
            }
            m_body += m_pending;
            m_pending.clear();
            break;
        case Part::ChunkSize:
            readChunkSize();
            break;
        case Part::ChunkEnd:
            // Waits until both bytes of the CRLF after the chunk data are there.
            if (m_pending.size() < 2)
                break;
            if (!m_pending.startsWith("\r\n")) {
                fail(malformed(QStringLiteral("chunk data does not end where its size says")));
                break;
            }
            m_pending.remove(0, 2);
            m_part = Part::ChunkSize;
            break;
        case Part::End:
            // Any bytes after the answer's end are dropped.
            m_pending.clear();
            m_state = State::Done;
            break;
        }
        if (m_state != State::NeedMore || (m_part == part && m_pending.size() == pending))
            return m_state;
    }
}

THttpAnswerReader::State THttpAnswerReader::finish()
{
    if (m_state != State::NeedMore)
        return m_state;
    switch (m_part) {
    case Part::Header:
        // An empty buffer means the server closed without sending anything.
        fail(m_pending.isEmpty() ? QStringLiteral("Connection closed gracefully.")
                                 : QStringLiteral("Connection closed in the middle of the answer's header"));
        break;
    case Part::Length:
        // For example, a Content-Length of 100 with 60 received gives "Connection closed after 60
        // of 100 body bytes".
        fail(QStringLiteral("Connection closed after %1 of %2 body bytes")
                 .arg(m_body.size())
                 .arg(m_body.size() + m_remaining));
        break;
    case Part::UntilClose:
    case Part::End:
        m_state = State::Done;
        break;
    case Part::ChunkSize:
    case Part::ChunkData:
    case Part::ChunkEnd:
        fail(QStringLiteral("Connection closed in the middle of a chunked body"));
        break;
    }
    return m_state;
}

// Clearing body and pending leaves no partial data, and later feed or finish calls just return
// Failed.
void THttpAnswerReader::fail(const QString& message)
{
    m_state = State::Failed;
    m_error = message;
    m_body.clear();
    m_pending.clear();
}

void THttpAnswerReader::readHeader()
{
    // The header must end within kMaxHeader bytes; checked the same way whether the bytes come
    // at once or in pieces.
    const qsizetype end = m_pending.indexOf("\r\n\r\n");
    // end + 4 counts the blank line. When end is -1, that second test reads 3 > kMaxHeader, so
    // only the size test can fail an unfinished header.
    if ((end < 0 && m_pending.size() >= kMaxHeader) || end + 4 > kMaxHeader) {
        fail(malformed(QStringLiteral("header longer than %1 bytes").arg(kMaxHeader)));
        return;
    }
    if (end < 0)
        return;
    const QByteArray header = m_pending.left(end);
    m_pending.remove(0, end + 4);
    parseHeader(header);
}

void THttpAnswerReader::parseHeader(const QByteArray& header)
{
    // Lines are split on LF; trimmed() then removes the CR of each CRLF.
    const QList<QByteArray> lines = header.split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    const QList<QByteArray> words = statusLine.split(' ');
    bool numeric = false;
    m_status = words.value(1).toInt(&numeric);
    // The status must be exactly three digits and at least 100: "HTTP/1.1 200 OK" gives 200, while
    // "HTTP/1.1 20 OK" fails.
    if (!statusLine.startsWith("HTTP/") || !numeric || words.value(1).size() != 3 || m_status < 100) {
        fail(malformed(QStringLiteral("status line ") + quoted(statusLine)));
        return;
    }
    // The reason is what follows the version, the code and their two spaces, for example "OK".
    m_reason = statusLine.mid(words.value(0).size() + words.value(1).size() + 2);
    bool chunked = false;
    std::optional<qint64> contentLength;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no name before a colon is skipped rather than refused.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            qint64 length = 0;
            switch (readLength(value, 10, kMaxBody, length)) {
            case TLengthText::NotANumber:
                fail(malformed(QStringLiteral("Content-Length ") + quoted(value) +
                               QStringLiteral(" is not a number")));
                return;
            case TLengthText::TooLarge:
                fail(tooLarge(QStringLiteral("Content-Length ") + quoted(value)));
                return;
            case TLengthText::Ok:
                break;
            }
            // A repeated Content-Length is accepted only when it has the same value.
            if (contentLength && *contentLength != length) {
                fail(malformed(QStringLiteral("two different Content-Length values")));
                return;
            }
            contentLength = length;
        } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            chunked = true;
        } else if (name == "location") {
            // Only the last Location line is kept.
            m_location = value;
        }
    }
    // A chunked body carries its own lengths; Content-Length is then ignored.
    if (chunked) {
        m_part = Part::ChunkSize;
    } else if (contentLength) {
        m_part = Part::Length;
        m_remaining = *contentLength;
    } else {
        // With neither header, the body runs until the server closes, and finish() completes it.
        m_part = Part::UntilClose;
    }
}

void THttpAnswerReader::readChunkSize()
{
    const qsizetype eol = m_pending.indexOf("\r\n");
    if ((eol < 0 && m_pending.size() >= kMaxChunkLine) || eol + 2 > kMaxChunkLine) {
        fail(malformed(QStringLiteral("chunk size line longer than %1 bytes").arg(kMaxChunkLine)));
        return;
    }
    if (eol < 0)
        return;
    // chunk-size [ BWS ";" extension ] CRLF; extensions are ignored.
    QByteArrayView text = QByteArrayView(m_pending).first(eol);
    // The text is cut at ';' first and then loses trailing blanks, so "1a ;x" becomes "1a", which
    // is 26 bytes.
    if (const qsizetype semicolon = text.indexOf(';'); semicolon >= 0)
        text = text.first(semicolon);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    qint64 size = 0;
    switch (readLength(text, 16, kMaxBody, size)) {
    case TLengthText::NotANumber:
        fail(malformed(QStringLiteral("chunk size ") + quoted(text) +
                       QStringLiteral(" is not a hexadecimal number")));
        return;
    case TLengthText::TooLarge:
        fail(tooLarge(QStringLiteral("chunk size ") + quoted(text)));
        return;
    case TLengthText::Ok:
        break;
    }
    // The running total of the chunks is checked as each size arrives, before any of its data is
    // read.
    if (m_body.size() + size > kMaxBody) {
        fail(tooLarge(QStringLiteral("the chunks add up to more")));
        return;
    }
    m_pending.remove(0, eol + 2);
    // The last chunk ends the body; trailer fields after it are not read.
    m_part = size == 0 ? Part::End : Part::ChunkData;
    m_remaining = size;
}

namespace {

THttpResult getOnce(int port, const QByteArray& target, int connectTimeoutMs, int readTimeoutMs,
                    const QByteArray& bearerToken, QByteArray& redirect)
{
    THttpResult r;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    if (!socket.waitForConnected(connectTimeoutMs)) {
        r.errorMessage = socket.errorString();
        return r;
    }
    // The Authorization line is left out entirely when no token is given.
    const QByteArray authorization =
        bearerToken.isEmpty() ? QByteArray() : "Authorization: Bearer " + bearerToken + "\r\n";
    const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                               "\r\n" + authorization + "Accept: */*\r\nConnection: close\r\n\r\n";
    socket.write(request);
    // Waits until the whole request is written, with each wait bounded by the read timeout.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(readTimeoutMs)) {
            r.errorMessage = socket.errorString();
            return r;
        }
    }
    THttpAnswerReader reader;
    for (;;) {
        bool atEnd = false;
        // A timeout while still connected is an error. A failed wait after the peer closed is the
        // end of input: the remaining bytes are fed and finish() decides.
        if (!socket.waitForReadyRead(readTimeoutMs)) {
            if (socket.state() == QAbstractSocket::ConnectedState) {
                r.errorMessage = QStringLiteral("Read timed out");
                return r;
            }
            atEnd = true;
        }
        THttpAnswerReader::State state = reader.feed(socket.readAll());
        if (state == THttpAnswerReader::State::NeedMore && atEnd)
            state = reader.finish();
        if (state == THttpAnswerReader::State::Failed) {
            r.errorMessage = reader.error();
            return r;
        }
        if (state == THttpAnswerReader::State::NeedMore)
            continue;
        r.status = reader.status();
        // A 3xx with a Location hands the target back to httpGet. A 3xx without one falls through
        // and is reported as an error.
        if (r.status >= 300 && r.status < 400 && !reader.location().isEmpty()) {
            redirect = reader.location();
            return r;
        }
        if (r.status < 200 || r.status >= 300) {
            // For example, "HTTP/1.1 404 Not Found".
            r.errorMessage =
                QStringLiteral("HTTP/1.1 %1 %2").arg(r.status).arg(QString::fromLatin1(reader.reason()));
            return r;
        }
        r.ok = true;
        r.body = reader.body();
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
    // This is for display only, and names and values are not encoded here.
    QString s = QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(m_command);
    for (std::size_t i = 0; i < m_args.size(); ++i)
        s += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + m_args[i].first + QLatin1Char('=') +
             m_args[i].second;
    return s;
}

QByteArray TTrelmRequest::encodedTarget() const
{
    // Each piece is encoded on its own, so an '&', '=' or '/' inside the command or a value cannot
    // split the target.
    QByteArray t = '/' + QUrl::toPercentEncoding(m_command);
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        t += (i == 0 ? '?' : '&');
        t += QUrl::toPercentEncoding(m_args[i].first) + '=' + QUrl::toPercentEncoding(m_args[i].second);
    }
    return t;
}

THttpResult httpGet(int port, const QByteArray& target, int connectTimeoutMs, int readTimeoutMs,
                    const QByteArray& bearerToken)
{
    QByteArray currentTarget = target;
    int currentPort = port;
    // hop counts the redirects followed so far. Five are followed, and a redirect on the sixth
    // answer ends the loop.
    for (int hop = 0;; ++hop) {
        QByteArray redirect;
        THttpResult r = getOnce(currentPort, currentTarget, connectTimeoutMs, readTimeoutMs,
                                currentPort == port ? bearerToken : QByteArray(), redirect);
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
        // A Location without a port means port 80.
        currentPort = next.port(80);
        // Removing the scheme and authority leaves the path and query as the next target.
        currentTarget = next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        if (currentTarget.isEmpty())
            currentTarget = "/";
    }
}

bool loopbackPortListens(int port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port));
    // This only checks that a connection is accepted; abort() drops it at once without sending
    // anything.
    const bool listens = socket.waitForConnected(timeoutMs);
    socket.abort();
    return listens;
}
