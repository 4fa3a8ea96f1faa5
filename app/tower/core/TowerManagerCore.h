#pragma once

#include "CommsMod.h"
#include "ListenerList.h"
#include "TowerAnswerMatch.h"
#include "TowerCommands.h"
#include "TowerListeners.h"
#include "TowerNotificationNames.h"
#include "TowerNotifications.h"
#include "TowerSummary.h"
#include "USBSerialDeviceInfo.h"
#include "USBSerialDeviceMonitor.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

// Intervals of the manager's timers; tests and tools shorten them.
struct TTowerManagerSettings
{
    int responseTimeoutMs = 15000;   // answer time-out of a command or a connection
    int summaryIntervalMs = 62222;   // periodic summary, counted from the previous answer
    int setDefaultsDampingMs = 2000; // a burst of set-defaults notices gives one summary
};

// The tower manager itself: speaks the command protocol over the one comms module, keeps the
// connected tower's properties, follows towers coming and going through the USB monitor and
// tells the listeners. The program uses the single instance behind the class-level operations of
// TTowerManager; tests and tools may own one directly.
//
// Everything runs on the UI thread, except adding and removing listeners, which any thread may do.
class TTowerManagerCore : public QObject,
                          public ICommsModuleResponseHandler,
                          public IUSBSerialDeviceEventListener
{
    Q_OBJECT

public:
    static inline const QString LogTypeTowerManager = QStringLiteral("LogTypeTowerManager");
    static inline const QString LogTypeTowerManagerDecode = QStringLiteral("LogTypeTowerManagerDecode");
    // The two USB identities of the tower.
    static inline const QString TowerVendorId1 = QStringLiteral("VID_7A51");
    static inline const QString TowerVendorId2 = QStringLiteral("VID_6C2E");
    static inline const QString TowerProductId = QStringLiteral("PID_7314");
    // Received text that matches no rule waits in the buffer; beyond this many characters the
    // oldest is dropped. A summary is a few kilobytes, so no answer ever comes near it.
    static constexpr qsizetype kMaxReceiveBuffer = 256 * 1024;

    // Registers the two log types (both off until enabled).
    static void registerLogTypes();

    // `monitor` is the USB monitor to follow (not owned); null means the program's instance,
    // fetched when startup() runs.
    explicit TTowerManagerCore(const TTowerManagerSettings& settings = {},
                               TUSBSerialDeviceMonitor* monitor = nullptr, QObject* parent = nullptr);
    ~TTowerManagerCore() override;

    // Lifecycle and connection.
    void startup();
    void shutdown();
    void KillTimers();
    void suspend();
    void resume();
    int devicePort() const;
    bool isTowerConnected() const { return bool(currentTower); }
    int numTowersConnected() const;
    bool isSuspended() const { return suspended; }

    // Commands with an answer; true when the command was written and its answer is awaited.
    bool setTowerName(const QString& newName, const TTowerAsyncOperationCallback& callback = {});
    bool setMute(bool state, const TTowerAsyncOperationCallback& callback = {});
    bool setLocked(bool state, const TTowerAsyncOperationCallback& callback = {});
    bool setSleep(const TTowerAsyncOperationCallback& callback = {});
    bool setMasterVolume(int volume, const TTowerAsyncOperationCallback& callback = {});
    bool setChannelVolume(const QString& channel, int volume,
                          const TTowerAsyncOperationCallback& callback = {});
    bool setDeviceVolume(const QString& channel, int volume,
                         const TTowerAsyncOperationCallback& callback = {});
    bool setEXVolume(int volume, const TTowerAsyncOperationCallback& callback = {});
    bool setEQBand(int channel, int volume, const TTowerAsyncOperationCallback& callback = {});
    bool setClarivoLevel(int value, const TTowerAsyncOperationCallback& callback = {});
    bool setAuxDeviceName(int deviceNum, const QString& devName,
                          const TTowerAsyncOperationCallback& callback = {});
    bool setAuxDeviceIcon(int deviceNum, const QString& iconName,
                          const TTowerAsyncOperationCallback& callback = {});
    bool setVoiceCommandChannel(int value, const TTowerAsyncOperationCallback& callback = {});
    bool setVoiceCommandTolerance(int value, const TTowerAsyncOperationCallback& callback = {});
    bool setRangeExtenderValue(const QString& channel, int value,
                               const TTowerAsyncOperationCallback& callback = {});
    bool setBivox(bool value, const TTowerAsyncOperationCallback& callback = {});
    bool setVoxleadEnabled(bool value, const TTowerAsyncOperationCallback& callback = {});
    bool setVoxleadFadeDown(int value, const TTowerAsyncOperationCallback& callback = {});
    bool setVoxleadFadeUp(int value, const TTowerAsyncOperationCallback& callback = {});
    bool setVoxleadDropDownLevel(int value, const TTowerAsyncOperationCallback& callback = {});
    bool setFeedbackControl(int channel, bool value, const TTowerAsyncOperationCallback& callback = {});
    bool sendRecordCommand();
    bool sendPauseRecordCommand();
    bool sendStopRecordCommand();

    // Direct sends: no callback, no answer time-out. Their answers are recognised beside that of a
    // callback command still waiting, which keeps its own.
    void getDeviceSummary();
    void getSensoryInitFlags();
    void HaltSystem();
    void RebootSystem();
    void GetTriggerMode();
    // Without a callback: sent in every state; true when the write succeeded. With one: a command
    // like those above (refused while suspended or while another callback waits; the callback runs
    // when the answer has come).
    bool SetTriggerMode(bool state, const TTowerAsyncOperationCallback& callback = {});
    bool resetToDefaults();

    // Property readers: 0, empty or false when the property is missing or no tower is connected.
    int intValue(const QString& propName) const;
    QString strValue(const QString& propName) const;
    bool boolValue(const QString& propName) const;
    void setStrValue(const QString& propName, const QString& value);
    void setBoolValue(const QString& propName, bool value);
    QString towerLocale() const;
    QString lastDSPUpdateMessage() const;
    bool isTorvikBox() const;
    // A copy of every property of the connected tower (empty when none).
    TUSBSerialDeviceInfo::TPropertyList properties() const;

    // Listeners (not owned): added at the end; removing drops every entry of that listener.
    void addListener(ITowerEventListener* listener) { m_towerListeners.add(listener); }
    void removeListener(ITowerEventListener* listener) { m_towerListeners.remove(listener); }
    void addRecordingListener(ITowerVoiceCommandEventListener* l) { m_voiceListeners.add(l); }
    void removeRecordingListener(ITowerVoiceCommandEventListener* l) { m_voiceListeners.remove(l); }
    void addBrickedTowerListener(IBrickedTowerConnectedListener* l) { m_brickedListeners.add(l); }
    void removeBrickedTowerListener(IBrickedTowerConnectedListener* l) { m_brickedListeners.remove(l); }
    void addTowerDSPUpdateListener(ITowerDSPUpdateListener* l) { m_dspListeners.add(l); }
    void removeTowerDSPUpdateListener(ITowerDSPUpdateListener* l) { m_dspListeners.remove(l); }

    // The comms module, borrowed by the firmware update while the manager is suspended.
    TCommsModule* commsModule() const { return m_comms.get(); }

    // State for diagnostics and tests.
    const QString& receiveBuffer() const { return m_receiveBuffer; }
    bool isCallbackPending() const { return bool(pendingCallback); }
    bool isResponseTimerActive() const { return responseTimer.isActive(); }
    bool isSummaryTimerActive() const { return summaryTimer.isActive(); }
    const TTowerManagerSettings& settings() const { return m_settings; }

    // ICommsModuleResponseHandler: one received chunk with the tag of the last command.
    void handleResponse(const char* data, int size, qint32 tag) override;
    // IUSBSerialDeviceEventListener.
    void deviceAdded(const TUSBSerialDeviceInfo& device) override;
    void deviceRemoved(const TUSBSerialDeviceInfo& device) override;

signals:
    // A summary has been decoded: the firmware update checker looks for a newer firmware.
    void updateCheckRequested();

private:
    enum class EConnectionEvent
    {
        Connected,
        ConnectedWithError,
        Disconnected
    };
    enum class EVoiceCommand
    {
        Begin,
        Pause,
        End
    };

    bool sendCommand(const TTowerCommand& command, const TTowerAsyncOperationCallback& callback);
    void sendDirect(const TTowerCommand& command, bool skipWhileSuspended, bool stopSummaryTimer);
    void receive(const char* data, int size, qint32 tag);
    // Answers (TowerManagerAnswers.cpp). `sendsAtDelivery` is the comms module's send count when
    // the chunk arrived: a tag that changed since then belongs to a newer command and stays.
    void matchAnswers(qint32 tag, quint64 sendsAtDelivery);
    void applyAnswer(const TTowerAnswerRule& rule, const TTowerAnswerMatch& answer, const QString& text);
    void finishAnswer(bool answered, quint64 sendsAtDelivery);
    void runPendingCallback(bool success);
    void handleBrickedTower();
    void processNotifications(const QList<TTowerNotification>& notifications);
    void flagChanged(ETowerFlagWord word, const QString& property, const QString& shownValue,
                     QStringList& changes);
    void storeAnswerValue(const QString& property, const QString& value);
    TUSBSerialDeviceMonitor* monitor();

    void responseTimerFired();
    void summaryTimerFired();

    void notifyListeners(EConnectionEvent event);
    void notifyListenersDeviceDetailsChanged(const QStringList& changedProperties);
    void notifyVoiceCommand(EVoiceCommand command);
    void notifyListenersBrickedTowerConnected(int portNumber);
    void notifyDSPUpdateListeners();

    TTowerManagerSettings m_settings;
    TUSBSerialDeviceMonitor* m_monitor = nullptr;
    bool m_monitorRegistered = false;
    std::unique_ptr<TCommsModule> m_comms;

    std::unique_ptr<TUSBSerialDeviceInfo> currentTower;
    int m_devicePort = -1;
    bool suspended = false;
    QString m_receiveBuffer;
    TTowerAsyncOperationCallback pendingCallback;
    quint64 m_callbackSerial = 0;
    // The tag of the command whose callback waits, and whether its answer time has run out.
    qint32 m_pendingTag = TowerTag::None;
    bool m_pendingTimedOut = false;
    QString pendingPropertyId;
    QString m_lastDSPUpdateMessage;
    TTowerNotificationNames m_notificationNames;

    QTimer responseTimer;
    QTimer summaryTimer;
    QTimer SetDefaultsTimer;

    TListenerList<ITowerEventListener> m_towerListeners;
    TListenerList<ITowerVoiceCommandEventListener> m_voiceListeners;
    TListenerList<IBrickedTowerConnectedListener> m_brickedListeners;
    TListenerList<ITowerDSPUpdateListener> m_dspListeners;
};
