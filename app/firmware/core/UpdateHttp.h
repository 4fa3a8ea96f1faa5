#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

// Blocking HTTP GETs of the update manager. Each runs a local event loop until the reply ends, so
// the client must belong to the calling thread. Redirects are followed unless they lead from https
// to http; `timeoutMs` bounds the wait for the connection and every pause in the data.
namespace UpdateHttp {

// The whole body, at most `maxBytes` of it (more is an error).
bool getBody(QNetworkAccessManager& client, const QUrl& url, int timeoutMs, qint64 maxBytes, QByteArray& body,
             QString& error);

// The body into `target`, through a temporary file beside it that replaces `target` only when the
// download is complete, its size equals `expectedSize` (unless that is 0) and it begins with
// "oxem". Otherwise the temporary file is deleted and `target` is left as it was. The download
// stops as soon as the body grows beyond `expectedSize`, or beyond `maxBytes` when no size is
// expected; an expected size above `maxBytes` is refused before any request. `progress` gets the
// bytes received so far after every piece.
bool downloadImage(QNetworkAccessManager& client, const QUrl& url, int timeoutMs, const QString& target,
                   qint64 expectedSize, qint64 maxBytes, const std::function<void(qint64)>& progress,
                   QString& error);

} // namespace UpdateHttp
