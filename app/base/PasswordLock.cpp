/*
 * Turns the edit password into a stored digest and checks entries against it. makeDigest writes
 * the salted PBKDF2 form with the current iteration count. matches dispatches on the scheme prefix
 * to the salted or the older SHA-1 hex comparison, both ending in a constant-time byte compare.
 * checkPassword, setPassword and clearPassword change the digest held in the options and save
 * them. The iteration count is a process-wide atomic, so it can be read and set from any thread.
 */
#include "PasswordLock.h"

#include "AppOptions.h"
#include "Logger.h"
#include "Utils.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <sys/random.h>

namespace {

const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;
// A hand-edited count beyond this would only make every check hang.
constexpr qint64 kMaxIterations = 100'000'000;

// Only affects digests made from now on; matching reads the count stored in the digest.
std::atomic<int> g_iterations{200000};

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < count) {
        const ssize_t got = getrandom(bytes.data() + filled, size_t(count - filled), 0);
        if (got > 0)
            filled += got;
        // EINTR: try again; getrandom never fails otherwise once the pool is initialised.
    }
    return bytes;
}

QByteArray pbkdf2(const QString& password, const QByteArray& salt, unsigned iterations, int length)
{
    const QByteArray key = password.toUtf8();
    QByteArray out(length, Qt::Uninitialized);
    pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), iterations,
                       size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()),
                       size_t(length), reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    // Lengths are compared first; memeql_sec then compares the bytes in time that does not depend
    // on where they differ.
    return a.size() == b.size() && memeql_sec(a.constData(), b.constData(), size_t(a.size())) != 0;
}

bool matchesSalted(const QString& password, const QString& stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Exactly four "$"-separated fields are needed: scheme, count, salt, digest. Any other shape
    // matches nothing.
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    const qint64 count = parts[1].toLongLong(&ok);
    if (!ok || count < 1 || count > kMaxIterations)
        return false;
    const auto opts = QByteArray::AbortOnBase64DecodingErrors;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), opts);
    const auto digest = QByteArray::fromBase64Encoding(parts[3].toLatin1(), opts);
    // The derived key is made as long as the stored digest, so any stored length from 16 to 64
    // bytes can be checked. An empty salt or a base64 error matches nothing.
    if (!salt || !digest || salt.decoded.isEmpty() || digest.decoded.size() < 16 ||
        digest.decoded.size() > 64)
        return false;
    return sameBytes(pbkdf2(password, salt.decoded, unsigned(count), int(digest.decoded.size())),
                     digest.decoded);
}

} // namespace

namespace PasswordLock {

int iterations()
{
    return g_iterations.load();
}

void setIterations(int count)
{
    // Counts below 1 are raised to 1.
    g_iterations.store(qMax(1, count));
}

QString makeDigest(const QString& password)
{
    const QByteArray salt = randomBytes(kSaltBytes);
    const int count = iterations();
    const QByteArray digest = pbkdf2(password.trimmed(), salt, unsigned(count), kDigestBytes);
    return kScheme + QLatin1Char('$') + QString::number(count) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(digest.toBase64());
}

bool matches(const QString& entered, const QString& storedDigest)
{
    if (storedDigest.isEmpty())
        return false;
    const QString password = entered.trimmed();
    if (storedDigest.startsWith(kScheme + QLatin1Char('$')))
        return matchesSalted(password, storedDigest);
    // The older unsalted form; compared exactly, so a digest in upper case never matches.
    return sameBytes(sha1Hex(password).toUtf8(), storedDigest.toUtf8());
}

bool isPasswordSet(const TAppOptions& options)
{
    return !options.controlEditingPassword.isEmpty();
}

bool isUnsaltedDigest(const QString& storedDigest)
{
    return !storedDigest.isEmpty() && !storedDigest.startsWith(kScheme + QLatin1Char('$'));
}

bool checkPassword(TAppOptions& options, const QString& entered)
{
    if (!matches(entered, options.controlEditingPassword))
        return false;
    if (isUnsaltedDigest(options.controlEditingPassword)) {
        // makeDigest trims again, so the salted digest covers the same trimmed password that just
        // matched. The options hold the new digest and the result is true even when saving fails;
        // only the log line depends on the save.
        options.controlEditingPassword = makeDigest(entered);
        if (options.save())
            TLogger::info(QStringLiteral("The edit password is now kept as a salted digest"));
    }
    return true;
}

bool setPassword(TAppOptions& options, const QString& password)
{
    // The options are changed in memory even when save returns false.
    options.controlEditingPassword = makeDigest(password);
    options.advancedSettingsReadOnly = true;
    return options.save();
}

bool clearPassword(TAppOptions& options)
{
    options.controlEditingPassword.clear();
    options.advancedSettingsReadOnly = false;
    return options.save();
}

} // namespace PasswordLock
