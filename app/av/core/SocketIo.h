#pragma once

#include <QByteArray>
#include <QString>

class TCancelToken;

// Blocking TCP steps for the action transports, each with its own time limit; every wait also
// watches the cancel token, so another thread can end a transfer at once. Errors come back as
// short texts ("connection refused", "timed out", "host not found", "cancelled", ...).
class TTcpSocket
{
public:
    explicit TTcpSocket(const TCancelToken* cancel) : m_cancel(cancel) {}
    ~TTcpSocket();
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;

    // Resolves the host (a name or an address) and connects to the first address that accepts.
    bool connectTo(const QString& host, int port, int timeoutMs);
    bool sendAll(const QByteArray& bytes, int timeoutMs);
    // Waits until data, the peer's end or `timeoutMs`; true when something can be read (data or
    // the end), false on time-out (no error) or failure (error set).
    bool waitReadable(int timeoutMs);
    // Reads what is there without waiting, at most `limit` bytes; appends to `into`. False at the
    // peer's end or a failure.
    bool readAvailable(QByteArray& into, qsizetype limit = 1 << 20);
    void close();

    QString error() const { return m_error; }
    bool peerClosed() const { return m_peerClosed; }

private:
    bool fail(const QString& error);
    bool failErrno(int err);
    // 1 ready, 0 timed out, -1 cancelled or failed (error set)
    int waitFor(short events, int timeoutMs);

    const TCancelToken* m_cancel;
    int m_fd = -1;
    bool m_peerClosed = false;
    QString m_error;
};
