/*
 * Runs blocking HTTP GETs on a given network client. startGet issues the request, waitForEnd spins
 * a local event loop until the reply finishes, and replyError turns the reply's state into a
 * message. getBody gathers the body into memory under a size cap. downloadImage streams the body
 * into a save file, enforces a size limit, checks the first bytes for the image header and commits
 * only when every check passes. Each reply is owned by a unique_ptr, and its handlers use it as
 * their context object, so they are disconnected when it goes.
 */
#include "UpdateHttp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <memory>

namespace {

// Holds only Qt's translation functions, so the messages are translated in the UpdateHttp context.
struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(UpdateHttp)
};

} // namespace

namespace UpdateHttp {

namespace {

const QByteArray kImageMagic = QByteArrayLiteral("oxem");

std::unique_ptr<QNetworkReply> startGet(QNetworkAccessManager& client, const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    return std::unique_ptr<QNetworkReply>(client.get(request));
}

void waitForEnd(QNetworkReply& reply)
{
    // A reply that has finished already never emits finished again, so the loop is skipped.
    if (reply.isFinished())
        return;
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

// The reply's fault, or empty when it ended well.
QString replyError(const QNetworkReply& reply)
{
    // Both an abort and the transfer timeout end as a canceled operation, so this message stands
    // for either; the aborts made in this file set their own message first, and that message is
    // kept.
    if (reply.error() == QNetworkReply::OperationCanceledError)
        return TTexts::tr("no answer within the time limit");
    if (reply.error() != QNetworkReply::NoError)
        return reply.errorString();
    return {};
}

} // namespace

bool getBody(QNetworkAccessManager& client, const QUrl& url, int timeoutMs, qint64 maxBytes, QByteArray& body,
             QString& error)
{
    body.clear();
    error.clear();
    std::unique_ptr<QNetworkReply> reply = startGet(client, url, timeoutMs);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        body += reply->readAll();
        // Only the first overflow sets the message and aborts; the body keeps the bytes read so
        // far.
        if (body.size() > maxBytes && error.isEmpty()) {
            error = TTexts::tr("the answer is larger than %1 bytes").arg(maxBytes);
            reply->abort();
        }
    });
    waitForEnd(*reply);
    // After an abort the message already set is kept; otherwise the bytes still buffered are added
    // and the reply's own outcome decides.
    if (error.isEmpty()) {
        body += reply->readAll();
        error = replyError(*reply);
    }
    return error.isEmpty();
}

bool downloadImage(QNetworkAccessManager& client, const QUrl& url, int timeoutMs, const QString& target,
                   qint64 expectedSize, qint64 maxBytes, const std::function<void(qint64)>& progress,
                   QString& error)
{
    error.clear();
    if (expectedSize > maxBytes) {
        error = TTexts::tr("the list states %1 bytes, more than the %2 bytes an image may have")
                    .arg(expectedSize)
                    .arg(maxBytes);
        return false;
    }
    // Example: a listed size of 1000 caps the body at 1000 bytes, while a size of 0 falls back to
    // maxBytes.
    const qint64 limit = expectedSize > 0 ? expectedSize : maxBytes;
    const auto tooLarge = [&] {
        return expectedSize > 0
                   ? TTexts::tr("the image is larger than the %1 bytes the list states").arg(limit)
                   : TTexts::tr("the image is larger than %1 bytes").arg(limit);
    };
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    qint64 received = 0;
    QByteArray head;
    std::unique_ptr<QNetworkReply> reply = startGet(client, url, timeoutMs);
    auto take = [&] {
        if (!reply->isOpen() || !error.isEmpty())
            return;
        // Reading at most one byte past the limit shows an overflow without pulling in everything
        // buffered: with limit 100 and 98 received, up to 3 bytes are read, and a full 3 gives 101
        // > 100.
        const QByteArray piece = reply->read(limit - received + 1);
        if (piece.isEmpty())
            return;
        if (received + piece.size() > limit) {
            error = tooLarge();
            reply->abort();
            return;
        }
        // Collects the first four bytes across pieces, however small the pieces arrive.
        if (head.size() < kImageMagic.size())
            head += piece.left(kImageMagic.size() - head.size());
        if (file.write(piece) != piece.size()) {
            error = file.errorString();
            reply->abort();
            return;
        }
        received += piece.size();
        if (progress)
            progress(received);
    };
    // A size announced beforehand that is too large ends the download before its body.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (error.isEmpty() && length.isValid() && length.toLongLong() > limit) {
            error = tooLarge();
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), take);
    waitForEnd(*reply);
    // Drains what was buffered but not yet read when the reply finished.
    take();
    if (error.isEmpty())
        error = replyError(*reply);
    // A short body fails here too, e.g. 900 bytes received against 1000 listed.
    if (error.isEmpty() && expectedSize != 0 && received != expectedSize)
        error = TTexts::tr("received %1 bytes, the list states %2").arg(received).arg(expectedSize);
    if (error.isEmpty() && head != kImageMagic)
        error = TTexts::tr("not a firmware image (no \"oxem\" header)");
    if (error.isEmpty() && !file.commit())
        error = file.errorString();
    // On any error, target is not replaced.
    if (!error.isEmpty())
        file.cancelWriting(); // the temporary file goes when `file` does
    return error.isEmpty();
}

} // namespace UpdateHttp
