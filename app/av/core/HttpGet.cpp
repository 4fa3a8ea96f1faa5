/*
 * Performs a blocking HTTP/1.1 GET and reads only the answer's head, following redirects to the
 * same host and port. For each hop, `httpGet` calls `getOnce`, which validates the URL, connects a
 * `TTcpSocket`, sends a request with `Connection: close`, and feeds the received bytes to a
 * `THttpHeadReader` until it reports Done or Failed. The reader buffers bytes up to a limit, finds
 * the empty line that ends the head, and parses the status code and at most one Location header.
 * `redirectTarget` then checks the next URL before the loop continues. One deadline, built in
 * `httpGet`, is shared by all hops.
 */
#include "HttpGet.h"

#include "ActionTransport.h"
#include "SocketIo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <algorithm>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(HttpGet)
};

// One request and the head of its answer, within `whole`.
bool getOnce(const QUrl& url, const TTransportLimits& limits, const QDeadlineTimer& whole,
             const TCancelToken* cancel, THttpHeadReader& answer, QString& error)
{
    // The scheme is compared case-insensitively, so "HTTP" passes; an address without a scheme
    // gets its own message.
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
    // `std::min` picks the earlier of the overall deadline and the per-connection one. The port
    // defaults to 80.
    if (!socket.connectTo(url.host(), url.port(80), std::min(whole, QDeadlineTimer(limits.httpConnectMs)))) {
        error = socket.error();
        return false;
    }
    // Sending the request and reading the answer's head share one limit, however the peer
    // spreads its bytes over time.
    const QDeadlineTimer answerBy = std::min(whole, QDeadlineTimer(limits.httpReadMs));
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
    if (!socket.sendAll(request, answerBy)) {
        error = socket.error();
        return false;
    }
    // Each read takes at most `kMaxHeadBytes + 4` bytes, the most the reader will keep.
    while (answer.state() == THttpHeadReader::EState::NeedMore) {
        if (!socket.waitReadable(answerBy)) {
            error = socket.error().isEmpty() ? TTexts::tr("timed out") : socket.error();
            return false;
        }
        QByteArray received;
        const bool open = socket.readAvailable(received, THttpHeadReader::kMaxHeadBytes + 4);
        answer.feed(received);
        // A clean close lets `finish` parse a head that ended with the connection. Any other end
        // of reading is the socket's error. When the head is already complete, the loop simply
        // ends.
        if (!open && answer.state() == THttpHeadReader::EState::NeedMore) {
            if (!socket.peerClosed()) {
                error = socket.error();
                return false;
            }
            answer.finish();
        }
    }
    if (answer.state() == THttpHeadReader::EState::Failed) {
        error = answer.error();
        return false;
    }
    return true;
}

} // namespace

// Status and location are cleared so that a failed reader never reports values from an earlier
// parse.
THttpHeadReader::EState THttpHeadReader::failWith(const QString& error)
{
    m_error = error;
    m_status = 0;
    m_location.clear();
    return m_state = EState::Failed;
}

THttpHeadReader::EState THttpHeadReader::feed(QByteArrayView bytes)
{
    if (m_state != EState::NeedMore)
        return m_state;
    // The head ends at the first empty line ("\n\n" or "\n\r\n"); the search goes on where the
    // last one stopped.
    const qsizetype from = std::max<qsizetype>(0, m_received.size() - 2);
    // The buffer never grows past `kMaxHeadBytes + 4`. Once it is full the count is 0, and further
    // bytes are dropped.
    m_received.append(bytes.first(std::min(bytes.size(), kMaxHeadBytes + 4 - m_received.size())));
    for (qsizetype i = from; i < m_received.size(); ++i) {
        if (m_received.at(i) != '\n')
            continue;
        const qsizetype after = i + 1;
        // The head passed to `parse` stops before the newline that ends the last header line. A
        // '\r' left at a line's end is removed by the trimming in `parse`.
        if (after < m_received.size() && m_received.at(after) == '\n')
            return parse(QByteArrayView(m_received).first(i));
        if (after + 1 < m_received.size() && m_received.at(after) == '\r' && m_received.at(after + 1) == '\n')
            return parse(QByteArrayView(m_received).first(i));
    }
    // Fails only when no terminator was found and the buffer exceeds `kMaxHeadBytes`. The four
    // extra bytes leave room to find a terminator right after a head of the maximum size.
    if (m_received.size() > kMaxHeadBytes)
        return failWith(TTexts::tr("answer header too long"));
    return m_state;
}

THttpHeadReader::EState THttpHeadReader::finish()
{
    if (m_state != EState::NeedMore)
        return m_state;
    // Whitespace alone counts as no answer; otherwise the whole buffer is parsed as the head.
    if (m_received.trimmed().isEmpty())
        return failWith(TTexts::tr("connection closed without an answer"));
    return parse(m_received);
}

THttpHeadReader::EState THttpHeadReader::parse(QByteArrayView head)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    // `simplified` collapses runs of whitespace and strips a trailing '\r'. From "HTTP/1.1 302
    // Found\r", the second word "302" is the code. It must be exactly three digits and must not
    // start with '0', which keeps the status between 100 and 999.
    const QList<QByteArray> statusLine = lines.value(0).simplified().split(' ');
    const QByteArray code = statusLine.value(1);
    const bool digits = code.size() == 3 &&
                        std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!statusLine.value(0).startsWith("HTTP/") || !digits || code.at(0) == '0')
        return failWith(TTexts::tr("not an HTTP answer"));
    QByteArray location;
    bool seen = false;
    // Lines without a colon, or starting with one, are skipped. The header name is compared
    // case-insensitively after trimming, and only Location is kept.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = QByteArrayView(lines.at(i)).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.first(colon).trimmed().compare("location", Qt::CaseInsensitive) != 0)
            continue;
        if (seen)
            return failWith(TTexts::tr("the answer names more than one Location"));
        seen = true;
        location = line.sliced(colon + 1).trimmed().toByteArray();
        if (std::any_of(location.begin(), location.end(),
                        [](char c) { return uchar(c) < 0x20 || uchar(c) == 0x7f; }))
            return failWith(TTexts::tr("the answer's Location holds a control character"));
    }
    m_status = code.toInt();
    m_location = location;
    return m_state = EState::Done;
}

bool isHttpRedirect(int status)
{
    // Only these five codes lead to another hop; any other status, 300 or 304 included, is the
    // final answer.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The control-character check is repeated because this function also takes locations that did not
// come through `parse`.
QUrl redirectTarget(const QUrl& current, const QByteArray& location, QString& error)
{
    for (const char c : location) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7f) {
            error = TTexts::tr("the redirect's address holds a control character");
            return QUrl();
        }
    }
    const QUrl next = current.resolved(QUrl::fromEncoded(location, QUrl::TolerantMode));
    const bool sameServer = next.isValid() &&
                            next.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 &&
                            next.host().compare(current.host(), Qt::CaseInsensitive) == 0 &&
                            !next.host().isEmpty() && next.port(80) == current.port(80);
    if (!sameServer) {
        // User info is removed from the address shown in the message.
        error = TTexts::tr("redirect to %1 refused: only the same host and port are followed")
                    .arg(QString::fromLatin1(next.toEncoded(QUrl::RemoveUserInfo)));
        return QUrl();
    }
    return next;
}

QByteArray encodeActionUrl(const QString& url)
{
    return QUrl(url, QUrl::TolerantMode).toEncoded();
}

THttpGetResult httpGet(const QByteArray& encodedUrl, const TTransportLimits& limits,
                       const TCancelToken* cancel)
{
    THttpGetResult result;
    // The sum is taken in `qint64`, so two large `int` limits cannot overflow.
    const QDeadlineTimer whole(qint64(limits.httpConnectMs) + limits.httpReadMs);
    QUrl url = QUrl::fromEncoded(encodedUrl, QUrl::TolerantMode);
    // Hop 0 is the first request. With `maxRedirects` 2, hops 0 and 1 follow their redirects, and
    // a redirect at hop 2 fails: at most `maxRedirects` redirects and `maxRedirects + 1` requests.
    for (int hop = 0;; ++hop) {
        // Set before each request, so on failure it names the URL that failed.
        result.finalUrl = url.toEncoded();
        THttpHeadReader answer;
        if (!getOnce(url, limits, whole, cancel, answer, result.error))
            return result;
        result.status = answer.status();
        // A redirect status without a Location is returned as a successful answer with that
        // status.
        if (!isHttpRedirect(answer.status()) || answer.location().isEmpty()) {
            result.ok = true;
            return result;
        }
        if (hop >= limits.maxRedirects) {
            result.error = TTexts::tr("too many redirects (more than %1)").arg(limits.maxRedirects);
            return result;
        }
        url = redirectTarget(url, answer.location(), result.error);
        // An empty URL means `redirectTarget` refused and already filled `result.error`; `status`
        // still holds the redirect's code.
        if (url.isEmpty())
            return result;
    }
}
