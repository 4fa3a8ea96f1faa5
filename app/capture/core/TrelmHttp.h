#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <utility>
#include <vector>

// One request of the recording module: "http://127.0.0.1:<port>/<command>?name=value&...".
// Values are percent-encoded one by one (UTF-8), so names holding '&', '=', '#', '+' or blanks
// arrive intact; `displayText` is the URL as written before encoding, for the log.
class TTrelmRequest
{
public:
    TTrelmRequest(int port, const QString& command) : m_port(port), m_command(command) {}

    TTrelmRequest& arg(const QString& name, const QString& value);
    TTrelmRequest& arg(const QString& name, qint64 value) { return arg(name, QString::number(value)); }

    int port() const { return m_port; }
    QString displayText() const;
    // Path and query as sent: "/StartCapture?captureType=audio&outputPath=%2Ftmp%2Fa%20b.m4a".
    QByteArray encodedTarget() const;

private:
    int m_port;
    QString m_command;
    std::vector<std::pair<QString, QString>> m_args;
};

struct THttpResult
{
    bool ok = false;
    int status = 0;
    QByteArray body;
    QString errorMessage;
};

// Reads one HTTP/1.1 answer from the bytes of a connection as they arrive. Every length is
// checked before it is used: Content-Length and chunk sizes must be plain numbers (decimal, or
// hex digits only for a chunk) and no body may grow beyond kMaxBody, whatever the lengths claim.
// The reader gives the same result however the bytes are split into pieces.
class THttpAnswerReader
{
public:
    // The largest body accepted. The longest answer the module gives, its capture list, takes
    // about 300 bytes per capture: 4 MiB is over ten thousand captures, and still little enough
    // that a bad length never makes the client hold much memory.
    static constexpr qint64 kMaxBody = 4 * 1024 * 1024;
    // The status line and header fields; the module sends a few hundred bytes.
    static constexpr qsizetype kMaxHeader = 64 * 1024;
    // A chunk size line with its extensions.
    static constexpr qsizetype kMaxChunkLine = 1024;

    enum class State
    {
        NeedMore,
        Done,
        Failed
    };

    // Takes the next bytes of the connection; bytes after a complete answer are ignored.
    State feed(QByteArrayView bytes);
    // The connection ended: an answer without length ends here, any other unfinished one fails.
    State finish();

    State state() const { return m_state; }
    int status() const { return m_status; }
    const QByteArray& reason() const { return m_reason; }
    const QByteArray& location() const { return m_location; }
    // The decoded body once the state is Done.
    const QByteArray& body() const { return m_body; }
    // Why the state is Failed.
    const QString& error() const { return m_error; }

private:
    enum class Part
    {
        Header,
        Length,
        UntilClose,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        End
    };

    void readHeader();
    void parseHeader(const QByteArray& header);
    void readChunkSize();
    void fail(const QString& message);

    State m_state = State::NeedMore;
    Part m_part = Part::Header;
    QByteArray m_pending; // bytes received but not yet consumed
    int m_status = 0;
    QByteArray m_reason;
    QByteArray m_location;
    qint64 m_remaining = 0; // of the body (Length) or of the current chunk (ChunkData)
    QByteArray m_body;
    QString m_error;
};

// A small blocking HTTP/1.1 GET client for the loopback interface. It never runs an event
// loop, so it is safe on the UI thread (which it blocks for at most the two time-outs) and on
// threads without one. Redirects are followed, but only to loopback addresses. A non-empty
// `bearerToken` goes out as "Authorization: Bearer <token>", to `port` alone: a redirect to
// another port gets no secret. This function is thread-safe.
THttpResult httpGet(int port, const QByteArray& target, int connectTimeoutMs, int readTimeoutMs,
                    const QByteArray& bearerToken = {});

// Whether something listens on 127.0.0.1:`port`: a connection is made and closed at once,
// without a request. False when it is refused or not made within `timeoutMs`.
bool loopbackPortListens(int port, int timeoutMs);
