#pragma once

#include "ActionRequest.h"

#include <QString>
#include <QtGlobal>

// The outcome of one action.
struct TActionResult
{
    QString actionName;
    bool ok = false;
    QString detail; // "HTTP 200", "sent 3 bytes, received 5 bytes", or the error
                    // ("connection refused", "timed out", "host not found", ...)
    qint64 elapsedMs = 0;
};

// Lets another thread end a transfer at once: every wait of a transfer also watches this token.
// Thread-safe.
class TCancelToken
{
public:
    TCancelToken();
    ~TCancelToken();
    TCancelToken(const TCancelToken&) = delete;
    TCancelToken& operator=(const TCancelToken&) = delete;

    void cancel();
    bool isCancelled() const;
    // A descriptor that becomes readable once cancelled (for poll()).
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Time limits of the transports, in milliseconds. Each request has one deadline for all of it:
// an HTTP GET, redirects included, httpConnectMs + httpReadMs; a TCP text tcpConnectMs +
// tcpReadMs + its wait time. Within that the connection has the connect limit, and sending and
// the answer the read limit (HTTP) or the read limit and then the wait time (TCP).
struct TTransportLimits
{
    int httpConnectMs = 5000;
    int httpReadMs = 2500;
    int tcpConnectMs = 5000;
    int tcpReadMs = 5000;
    int maxRedirects = 3;             // followed only to the same host and port
    int maxWaitMs = kMaxActionWaitMs; // a longer wait time of a TCP action counts as this
};

// Performs the request on the calling thread (blocking). The answer of the peer is read and
// otherwise ignored. A request with an error is not sent; the result carries the error.
// `cancel` may be null.
TActionResult performActionRequest(const TActionRequest& request, const TTransportLimits& limits,
                                   const TCancelToken* cancel);
