/*
 * Coordinates firmware update checks and downloads. checkForUpdate scans and prunes the data
 * folder on the calling thread, then hands a copied TCheckJob to a new thread. That thread fetches
 * and parses the server's list, adds its entries to the shared list, prunes again and queues a
 * completion event back to the caller. downloadFirmwareFile fetches one image on the calling
 * thread, marks it local in the list and deletes older images of its locale. Finished check
 * threads are deleted when the next check starts, and the remaining ones when the manager is
 * destroyed.
 */
#include "UpdateManager.h"

#include "AppOptions.h"
#include "LocalFirmwareFolder.h"
#include "Logger.h"
#include "ServerFirmwareList.h"
#include "UpdateHttp.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QThread>
#include <exception>
#include <stdexcept>

const QEvent::Type TUpdateCheckEvent::CheckStarted = QEvent::Type(QEvent::User + 300);
const QEvent::Type TUpdateCheckEvent::CheckComplete = QEvent::Type(QEvent::User + 301);

namespace {

const QString kListPath = QStringLiteral("updates/firmware/lst");
const QString kGetPath = QStringLiteral("updates/firmware/get/");
// Caps the server's list at 8 MiB; a larger answer fails the check.
constexpr qint64 kMaxListBytes = 8 * 1024 * 1024;

// Everything one check needs, copied, so that its thread shares nothing with the manager but the list.
struct TCheckJob
{
    QUrl listUrl;
    int timeoutMs = 0;
    QString folder;
    TFirmwareFileRules rules;
    std::shared_ptr<TFirmwareUpdateList> list;
    QPointer<QObject> notify; // only read on the user-interface thread
};

// No event is posted once the target object has been destroyed.
void postToForm(const QPointer<QObject>& form, QEvent::Type type, EUpdateResult result)
{
    if (form)
        QCoreApplication::postEvent(form.data(), new TUpdateCheckEvent(type, result));
}

void addServerEntries(const TServerFirmwareList& parsed, const TCheckJob& job)
{
    for (const TServerFirmwareEntry& entry : parsed.entries) {
        // Names the tower's rules reject are skipped, and an entry whose name is listed already,
        // e.g. by the local scan, is dropped by add, so the local details stay.
        if (!job.rules.isValidFirmwareFileName(entry.filename))
            continue;
        TFirmwareUpdateFileDetails details(entry.filename, job.rules);
        details.filesize = entry.filesize;
        details.description = entry.description;
        job.list->add(details);
    }
}

// The check's thread: reads and parses the server's list, cleans up, reports.
void checkForUpdateNow(const TCheckJob& job)
{
    // Starts as a failure and becomes UpdateCheckComplete only after the list has been read; an
    // XML parse error is logged, yet the check still counts as complete with the entries read
    // before it.
    EUpdateResult result = ErrorCouldNotConnectToUpdateServer;
    try {
        QNetworkAccessManager client;
        QByteArray body;
        QString error;
        if (!UpdateHttp::getBody(client, job.listUrl, job.timeoutMs, kMaxListBytes, body, error))
            throw std::runtime_error(error.toStdString());
        const TServerFirmwareList parsed = parseServerFirmwareList(body);
        addServerEntries(parsed, job);
        if (!parsed.error.isEmpty())
            TLogger::error(QStringLiteral("Update Check XML Error: ") + parsed.error);
        result = UpdateCheckComplete;
    } catch (const std::exception& e) {
        TLogger::debug(LogTypeUpdateSessions,
                       QStringLiteral("Exception Software Update: ") + QString::fromStdString(e.what()));
    }
    // The list and folder are pruned even after a failed read.
    LocalFirmwareFolder::cleanUp(job.folder, job.rules, *job.list);
    const QPointer<QObject> notify = job.notify;
    // Queued to the application object so that the lambda runs on the user-interface thread, where
    // the guarded pointer may be read.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [notify, result] { postToForm(notify, TUpdateCheckEvent::CheckComplete, result); },
        Qt::QueuedConnection);
}

bool isPlainFileName(const QString& name)
{
    // Also rejects names containing "..", which are made only of allowed characters.
    return FirmwareFileNames::isPlainName(name) && !name.contains(QLatin1String(".."));
}

} // namespace

TUpdateManager::TUpdateManager(TUpdateManagerSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_list(std::make_shared<TFirmwareUpdateList>()),
      m_http(new QNetworkAccessManager(this))
{
}

TUpdateManager::~TUpdateManager()
{
    // Blocks until each check thread has ended before deleting it.
    for (QThread* check : m_checks) {
        check->wait();
        delete check;
    }
}

TUpdateManager& TUpdateManager::instance()
{
    static TUpdateManager* manager = new TUpdateManager(); // lives until the process ends
    return *manager;
}

QString TUpdateManager::dataFolder() const
{
    // Made by the first download, not by a look at what is there.
    return m_settings.dataFolder.isEmpty() ? appDataFolderPath(PodeskaSubPath) : m_settings.dataFolder;
}

QString TUpdateManager::serverUrl() const
{
    return m_settings.serverUrl.isEmpty() ? TAppOptions::instance().velunorServerURL : m_settings.serverUrl;
}

TFirmwareFileRules TUpdateManager::rules() const
{
    return m_settings.towerRules ? m_settings.towerRules() : TFirmwareFileRules::forConnectedTower();
}

void TUpdateManager::checkForUpdate(QObject* formToNotify)
{
    TLogger::info(QStringLiteral("Checking for updates..."));
    const QPointer<QObject> notify(formToNotify);
    postToForm(notify, TUpdateCheckEvent::CheckStarted, UpdateCheckComplete);

    // The URL, folder and rules are copied now, so a later change does not reach a running check;
    // only the list is shared.
    TCheckJob job{QUrl(serverUrl() + kListPath), m_settings.timeoutMs, dataFolder(), rules(), m_list, notify};
    // The local scan runs before the thread starts, so a local image claims its file name before
    // the server's entry of that name.
    LocalFirmwareFolder::scan(job.folder, job.rules, *m_list);
    LocalFirmwareFolder::cleanUp(job.folder, job.rules, *m_list);

    // Threads from earlier checks that have finished are deleted here; running ones stay until a
    // later check or the destructor.
    std::erase_if(m_checks, [](QThread* check) {
        if (!check->isFinished())
            return false;
        delete check;
        return true;
    });
    QThread* check = QThread::create([job] { checkForUpdateNow(job); });
    check->setObjectName(QStringLiteral("UpdateCheck"));
    m_checks.push_back(check);
    check->start();
}

bool TUpdateManager::isUpdateAvailable(const TVNVersionNumber& currVer, const QString& currLocaleStr,
                                       TFirmwareUpdateFileDetails& newVerDetails) const
{
    // Returns the first match in list order, which is the order of adding and need not be the
    // highest version; the locale must match exactly.
    const QString locale = currLocaleStr.isEmpty() ? QStringLiteral("en-US") : currLocaleStr;
    TLogger::debug(GeneralLogging, QStringLiteral("isUpdateAvailable. CurrLocale: ") + locale);
    for (const TFirmwareUpdateFileDetails& entry : m_list->entries()) {
        TLogger::debug(GeneralLogging, QStringLiteral("isUpdateAvailable. Item: ") + entry.filename);
        if (entry.locale == locale && entry.version.higherThan(currVer)) {
            TLogger::debug(GeneralLogging, QStringLiteral("isUpdateAvailable. item highest"));
            newVerDetails = entry;
            return true;
        }
    }
    return false;
}

EUpdateResult TUpdateManager::downloadFirmwareFile(const QString& firmwareFileName)
{
    if (!isPlainFileName(firmwareFileName)) {
        TLogger::error(QStringLiteral("Refused to download a firmware file named: ") + firmwareFileName);
        return ErrorCouldNotConnectToUpdateServer;
    }
    // Refuses a second call made while downloadImage's event loop is handling user-interface
    // events.
    if (m_downloading) {
        TLogger::error(QStringLiteral("A firmware download is running already; refused: ") +
                       firmwareFileName);
        return ErrorCouldNotConnectToUpdateServer;
    }
    m_downloading = true;
    const QString folder = dataFolder();
    const QString target = QDir(folder).filePath(firmwareFileName);
    TLogger::debug(LogTypeUpdateSessions,
                   QStringLiteral("HTTP downloading ") + firmwareFileName + QStringLiteral(" to: ") + target);
    // An unlisted name gives an expected size of 0, so only maxImageBytes bounds the download and
    // no size comparison is made.
    const std::optional<TFirmwareUpdateFileDetails> listed = m_list->find(firmwareFileName);
    QString error;
    QDir().mkpath(folder);
    // The file name is percent-encoded into the URL after the get path.
    const bool ok = UpdateHttp::downloadImage(
        *m_http,
        QUrl(serverUrl() + kGetPath + QString::fromLatin1(QUrl::toPercentEncoding(firmwareFileName))),
        m_settings.timeoutMs, target, listed ? listed->filesize : 0, m_settings.maxImageBytes,
        [this](qint64 received) { emit downloadProgress(received); }, error);
    m_downloading = false;
    if (!ok) {
        TLogger::debug(LogTypeUpdateSessions, QStringLiteral("Exception Software Update: ") + error);
        return ErrorCouldNotConnectToUpdateServer;
    }
    TLogger::debug(LogTypeUpdateSessions, QStringLiteral("HTTP Download complete"));
    // The new image is on disk and checked: only now do the older ones of its locale go.
    m_list->markLocal(firmwareFileName, QFileInfo(target).size());
    LocalFirmwareFolder::removeSuperseded(folder, rules());
    return UpdateDownloadComplete;
}
