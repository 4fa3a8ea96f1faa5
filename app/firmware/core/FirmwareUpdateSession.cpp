/*
 * Drives one firmware update of a USB-connected tower and reports each step to a host. start()
 * refreshes the key file, serves the image and key from a fresh temporary folder through the wZTL
 * server, sends the boot command and suspends the host's tower link. The session then follows the
 * monitor's count of matching devices to see the tower leave and return, opens a library session
 * on its port and polls its status on a timer. A watchdog, re-armed on progress, aborts a stalled
 * update, and every ending runs through finish(), which stops everything, records history, resumes
 * the link and tells the host.
 */
#include "FirmwareUpdateSession.h"

#include "CommsMod.h"
#include "Logger.h"
#include "PrivateFile.h"
#include "UpdateHistory.h"
#include "fendrel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>

namespace {

const QString kVendorA = QStringLiteral("VID_6C2E");
const QString kVendorB = QStringLiteral("VID_7A51");
const QString kProduct = QStringLiteral("PID_7314");

void debugLog(const QString& text)
{
    TLogger::debug(TFirmwareUpdateSession::LogTypeUpdateSessions, text);
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString defaultFailure()
{
    return QObject::tr("An error occurred and the device could not be updated. \rClose this message, "
                       "turn the device off and back on and start the update again.");
}

using TSessionStop = std::function<int(wztlSession_t*)>;

// True when the library let go of the session (its record is freed); false when it is still the
// caller's. A fault inside the library counts as stopped: the record's state is then unknown.
bool tryStop(const TSessionStop& stop, wztlSession_t* session)
{
    try {
        return (stop ? stop(session) : wZTL_Session_Stop(session)) != WZTL_STOP_NOT_DONE;
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("WinZTL crashed on Session Stop: ") +
                       QString::fromLocal8Bit(ex.what()));
        return true;
    }
}

// Stops a library session again and again until it stops, outliving the update session that
// started it (the update window closes after its message).
class TBackgroundStop : public QObject
{
public:
    // The caller has just failed its own stop, so the first retry waits one interval.
    TBackgroundStop(wztlSession_t* session, TSessionStop stop, int intervalMs)
        : m_session(session), m_stop(std::move(stop))
    {
        // Counts live retriers for pendingStops(); the destructor takes the count back.
        ++count();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!tryStop(m_stop, m_session))
                return;
            debugLog(QStringLiteral("Update session stopped on a later try"));
            m_timer.stop();
            // The retrier has no parent and frees itself once the library lets go of the session.
            deleteLater();
        });
        m_timer.start(intervalMs);
    }
    ~TBackgroundStop() override { --count(); }

    static int& count()
    {
        // A function-local static, so the count exists before the first retrier is built.
        static int pending = 0;
        return pending;
    }

private:
    wztlSession_t* m_session;
    TSessionStop m_stop;
    QTimer m_timer;
};

} // namespace

int TFirmwareUpdateSession::pendingStops()
{
    return TBackgroundStop::count();
}

void TFirmwareUpdateSession::registerLogTypes()
{
    TLogger::registerLogType(LogTypeUpdateSessions,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Firmware Update")), false);
}

TFirmwareUpdateSession::TFirmwareUpdateSession(IFirmwareUpdateSessionHost* host,
                                               TUSBSerialDeviceMonitor* monitor, TCommsModule* link,
                                               TFirmwareUpdateSessionSettings settings, QObject* parent)
    : QObject(parent), m_host(host), m_monitor(monitor), m_link(link), m_settings(std::move(settings))
{
    registerLogTypes();
    // The status and watchdog timers are single-shot: pollStatus() re-arms the status timer only
    // while an update runs, and each change in transferred bytes re-arms the watchdog.
    statusTimer.setSingleShot(true);
    statusTimer.setInterval(m_settings.statusPollMs);
    timeoutTimer.setSingleShot(true);
    timeoutTimer.setInterval(m_settings.watchdogMs);
    // waitTimer is also single-shot, and each wait step connects its own timeout handler before
    // starting it.
    waitTimer.setSingleShot(true);
    connect(&statusTimer, &QTimer::timeout, this, &TFirmwareUpdateSession::pollStatus);
    connect(&timeoutTimer, &QTimer::timeout, this, &TFirmwareUpdateSession::watchdogFired);
    if (m_monitor) {
        // Both vendor IDs are watched with the one product ID, matching the sum that towerCount()
        // returns.
        m_monitor->addListener(kVendorA, kProduct, this);
        m_monitor->addListener(kVendorB, kProduct, this);
    }
}

TFirmwareUpdateSession::~TFirmwareUpdateSession()
{
    if (m_monitor)
        m_monitor->removeListener(this);
    // Cleared first so that stopUpdate() below sends no progress change to the host.
    m_host = nullptr; // may be gone already
    stopUpdate();
}

int TFirmwareUpdateSession::towerCount() const
{
    // Without a monitor the count is 0, which sends waitToLeave() straight to waiting for the
    // return.
    if (!m_monitor)
        return 0;
    return m_monitor->numConnected(kVendorA, kProduct) + m_monitor->numConnected(kVendorB, kProduct);
}

QString TFirmwareUpdateSession::supportText(const QString& lead) const
{
    return lead + tr("Please visit ") + m_settings.supportPage + tr(" for support.");
}

bool TFirmwareUpdateSession::copyFileToAppDataFolder(const QString& appDataFolder, const QString& source,
                                                     bool mfgName, const QString& supportPage,
                                                     QString& destination, QString& error)
{
    // With mfgName the copy takes the fixed manufacturing name, otherwise the source's own file
    // name; appDataFolder is joined as it is, so it needs its trailing separator.
    destination = appDataFolder + (mfgName ? MfgImageName : QFileInfo(source).fileName());
    // When source and destination name the same file, compared as absolute paths and without
    // regard to case, the file counts as already copied.
    if (QFileInfo(source).absoluteFilePath().compare(QFileInfo(destination).absoluteFilePath(),
                                                     Qt::CaseInsensitive) == 0)
        return true;
    const QString support = tr("Please visit ") + supportPage + tr(" for support.");
    if (!QFile::exists(source)) {
        error =
            tr("The update could not be completed because the update file could not be found. ") + support;
        return false;
    }
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(destination);
    QFile file(source);
    if (!file.copy(destination)) {
        TLogger::error(QStringLiteral("Could not copy ") + quoted(source) + QStringLiteral(" to ") +
                       quoted(destination) + QStringLiteral(". Error: ") + file.errorString());
        error = tr("The update could not be completed. ") + support;
        return false;
    }
    return true;
}

bool TFirmwareUpdateSession::copyKeysetFile(const QString& source, const QString& target, QString& error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    const QByteArray bytes = in.readAll();
    // A read error after a successful open is still a failure, so a partial key is never written.
    if (in.error() != QFileDevice::NoError) {
        error = in.errorString();
        return false;
    }
    // The key file is a secret: the user's copy is the user's alone, whatever the original's mode.
    return writePrivateFile(target, bytes, &error);
}

bool TFirmwareUpdateSession::ensureKeysetFile()
{
    const QString target = m_settings.appDataFolder + KeysetFileName;
    const QString source = QDir(m_settings.programFolder).filePath(KeysetFileName);
    const QFileInfo have(target);
    const QFileInfo offered(source);
    // The administrator may replace the program folder's key file: a newer one replaces the copy.
    const bool stale = have.exists() && offered.exists() && offered.lastModified() > have.lastModified();
    if (!have.exists() || stale) {
        QString error;
        if (!offered.exists()) {
            TLogger::error(QStringLiteral("Keyset file not found ") + quoted(source) +
                           QStringLiteral(". Error: ") + QString::fromLocal8Bit(std::strerror(ENOENT)));
        } else if (!copyKeysetFile(source, target, error)) {
            TLogger::error(QStringLiteral("Cannot copy keyset file to ") + quoted(target) +
                           QStringLiteral(": ") + error);
        } else if (stale) {
            debugLog(QStringLiteral("Keyset file replaced by the newer ") + quoted(source));
        }
    }
    // Success is judged by whether a copy exists afterwards, so when refreshing a stale copy
    // fails, the update goes on with the old copy.
    if (QFile::exists(target))
        return true;
    TLogger::error(QStringLiteral("Could not copy keyset file to ") + quoted(m_settings.appDataFolder));
    return false;
}

void TFirmwareUpdateSession::setPhase(EFirmwareUpdatePhase phase)
{
    m_phase = phase;
    if (m_host)
        m_host->updatePhaseChanged(phase);
}

void TFirmwareUpdateSession::setTitle(const QString& text)
{
    if (m_host)
        m_host->updateTitleChanged(text);
}

void TFirmwareUpdateSession::setStatus(const QString& text)
{
    if (m_host)
        m_host->updateStatusChanged(text);
}

bool TFirmwareUpdateSession::start(int port, const QString& fileName)
{
    // Only a Ready session starts. Past this check the result is always true, even if the update
    // fails a few lines later, because every failure reaches the host through finish().
    if (m_phase != EFirmwareUpdatePhase::Ready)
        return false;
    portNumber = port;
    // Only the image's name is passed in; the image itself is looked up in appDataFolder.
    filename = m_settings.appDataFolder + fileName;
    // The start time and the elapsed timer feed the history entry that finish() writes.
    m_startedAt = QDateTime::currentDateTimeUtc();
    m_elapsed.start();
    setPhase(EFirmwareUpdatePhase::Starting);
    if (m_host)
        m_host->updateProgressChanged(EFirmwareProgressStyle::Marquee, 0, 0);
    if (!ensureKeysetFile()) {
        finish(EFirmwareUpdateResult::Abort, supportText(tr("The update could not be completed. ")));
        return true;
    }
    const QFileInfo image(filename);

    // The number of matching devices before the boot command is the reference for both waits: the
    // tower leaving changes it, and its return restores it.
    com_ports = towerCount();
    debugLog(QStringLiteral(">>> %1 Com Port(s) connected. <<<").arg(com_ports));

    QString failure;
    // The boot command goes out only after the server has started; either failure ends the update
    // with its own message.
    if (!startServer(failure) || !sendBootCommand(image.fileName(), failure)) {
        fail(failure);
        return true;
    }

    if (m_host)
        m_host->updateProgressChanged(EFirmwareProgressStyle::Normal, 0, 0);
    setTitle(tr("Update in progress. Please wait...\r\rDo not disconnect the device."));
    setStatus(tr("Initializing..."));
    timeoutTimer.start();
    update_bytes_transferred = 0;
    // Remembered so that finish() resumes the tower link only when this session suspended it.
    towerSuspended = true;
    if (m_host)
        m_host->suspendTowerLink();
    waitToLeave();
    return true;
}

bool TFirmwareUpdateSession::prepareServedFolder(QString& folder)
{
    const QFileInfo image(filename);
    const QString key = m_settings.appDataFolder + KeysetFileName;
    auto served =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/podeska-update-XXXXXX"));
    QString error;
    // The steps run in order and stop at the first error: folder created, image present, image
    // copied, key copied.
    if (!served->isValid()) {
        error = served->errorString();
    } else if (!image.isFile()) {
        error = QStringLiteral("no image ") + quoted(filename);
    } else if (!QFile::copy(filename, served->filePath(image.fileName()))) {
        error = QStringLiteral("cannot copy ") + quoted(filename);
    } else if (!QFile::copy(key, served->filePath(KeysetFileName))) {
        error = QStringLiteral("cannot copy ") + quoted(key);
    }
    if (!error.isEmpty()) {
        TLogger::error(QStringLiteral("Could not prepare the folder the update is served from: ") + error);
        return false;
    }
    // The size of the served copy is the byte count that wholeImageSent() expects the library to
    // report.
    m_imageBytes = QFileInfo(served->filePath(image.fileName())).size();
    folder = served->path();
    m_servedFolder = std::move(served);
    return true;
}

bool TFirmwareUpdateSession::startServer(QString& failure)
{
    QString folder;
    int result = 2; // the image cannot be accessed
    if (prepareServedFolder(folder)) {
        const QString logPath = m_settings.appDataFolder + QStringLiteral("winztl.log");
        debugLog(QStringLiteral("Update Start Server: ") + folder);
        // This value is kept only if the call throws; like any result other than 1 or 2, it leads
        // to the general message.
        result = 3;
        try {
            result = wZTL_Server_Control(1, QFile::encodeName(folder).constData(),
                                         QFile::encodeName(logPath).constData());
        } catch (const std::exception& ex) {
            TLogger::error(QStringLiteral("wZTL_Server_Control crashed: ") +
                           QString::fromLocal8Bit(ex.what()));
        }
    }
    debugLog(QStringLiteral("Update Start Server Result: %1").arg(result));
    if (result == 1) {
        serverStarted = true;
        return true;
    }
    failure = result == 2
                  ? tr("The update could not be completed because the update file could not by accessed.")
                  : tr("An error occurred and the update could not be completed.");
    return false;
}

bool TFirmwareUpdateSession::sendBootCommand(const QString& imageName, QString& failure)
{
    debugLog(QStringLiteral("Update sending bootra command"));
    TCommsModule own(nullptr);
    // Without a given link, a module local to this call makes the connection; either way the link
    // is disconnected before returning, whether the send succeeded or not.
    TCommsModule* link = m_link ? m_link : &own;
    bool ok = false;
    if (!link->connectToDevice(portNumber)) {
        failure = tr("The update could not be completed because the connection with the device has been "
                     "lost. Please connect the device to your computer with the USB cable and restart the "
                     "update.");
    } else if (!link->sendString(QStringLiteral("bootra ") + imageName + QLatin1Char('\r'), -1)) {
        failure = tr("The update could not be completed because the update command could not be sent to "
                     "the device.");
    } else {
        ok = true;
    }
    link->disconnectFromDevice();
    return ok;
}

void TFirmwareUpdateSession::towersChanged()
{
    // Device arrivals and removals drive the two waits: during the leave wait any change of count
    // means the tower has dropped off, and during the return wait the original count means it is
    // back.
    if (m_phase == EFirmwareUpdatePhase::WaitingToLeave && towerCount() != com_ports) {
        // The pending timeout is stopped first so it cannot fire into the next step.
        waitTimer.stop();
        waitToReturn();
    } else if (m_phase == EFirmwareUpdatePhase::WaitingToReturn && towerCount() == com_ports) {
        waitTimer.stop();
        startSession();
    }
}

void TFirmwareUpdateSession::waitToLeave()
{
    debugLog(QStringLiteral(">>> Wait up to 10 seconds for Torvik to disconnect. <<<"));
    // With no device counted, or with the count already changed since start(), there is nothing to
    // see leave, so the return wait begins at once.
    if (com_ports <= 0 || towerCount() != com_ports) {
        waitToReturn();
        return;
    }
    setPhase(EFirmwareUpdatePhase::WaitingToLeave);
    // waitTimer serves both waits; disconnecting drops the earlier handler so that a timeout runs
    // only the handler set here.
    waitTimer.disconnect();
    connect(&waitTimer, &QTimer::timeout, this, &TFirmwareUpdateSession::leaveTimedOut);
    waitTimer.start(m_settings.leaveTimeoutMs);
}

void TFirmwareUpdateSession::leaveTimedOut()
{
    debugLog(QStringLiteral(">>> Torvik is taking too long.  Ask user to cycle power. <<<"));
    setPhase(EFirmwareUpdatePhase::AskingPowerCycle);
    if (m_host)
        m_host->askCyclePower();
}

void TFirmwareUpdateSession::answerCyclePower(bool ok)
{
    // Only an open power-cycle question is answered; a late or repeated answer is ignored.
    if (m_phase != EFirmwareUpdatePhase::AskingPowerCycle)
        return;
    if (!ok) {
        debugLog(QStringLiteral(">>> Update aborted by user. <<<"));
        finish(EFirmwareUpdateResult::Abort, QString());
        return;
    }
    // Agreeing starts the return wait, which may find the tower already back.
    waitToReturn();
}

void TFirmwareUpdateSession::waitToReturn()
{
    setPhase(EFirmwareUpdatePhase::WaitingToReturn);
    setStatus(tr("Waiting for Device..."));
    debugLog(QStringLiteral("Wait up to 30 seconds for device to appear."));
    // Each return wait gets one second chance: the first timeout asks for a power cycle and waits
    // again, and the second timeout fails.
    askedAgain = false;
    // A tower that is already back skips the timer entirely.
    if (towerCount() == com_ports) {
        startSession();
        return;
    }
    waitTimer.disconnect();
    connect(&waitTimer, &QTimer::timeout, this, &TFirmwareUpdateSession::returnTimedOut);
    waitTimer.start(m_settings.returnTimeoutMs);
}

void TFirmwareUpdateSession::returnTimedOut()
{
    if (askedAgain) {
        setStatus(tr("Starting..."));
        // An empty failure text makes fail() show the default message.
        fail(QString());
        return;
    }
    askedAgain = true;
    debugLog(QStringLiteral("Device did not appear. Asking user to repower."));
    setTitle(tr("To continue the update, please turn the device off and back on."));
    debugLog(QStringLiteral("Wait 60 seconds for device to appear, again."));
    // The timer's handler is still returnTimedOut(), now with askedAgain set.
    waitTimer.start(m_settings.returnAgainTimeoutMs);
}

void TFirmwareUpdateSession::startSession()
{
    setStatus(tr("Starting..."));
    // The watchdog is re-armed here so that opening the session is itself bounded in time.
    timeoutTimer.start();
    debugLog(QStringLiteral("Device appeared, starting session."));
    // Port 4 gives "com:COM4:9600:N81".
    const QString endpoint = QStringLiteral("com:COM%1:9600:N81").arg(portNumber);
    debugLog(QStringLiteral("Update Start Session: ") + endpoint);
    try {
        // toLatin1() makes a temporary that lives until the end of this statement, which is long
        // enough for the call.
        winZTLSession = wZTL_Session_Start(endpoint.toLatin1().constData(), 0);
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("WinZTL crashed in sessionStart: ") +
                       QString::fromLocal8Bit(ex.what()));
        winZTLSession = nullptr;
    }
    const int status = winZTLSession ? winZTLSession->sessionStatus : -1;
    // Only these three status values count as a started session; any other value, or no session at
    // all, ends the update.
    if (winZTLSession && (status == 0 || status == 1 || status == 13)) {
        setTitle(tr("Update in progress. Please wait...\r\rDo not disconnect the device."));
        updateRunning = true;
        setPhase(EFirmwareUpdatePhase::Running);
        statusTimer.start();
        return;
    }
    if (winZTLSession) {
        TLogger::error(QStringLiteral("Update Start Session Error: %1").arg(status));
        // A session that came up with an unusable status is stopped before failing, so it does not
        // keep holding the port.
        stopSession();
    } else {
        TLogger::error(QStringLiteral("Update Start Session Error"));
    }
    fail(tr("The update could not be completed. Please connect the device to your computer with the USB "
            "cable and restart the update."));
}

void TFirmwareUpdateSession::pollStatus()
{
    // Only the low byte of the status is used; with no session the status is taken as 18, which
    // goes to the failure branch.
    const int status = winZTLSession ? (wZTL_Session_Status(winZTLSession) & 0xff) : 18;
    switch (status) {
    case 0:
    case 13:
        debugLog(QStringLiteral("Update Idle: %1").arg(status));
        setStatus(tr("Waiting for request..."));
        // Reset so that the next transfer's percentage starts from zero.
        update_bytes_transferred = 0;
        break;
    case 16: {
        const quint32 size = winZTLSession->imagesize;
        const quint32 progress = winZTLSession->progress;
        debugLog(QStringLiteral("Update Active: ") + QString::fromLatin1(winZTLSession->imagename));
        // A transfer of unknown size shows 0 %.
        const int percent = size ? int((quint64(update_bytes_transferred) * 100 + size / 2) / size) : 0;
        setStatus(
            tr("%1 %2 bytes - %3%").arg(tr("Transferring...")).arg(update_bytes_transferred).arg(percent));
        if (m_host)
            m_host->updateProgressChanged(EFirmwareProgressStyle::Normal, progress, size);
        // The watchdog is re-armed only when the count moves, so a transfer stuck at one figure
        // times out.
        if (progress != update_bytes_transferred) {
            timeoutTimer.start();
            update_bytes_transferred = progress;
        }
        break;
    }
    case 17:
        // Completion counts only when wholeImageSent() agrees; otherwise the update is aborted and
        // the byte counts are logged.
        if (!wholeImageSent()) {
            TLogger::error(
                QStringLiteral("Update Incomplete: %1 of %2 bytes of the image sent, last file %3")
                    .arg(winZTLSession->progress)
                    .arg(m_imageBytes)
                    .arg(QString::fromLatin1(
                        winZTLSession->imagename,
                        qsizetype(qstrnlen(winZTLSession->imagename, sizeof winZTLSession->imagename)))));
            finish(EFirmwareUpdateResult::Abort, defaultFailure());
            return;
        }
        timeoutTimer.stop();
        setStatus(QString());
        debugLog(QStringLiteral("Update Succeeded"));
        if (m_host)
            m_host->updateProgressChanged(EFirmwareProgressStyle::Marquee, 0, 0);
        finish(EFirmwareUpdateResult::Ok, QString());
        return;
    case 18:
        TLogger::error(QStringLiteral("Update Failed"));
        finish(EFirmwareUpdateResult::Abort, defaultFailure());
        return;
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 19:
        TLogger::error(QStringLiteral("Update Error: %1").arg(status));
        finish(EFirmwareUpdateResult::Abort, defaultFailure());
        return;
    default:
        TLogger::error(QStringLiteral("Update Unknown Status: %1").arg(status));
        finish(EFirmwareUpdateResult::Abort, defaultFailure());
        return;
    }
    // The branches that end the update return above, so only the idle and transfer states re-arm
    // the poll, and only while the update runs.
    if (updateRunning)
        statusTimer.start();
}

// The transfer the library calls complete was the image's, and all of it: the boot loader may
// ask for less than the whole file, and a request without a size can end with nothing sent.
bool TFirmwareUpdateSession::wholeImageSent() const
{
    if (!winZTLSession)
        return false;
    const char* name = winZTLSession->imagename;
    const QString served =
        QString::fromLatin1(name, qsizetype(qstrnlen(name, sizeof winZTLSession->imagename)));
    // The library's name is cut to its buffer less the terminator, so the expected name is cut the
    // same way before the case-blind comparison: with a 32-byte buffer, only the first 31
    // characters are compared.
    const QString image = QFileInfo(filename).fileName().left(int(sizeof winZTLSession->imagename) - 1);
    // An empty served copy never counts as whole, even if the library reports 0 bytes.
    return served.compare(image, Qt::CaseInsensitive) == 0 && m_imageBytes > 0 &&
           qint64(winZTLSession->progress) == m_imageBytes;
}

void TFirmwareUpdateSession::watchdogFired()
{
    debugLog(QStringLiteral("Update Terminating Session"));
    // When a failure message was already shown, the watchdog ends the update without adding
    // another.
    finish(EFirmwareUpdateResult::Abort,
           displayedFinalError ? QString()
                               : tr("The update process failed. \rClose this message, turn the device off "
                                    "and back on and start the update again."));
}

void TFirmwareUpdateSession::fail(const QString& failure)
{
    debugLog(QStringLiteral("Error starting update."));
    const QString text = failure.isEmpty() ? defaultFailure() : failure;
    displayedFinalError = true;
    debugLog(QStringLiteral("Error Msg: ") + text);
    finish(EFirmwareUpdateResult::Abort, text);
}

void TFirmwareUpdateSession::finish(EFirmwareUpdateResult result, const QString& failure)
{
    // Stopping comes first because stopSession() decides stopFailed, which the message below
    // reports.
    stopUpdate();
    setPhase(EFirmwareUpdatePhase::Finished);
    QString errorText = failure;
    if (stopFailed) {
        if (!errorText.isEmpty())
            errorText += QStringLiteral("\r\r");
        errorText += tr("The update could not release the connection to the device. It is released as "
                        "soon as possible; if the device does not respond, disconnect it and connect it "
                        "again.");
    }
    // The history gets the full text, release notice included, before the host is told.
    recordHistory(result, errorText);
    // The link is resumed only if start() suspended it, and only once.
    if (towerSuspended) {
        towerSuspended = false;
        if (m_host)
            m_host->resumeTowerLink();
    }
    if (m_host)
        m_host->updateFinished(result, errorText);
}

void TFirmwareUpdateSession::recordHistory(EFirmwareUpdateResult result, const QString& errorText) const
{
    // When no history file is set, no entry is written.
    if (m_settings.historyFile.isEmpty())
        return;
    TUpdateHistoryEntry entry;
    entry.time = m_startedAt;
    entry.towerSerial = m_settings.towerSerial;
    entry.versionBefore = m_settings.versionBefore;
    entry.image = QFileInfo(filename).fileName();
    entry.succeeded = result == EFirmwareUpdateResult::Ok;
    entry.reason = errorText;
    entry.durationMs = m_elapsed.elapsed();
    QString error;
    // A failure to write the history is logged and does not change the result.
    if (!TUpdateHistory(m_settings.historyFile).append(entry, &error))
        TLogger::error(QStringLiteral("Could not write the update history: ") + error);
}

void TFirmwareUpdateSession::stopSession()
{
    if (!winZTLSession)
        return;
    // When the settings give a stop function, it replaces the library call, as tryStop() shows.
    if (!tryStop(m_settings.sessionStop, winZTLSession)) {
        // The session still holds the port: it is never dropped, but stopped again until it ends.
        TLogger::error(QStringLiteral("Update session did not stop; it is stopped again every %1 ms")
                           .arg(m_settings.stopRetryMs));
        stopFailed = true;
        // The retrier takes the session pointer and keeps trying; stopFailed adds the release
        // notice to the final message.
        new TBackgroundStop(winZTLSession, m_settings.sessionStop, m_settings.stopRetryMs);
    }
    // Cleared either way, so this session never stops the same library session twice.
    winZTLSession = nullptr;
}

void TFirmwareUpdateSession::stopUpdate()
{
    // All three timers stop first so that no poll, watchdog or wait fires into a stopped update.
    statusTimer.stop();
    timeoutTimer.stop();
    waitTimer.stop();
    if (m_host)
        m_host->updateProgressChanged(EFirmwareProgressStyle::Disabled, 0, 0);
    updateRunning = false;
    stopSession();
    // The server is stopped only when startServer() started it.
    if (serverStarted) {
        debugLog(QStringLiteral("Update Stop Server"));
        try {
            wZTL_Server_Control(2, nullptr, nullptr);
        } catch (const std::exception& ex) {
            TLogger::error(QStringLiteral("WinZTL crashed in stopServer: ") +
                           QString::fromLocal8Bit(ex.what()));
        }
        serverStarted = false;
    }
    // Removes the temporary served folder along with its copies of the image and key.
    m_servedFolder.reset();
    // The phase is set directly, without telling the host; a session that is still Ready stays
    // Ready.
    if (m_phase != EFirmwareUpdatePhase::Ready)
        m_phase = EFirmwareUpdatePhase::Finished;
}
