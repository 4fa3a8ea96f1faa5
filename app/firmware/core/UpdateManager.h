#pragma once

#include "FirmwareFileRules.h"
#include "FirmwareUpdateFileDetails.h"
#include "UpdateList.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QNetworkAccessManager;
class QThread;

enum EUpdateResult
{
    ErrorCouldNotConnectToUpdateServer = 0,
    UpdateCheckComplete = 1,
    UpdateDownloadComplete = 2,
};

// Posted to the object that asked for an update check: CheckStarted when the check begins,
// CheckComplete with its result when the server's list has been read (or could not be).
class TUpdateCheckEvent : public QEvent
{
public:
    static const QEvent::Type CheckStarted;  // QEvent::User + 300
    static const QEvent::Type CheckComplete; // QEvent::User + 301

    TUpdateCheckEvent(QEvent::Type type, EUpdateResult result) : QEvent(type), m_result(result) {}
    EUpdateResult result() const { return m_result; }

private:
    EUpdateResult m_result;
};

struct TUpdateManagerSettings
{
    QString dataFolder;    // where images are kept; empty: the per-user application data folder
    QString serverUrl;     // base address ending in "/"; empty: the options' velunorServerURL
    int timeoutMs = 10000; // for the connection and for every pause in an answer
    // The most an image download may bring when the list states no size (and the most a listed
    // size may be): 64 MiB, far above any tower image.
    qint64 maxImageBytes = qint64(64) * 1024 * 1024;
    // The file name rules of the tower the images are for; empty: the connected tower's.
    std::function<TFirmwareFileRules()> towerRules;
};

// Knows the firmware images that could go into the tower: those downloaded before into the data
// folder and those the update server lists. Checks the server, answers whether a newer image
// exists for a version and locale, downloads images and deletes superseded ones.
//
// Lives on the user-interface thread. Each check reads the server's list on a thread of its own
// with its own HTTP client; the list of images is shared through TFirmwareUpdateList, which is
// thread-safe. Downloads run on the calling (user-interface) thread.
class TUpdateManager : public QObject
{
    Q_OBJECT
public:
    explicit TUpdateManager(TUpdateManagerSettings settings = {}, QObject* parent = nullptr);
    // Waits for the checks still reading the server's list.
    ~TUpdateManager() override;

    // The process-wide manager, made on first use. Thread-safe.
    static TUpdateManager& instance();

    // Scans the data folder, deletes superseded images and starts reading the server's list;
    // returns at once. `formToNotify` gets the TUpdateCheckEvents of this check, queued.
    void checkForUpdate(QObject* formToNotify);
    // The first listed image for `currLocaleStr` (empty: "en-US", compared exactly) whose version
    // is higher than `currVer`.
    bool isUpdateAvailable(const TVNVersionNumber& currVer, const QString& currLocaleStr,
                           TFirmwareUpdateFileDetails& newVerDetails) const;
    // Downloads the image into the data folder, reporting downloadProgress on the way; blocks
    // (running the event loop) until it ends. A name that is not plain (letters, digits, ".", "_",
    // "-") is refused, and a download that breaks off, is not an image, has another size than the
    // list states or grows beyond maxImageBytes leaves no file behind and stops at once. Once the
    // image is in place, the older images of its locale are deleted.
    EUpdateResult downloadFirmwareFile(const QString& firmwareFileName);

    // A copy of the list of images.
    std::vector<TFirmwareUpdateFileDetails> updateList() const { return m_list->entries(); }
    QString dataFolder() const;

    // The name rules for the tower in question.
    TFirmwareFileRules rules() const;
    int CurrentFirmwareMajorVersion() const { return rules().CurrentFirmwareMajorVersion(); }
    int CurrentFirmwareVersion() const { return rules().CurrentFirmwareVersion(); }
    bool isValidFirmwareFileName(const QString& filename) const
    {
        return rules().isValidFirmwareFileName(filename);
    }
    bool isValidFirmwareFile(const QString& filePath) const { return rules().isValidFirmwareFile(filePath); }
    QString getFirmwareFileLocale(const QString& filename) const
    {
        return rules().getFirmwareFileLocale(filename);
    }

signals:
    // Bytes of the running download received so far.
    void downloadProgress(qint64 bytesReceived);

private:
    QString serverUrl() const;

    TUpdateManagerSettings m_settings;
    std::shared_ptr<TFirmwareUpdateList> m_list;
    QNetworkAccessManager* m_http = nullptr; // downloads; each check has its own
    bool m_downloading = false;
    std::vector<QThread*> m_checks;
};
