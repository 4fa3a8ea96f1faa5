#pragma once

#include "USBSerialDeviceMonitor.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class TCommsModule;
struct wztlSession_t;

enum class EFirmwareUpdatePhase
{
    Ready,
    Starting,       // keyset and server, then the boot loader command
    WaitingToLeave, // for the tower to leave the bus
    AskingPowerCycle,
    WaitingToReturn, // for the boot loader's port
    Running,         // the library serves; its status is polled
    Finished
};

enum class EFirmwareUpdateResult
{
    Ok,
    Abort
};

// What the progress bar shows.
enum class EFirmwareProgressStyle
{
    Disabled, // disabled and paused
    Marquee,
    Normal
};

// The one who shows an update session: the update window, or a test.
class IFirmwareUpdateSessionHost
{
public:
    virtual ~IFirmwareUpdateSessionHost() = default;
    virtual void updatePhaseChanged(EFirmwareUpdatePhase) {}
    virtual void updateTitleChanged(const QString&) {}
    virtual void updateStatusChanged(const QString&) {}
    virtual void updateProgressChanged(EFirmwareProgressStyle, quint32 /*position*/, quint32 /*maximum*/) {}
    // The tower did not leave the bus in time: ask the user to cycle its power, then call
    // answerCyclePower (at once or later). The watchdog may end the update while the question is
    // open: updateFinished withdraws it, and a later answer is ignored.
    virtual void askCyclePower() = 0;
    // The end. `errorText` is the message to show, empty when none is due. The session must not
    // be deleted inside this call (deleteLater is fine).
    virtual void updateFinished(EFirmwareUpdateResult result, const QString& errorText) = 0;
    // The tower manager lets go of the port while the update runs, and takes it back after.
    virtual void suspendTowerLink() {}
    virtual void resumeTowerLink() {}
};

struct TFirmwareUpdateSessionSettings
{
    QString appDataFolder;      // with a trailing "/": the image, keyset1.txt and winztl.log go here
    QString programFolder;      // where keyset1.txt is copied from
    QString supportPage;        // named in some error texts
    int leaveTimeoutMs = 10000; // for the tower to leave after the boot loader command
    int returnTimeoutMs = 30000;
    int returnAgainTimeoutMs = 60000; // after asking the user to turn the device off and on
    int statusPollMs = 50;
    int watchdogMs = 120000; // without progress
    int stopRetryMs = 1000;  // a library session that did not stop is stopped again this often
    // The library's session stop; empty: wZTL_Session_Stop. Returns WZTL_STOP_NOT_DONE when the
    // session did not stop and its record is still the caller's.
    std::function<int(wztlSession_t*)> sessionStop;
    // The update history, a line per attempt; empty: none is kept. The tower's serial number and
    // its firmware version before the update go into the line.
    QString historyFile;
    QString towerSerial;
    QString versionBefore;
};

// Loads a firmware image into the tower: places the key file, starts the library's server, sends
// the boot loader command, waits for the tower to leave the bus and for its boot loader to come
// back, then follows the library's session until the transfer ends. Every wait is driven by
// timers and the USB monitor's reports. Runs on the UI thread; reports to its host.
//
// The library serves a private temporary folder holding copies of the image and the key file
// only: whatever the boot loader asks for, the rest of the application data folder (options,
// layouts, history) stays out of its reach. The update counts as a success only when the library
// reports the transfer complete and the whole image went out. A library session that does not
// stop is not dropped: it is stopped again in the background until it does, and the end report
// tells the user that the port is still held.
class TFirmwareUpdateSession : public QObject, private IUSBSerialDeviceEventListener
{
    Q_OBJECT

public:
    static inline const QString LogTypeUpdateSessions = QStringLiteral("LogTypeUpdateSessions");
    static inline const QString KeysetFileName = QStringLiteral("keyset1.txt");
    static inline const QString MfgImageName = QStringLiteral("7314R.BIN.QBM");
    // Names LogTypeUpdateSessions ("Firmware Update") for the options; repeated calls do nothing.
    static void registerLogTypes();

    // `link` is the serial link to send the boot loader command through (the tower manager's);
    // null: a link of its own. `monitor` counts the towers; neither is owned.
    TFirmwareUpdateSession(IFirmwareUpdateSessionHost* host, TUSBSerialDeviceMonitor* monitor,
                           TCommsModule* link, TFirmwareUpdateSessionSettings settings,
                           QObject* parent = nullptr);
    ~TFirmwareUpdateSession() override; // stops the update, telling the host nothing

    // The image's place in the application data folder for `source` (the manufacturing name for a
    // tower without a version in manufacturing mode), copied there unless it is there already.
    static bool copyFileToAppDataFolder(const QString& appDataFolder, const QString& source, bool mfgName,
                                        const QString& supportPage, QString& destination, QString& error);
    // keyset1.txt in the application data folder, copied from the program's folder when missing
    // or when the program folder's copy is newer.
    bool ensureKeysetFile();
    // Copies `source` over `target` so that `target` is either the old file or the whole new one.
    static bool copyKeysetFile(const QString& source, const QString& target, QString& error);
    // The library sessions that could not be stopped yet and are being stopped again.
    static int pendingStops();

    // Starts the update of the image `fileName` (in the application data folder) on COM port
    // `portNumber`. False when it was not ready.
    bool start(int portNumber, const QString& fileName);
    void answerCyclePower(bool ok);
    // Stops the timers, the session and the server at once, without a final report; a host that
    // stops this way lets the tower link resume itself.
    void stopUpdate();

    EFirmwareUpdatePhase phase() const { return m_phase; }
    int towerCount() const;

private:
    void deviceAdded(const TUSBSerialDeviceInfo&) override { towersChanged(); }
    void deviceRemoved(const TUSBSerialDeviceInfo&) override { towersChanged(); }
    void towersChanged();

    void setPhase(EFirmwareUpdatePhase phase);
    void setTitle(const QString& text);
    void setStatus(const QString& text);
    bool prepareServedFolder(QString& folder);
    bool startServer(QString& failure);
    bool wholeImageSent() const;
    bool sendBootCommand(const QString& imageName, QString& failure);
    void waitToLeave();
    void leaveTimedOut();
    void waitToReturn();
    void returnTimedOut();
    void startSession();
    void pollStatus();
    void watchdogFired();
    void fail(const QString& failure);
    void finish(EFirmwareUpdateResult result, const QString& failure);
    void stopSession();
    void recordHistory(EFirmwareUpdateResult result, const QString& errorText) const;
    QString supportText(const QString& lead) const;

    IFirmwareUpdateSessionHost* m_host;
    TUSBSerialDeviceMonitor* m_monitor;
    TCommsModule* m_link;
    TFirmwareUpdateSessionSettings m_settings;

    EFirmwareUpdatePhase m_phase = EFirmwareUpdatePhase::Ready;
    int portNumber = 0;
    QString filename;
    wztlSession_t* winZTLSession = nullptr;
    bool serverStarted = false;
    bool updateRunning = false;
    bool displayedFinalError = false;
    bool towerSuspended = false;
    bool askedAgain = false;
    bool stopFailed = false; // a library session was left to the background stop
    std::unique_ptr<QTemporaryDir> m_servedFolder;
    qint64 m_imageBytes = 0;
    quint32 update_bytes_transferred = 0;
    int com_ports = 0;
    QDateTime m_startedAt;
    QElapsedTimer m_elapsed;

    QTimer statusTimer;
    QTimer timeoutTimer;
    QTimer waitTimer;
};
