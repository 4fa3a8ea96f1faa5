/*
 * Runs one feed download at a time through a network access manager and turns the answer into a
 * result that is logged and emitted. check() starts the request and collects the body as it
 * arrives, replyFinished() maps the reply to an error or a body, and resultOf() parses and
 * compares; then the check time is written to the state file and the single-shot timer is planned
 * from it. m_reply marks a check in flight: cleanup() drops it without a result, and
 * planAutomaticCheck() waits while it is set. Until init() the timer never starts.
 */
#include "SoftwareUpdateChecker.h"

#include "AppOptions.h"
#include "AppVersion.h"
#include "IniFile.h"
#include "Logger.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(SoftwareUpdateChecker)
};

const QString kSection = QStringLiteral("SoftwareUpdate");
const QString kLastCheckTime = QStringLiteral("LastCheckTime");

} // namespace

// The timer is single-shot because planAutomaticCheck restarts it after every finished check,
// measured from the stored check time.
TSoftwareUpdateChecker::TSoftwareUpdateChecker(TSoftwareUpdateSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_http(new QNetworkAccessManager(this)),
      m_automaticTimer(new QTimer(this))
{
    TLogger::registerLogType(LogTypeSoftwareUpdate,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Program Updates")), false);
    if (m_settings.stateFile.isEmpty())
        m_settings.stateFile = appDataFolder(PodeskaSubPath) + QStringLiteral("softwareupdate.ini");
    m_automaticTimer->setObjectName(QStringLiteral("SoftwareUpdateTimer"));
    m_automaticTimer->setSingleShot(true);
    connect(m_automaticTimer, &QTimer::timeout, this, [this] { check(false); });
}

TSoftwareUpdateChecker::~TSoftwareUpdateChecker()
{
    cleanup();
}

void TSoftwareUpdateChecker::setAppcastUrl(const QUrl& url)
{
    m_url = url;
}

QDateTime TSoftwareUpdateChecker::lastCheckTime() const
{
    TIniFile state;
    state.load(m_settings.stateFile);
    bool ok = false;
    // The time is stored as whole seconds since the epoch; missing, unreadable or non-positive
    // text gives an invalid time, which counts as never checked.
    const qint64 seconds = state.readString(kSection, kLastCheckTime, QString()).trimmed().toLongLong(&ok);
    return ok && seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC) : QDateTime();
}

void TSoftwareUpdateChecker::setAutomaticCheckForUpdates(bool on)
{
    m_automatic = on;
    planAutomaticCheck();
}

void TSoftwareUpdateChecker::init()
{
    m_started = true;
    planAutomaticCheck();
}

void TSoftwareUpdateChecker::cleanup()
{
    m_started = false;
    m_automaticTimer->stop();
    // The reply is disconnected before the abort so that its finished signal never reaches
    // replyFinished and no result is emitted; the local copy keeps it while m_reply is cleared.
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        TLogger::debug(LogTypeSoftwareUpdate, QStringLiteral("Software update check ended unfinished"));
    }
}

bool TSoftwareUpdateChecker::isChecking() const
{
    return !m_reply.isNull();
}

QString TSoftwareUpdateChecker::currentVersion() const
{
    return m_settings.currentVersion.isEmpty() ? fileVersionText() : m_settings.currentVersion;
}

QDateTime TSoftwareUpdateChecker::nextAutomaticCheck() const
{
    if (!m_automaticTimer->isActive())
        return {};
    // Derived from the timer's remaining milliseconds added to the current UTC time.
    return QDateTime::currentDateTimeUtc().addMSecs(m_automaticTimer->remainingTime());
}

void TSoftwareUpdateChecker::check(bool withUi)
{
    if (m_reply) {
        // One check at a time; a request with windows makes the running one show its outcome.
        m_withUi = m_withUi || withUi;
        return;
    }
    // A fresh check clears the body and size error of the previous one and stops the timer so that
    // an automatic check cannot start on top of it.
    m_withUi = withUi;
    m_body.clear();
    m_tooLarge.clear();
    m_automaticTimer->stop();
    TLogger::debug(LogTypeSoftwareUpdate,
                   QStringLiteral("Checking for a new program version: ") + m_url.toString());
    QNetworkRequest request(m_url);
    // Redirects are followed except from https to http; the transfer timeout aborts a connection
    // or a pause longer than timeoutMs, which arrives as OperationCanceledError in replyFinished.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_settings.timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Podeska/") + currentVersion());
    m_reply = m_http->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_body += m_reply->readAll();
        // Once the body passes maxFeedBytes the reply is aborted and the size error kept; the
        // empty test makes the text be set and the abort called only once.
        if (m_body.size() > m_settings.maxFeedBytes && m_tooLarge.isEmpty()) {
            m_tooLarge = TTexts::tr("the update feed is larger than %1 bytes").arg(m_settings.maxFeedBytes);
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &TSoftwareUpdateChecker::replyFinished);
}

void TSoftwareUpdateChecker::replyFinished()
{
    // m_reply is cleared first, so isChecking() is false for receivers of checkFinished and
    // planAutomaticCheck() below does not return early; a null reply means cleanup() already took
    // it.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    QString error = m_tooLarge;
    if (error.isEmpty()) {
        m_body += reply->readAll();
        // With no size error, a cancel here can only come from the transfer timeout, since
        // cleanup() disconnects before it aborts.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            error = TTexts::tr("no answer within the time limit");
        else if (reply->error() != QNetworkReply::NoError)
            error = reply->errorString();
    }
    TSoftwareUpdateResult result = resultOf(m_body, error);
    m_body.clear();
    result.withUi = m_withUi;
    // The time is written before the plan, so the next automatic check comes a whole interval
    // after this one, whether it succeeded or failed.
    rememberCheckTime();
    planAutomaticCheck();
    switch (result.kind) {
    case TSoftwareUpdateResult::UpdateAvailable:
        TLogger::info(QStringLiteral("Software update: version ") + result.item.displayVersion() +
                      QStringLiteral(" is available (running ") + result.currentVersion + QLatin1Char(')'));
        break;
    case TSoftwareUpdateResult::UpToDate:
        TLogger::info(QStringLiteral("Software update: running the newest version (") +
                      result.currentVersion + QLatin1Char(')'));
        break;
    case TSoftwareUpdateResult::CheckFailed:
        TLogger::error(QStringLiteral("Software update check failed: ") + result.error);
        break;
    }
    emit checkFinished(result);
}

TSoftwareUpdateResult TSoftwareUpdateChecker::resultOf(const QByteArray& body, QString error) const
{
    TSoftwareUpdateResult result;
    result.currentVersion = currentVersion();
    TAppcast feed;
    // A network or size error skips parsing; a feed that cannot be read adds the reader's text to
    // the error.
    if (error.isEmpty()) {
        feed = parseAppcast(body);
        if (!feed.error.isEmpty())
            error = TTexts::tr("the update feed cannot be read: %1").arg(feed.error);
    }
    if (!error.isEmpty()) {
        result.kind = TSoftwareUpdateResult::CheckFailed;
        result.error = m_url.toString() + QStringLiteral(": ") + error;
        return result;
    }
    const QString system = m_settings.systemVersion.isEmpty() ? osVersionText() : m_settings.systemVersion;
    const std::optional<TAppcastItem> newest = newestApplicableItem(feed, system);
    // No applicable item, or one that is not newer than the running version, counts as up to date.
    if (newest && compareAppVersions(newest->version, result.currentVersion) > 0) {
        result.kind = TSoftwareUpdateResult::UpdateAvailable;
        result.item = *newest;
    } else {
        result.kind = TSoftwareUpdateResult::UpToDate;
    }
    return result;
}

void TSoftwareUpdateChecker::rememberCheckTime()
{
    TIniFile state;
    state.load(m_settings.stateFile);
    state.writeString(kSection, kLastCheckTime, QString::number(QDateTime::currentSecsSinceEpoch()));
    QString error;
    if (!state.save(m_settings.stateFile, &error))
        TLogger::error(QStringLiteral("Software update: the last check time was not saved: ") + error);
}

void TSoftwareUpdateChecker::planAutomaticCheck()
{
    if (!m_started || !m_automatic) {
        m_automaticTimer->stop();
        return;
    }
    if (m_reply)
        return; // planned again when it has ended
    const QDateTime last = lastCheckTime();
    const qint64 interval = m_settings.checkIntervalMs;
    // Never checked: the first automatic check waits a whole interval (a check runs at start-up).
    const qint64 sinceLast = last.isValid() ? last.msecsTo(QDateTime::currentDateTimeUtc()) : 0;
    // Trace with a 24 h interval: a check 10 h ago gives 14 h; one 30 h ago gives 0 and the timer
    // fires at once; a stored time in the future makes sinceLast negative and is capped at a whole
    // interval.
    m_automaticTimer->start(int(qBound(qint64(0), interval - sinceLast, interval)));
}

QUrl TSoftwareUpdateChecker::feedUrl(const TAppOptions& options)
{
    return QUrl(trailingSlash(options.velunorServerURL) + options.softwareUpdateURLPath);
}

QString TSoftwareUpdateChecker::lastCheckLogLine(const QDateTime& lastCheck)
{
    const QLocale locale;
    const QString time =
        lastCheck.isValid()
            ? locale.toString(lastCheck.toUTC(), locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                                     locale.timeFormat(QLocale::LongFormat))
            : QStringLiteral("never");
    return QStringLiteral(">>>> Last software update check: ") + time + QStringLiteral(" <<<<");
}

void checkSoftwareUpdate(TSoftwareUpdateChecker& checker, const TAppOptions& options, bool withUi)
{
    checker.setAppcastUrl(TSoftwareUpdateChecker::feedUrl(options));
    TLogger::info(TSoftwareUpdateChecker::lastCheckLogLine(checker.lastCheckTime()));
    // Automatic checking is switched on before init() so that init plans the timer; the check
    // started right after stops that timer again until it ends.
    checker.setAutomaticCheckForUpdates(true);
    checker.init();
    if (withUi)
        checker.checkUpdateWithUi();
    else
        checker.checkUpdateWithoutUi();
}
