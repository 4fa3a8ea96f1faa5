#pragma once

#include "TowerListeners.h"
#include "TowerManagerCore.h"

#include <QString>

// The program's tower manager: one hidden instance, used through these class-level operations.
// Each forwards to the instance; without one (before create() or after destroy()) operations do
// nothing and readers return 0, empty or false. Everything runs on the UI thread, except adding
// and removing listeners.
class TTowerManager
{
public:
    TTowerManager() = delete;

    // Creates the instance (program initialisation); a second call does nothing.
    static void create(const TTowerManagerSettings& settings = {},
                       TUSBSerialDeviceMonitor* monitor = nullptr);
    // Destroys the instance (program end, and between tests).
    static void destroy();
    // The instance, or null. For the firmware update (which borrows its comms module) and tests.
    static TTowerManagerCore* instance();

    // Lifecycle and connection (see TTowerManagerCore).
    static void startup();
    static void shutdown();
    static void KillTimers();
    static void suspend();
    static void resume();
    static int devicePort();
    static bool isTowerConnected();
    static int numTowersConnected();

    // Commands: true when written and the answer is awaited.
    static bool setTowerName(const QString& newName, const TTowerAsyncOperationCallback& callback = {});
    static bool setMute(bool state, const TTowerAsyncOperationCallback& callback = {});
    static bool setLocked(bool state, const TTowerAsyncOperationCallback& callback = {});
    static bool setSleep(const TTowerAsyncOperationCallback& callback = {});
    static bool setMasterVolume(int volume, const TTowerAsyncOperationCallback& callback = {});
    static bool setChannelVolume(const QString& channel, int volume,
                                 const TTowerAsyncOperationCallback& callback = {});
    static bool setDeviceVolume(const QString& channel, int volume,
                                const TTowerAsyncOperationCallback& callback = {});
    static bool setEXVolume(int volume, const TTowerAsyncOperationCallback& callback = {});
    static bool setEQBand(int channel, int volume, const TTowerAsyncOperationCallback& callback = {});
    static bool setClarivoLevel(int value, const TTowerAsyncOperationCallback& callback = {});
    static bool setAuxDeviceName(int deviceNum, const QString& devName,
                                 const TTowerAsyncOperationCallback& callback = {});
    static bool setAuxDeviceIcon(int deviceNum, const QString& iconName,
                                 const TTowerAsyncOperationCallback& callback = {});
    static bool setVoiceCommandChannel(int value, const TTowerAsyncOperationCallback& callback = {});
    static bool setVoiceCommandTolerance(int value, const TTowerAsyncOperationCallback& callback = {});
    static bool setRangeExtenderValue(const QString& channel, int value,
                                      const TTowerAsyncOperationCallback& callback = {});
    static bool setBivox(bool value, const TTowerAsyncOperationCallback& callback = {});
    static bool setVoxleadEnabled(bool value, const TTowerAsyncOperationCallback& callback = {});
    static bool setVoxleadFadeDown(int value, const TTowerAsyncOperationCallback& callback = {});
    static bool setVoxleadFadeUp(int value, const TTowerAsyncOperationCallback& callback = {});
    static bool setVoxleadDropDownLevel(int value, const TTowerAsyncOperationCallback& callback = {});
    static bool setFeedbackControl(int channel, bool value,
                                   const TTowerAsyncOperationCallback& callback = {});
    static bool sendRecordCommand();
    static bool sendPauseRecordCommand();
    static bool sendStopRecordCommand();

    // Direct sends.
    static void getDeviceSummary();
    static void getSensoryInitFlags();
    static void HaltSystem();
    static void RebootSystem();
    static void GetTriggerMode();
    static bool SetTriggerMode(bool state, const TTowerAsyncOperationCallback& callback = {});
    static bool resetToDefaults();

    // Properties of the connected tower.
    static int intValue(const QString& propName);
    static QString strValue(const QString& propName);
    static bool boolValue(const QString& propName);
    static void setStrValue(const QString& propName, const QString& value);
    static void setBoolValue(const QString& propName, bool value);
    static QString towerLocale();
    static QString lastDSPUpdateMessage();
    static bool isTorvikBox();

    // Listeners (not owned; remove before destroying them).
    static void addListener(ITowerEventListener* listener);
    static void removeListener(ITowerEventListener* listener);
    static void addRecordingListener(ITowerVoiceCommandEventListener* listener);
    static void removeRecordingListener(ITowerVoiceCommandEventListener* listener);
    static void addBrickedTowerListener(IBrickedTowerConnectedListener* listener);
    static void removeBrickedTowerListener(IBrickedTowerConnectedListener* listener);
    static void addTowerDSPUpdateListener(ITowerDSPUpdateListener* listener);
    static void removeTowerDSPUpdateListener(ITowerDSPUpdateListener* listener);
};
