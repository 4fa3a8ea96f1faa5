#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

class TCancelToken;

// Blocking TCP steps for the action transports, each bounded by a deadline that the caller may
// share between steps; every wait also watches the cancel token, so another thread can end a
// transfer at once. Errors come back as short texts ("connection refused", "timed out",
// "host not found", "cancelled", ...).
class TTcpSocket
{
public:
    explicit TTcpSocket(const TCancelToken* cancel) : m_cancel(cancel) {}
    ~TTcpSocket();
    TTcpSocket(const TTcpSocket&) = delete;
    TTcpSocket& operator=(const TTcpSocket&) = delete;

    // Resolves the host (a name or an address) and connects to the first of its addresses that
    // accepts. The addresses are tried in the resolver's order with the families taking turns; when
    // one does not answer within kNextAttemptMs the next is tried beside it, so an address that
    // swallows connections does not use up the time of the others.
    bool connectTo(const QString& host, int port, QDeadlineTimer deadline);
    bool sendAll(const QByteArray& bytes, QDeadlineTimer deadline);
    // Waits until data, the peer's end or the deadline; true when something can be read (data or
    // the end), false on time-out (no error) or failure (error set).
    bool waitReadable(QDeadlineTimer deadline);
    // Reads what is there without waiting, at most `limit` bytes; appends to `into`. False at the
    // peer's end or a failure.
    bool readAvailable(QByteArray& into, qsizetype limit = 1 << 20);
    void close();

    QString error() const { return m_error; }
    bool peerClosed() const { return m_peerClosed; }

    static constexpr int kNextAttemptMs = 250;

private:
    bool fail(const QString& error);
    bool failErrno(int err);
    // 1 ready, 0 timed out, -1 cancelled or failed (error set)
    int waitFor(short events, QDeadlineTimer deadline);

    const TCancelToken* m_cancel;
    int m_fd = -1;
    bool m_peerClosed = false;
    QString m_error;
};
