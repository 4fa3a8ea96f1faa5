#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

class TCancelToken;
struct TTransportLimits;

struct THttpGetResult
{
    bool ok = false;     // an answer arrived (any status)
    int status = 0;      // of the last answer, after redirects
    QString error;       // when !ok
    QByteArray finalUrl; // encoded, after redirects
};

// The URL as sent: characters that may not stand in a URL become percent escapes of their
// UTF-8 bytes; the URL's own separators stay.
QByteArray encodeActionUrl(const QString& url);

// One HTTP/1.1 GET (plain http), following redirects to the same host and port at most
// limits.maxRedirects times. One deadline covers the whole exchange, redirects included:
// limits.httpConnectMs + limits.httpReadMs; within it each connection has httpConnectMs and the
// request and its answer's head together httpReadMs. The answer's body is not read. Blocking;
// `cancel` may be null.
THttpGetResult httpGet(const QByteArray& encodedUrl, const TTransportLimits& limits,
                       const TCancelToken* cancel);

// The head of an HTTP answer (status line and header lines) as its bytes arrive.
class THttpHeadReader
{
public:
    enum class EState
    {
        NeedMore,
        Done,
        Failed
    };
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    // Takes the next bytes of the answer; bytes after the head are ignored.
    EState feed(QByteArrayView bytes);
    // The connection has ended: an answer without body may end with it.
    EState finish();

    EState state() const { return m_state; }
    int status() const { return m_status; }            // 100 to 999, when Done
    QByteArray location() const { return m_location; } // the Location header, trimmed; may be empty
    QString error() const { return m_error; }          // when Failed

private:
    EState parse(QByteArrayView head);
    EState failWith(const QString& error);

    QByteArray m_received;
    EState m_state = EState::NeedMore;
    int m_status = 0;
    QByteArray m_location;
    QString m_error;
};

bool isHttpRedirect(int status);

// Where a redirect from `current` leads: the Location resolved against `current`, when it is an
// http URL on the same host and port. Otherwise an empty URL and `error` says why.
QUrl redirectTarget(const QUrl& current, const QByteArray& location, QString& error);
