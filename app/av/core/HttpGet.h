#pragma once

#include <QByteArray>
#include <QString>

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

// One HTTP/1.1 GET (plain http) with the connect and read limits, following redirects. The
// answer's body is not read. Blocking; `cancel` may be null.
THttpGetResult httpGet(const QByteArray& encodedUrl, const TTransportLimits& limits,
                       const TCancelToken* cancel);
