/*
 * Holds at most one tower manager core, created by the first create call and deleted by destroy,
 * and forwards every static call to it. When no core exists, each call does nothing and returns a
 * fixed default: false for commands and flags, 0 or -1 for numbers, and an empty string for texts.
 * Listeners added before create are not kept, so they must be added once a core exists.
 */
#include "TowerManager.h"

#include <memory>

namespace {

std::unique_ptr<TTowerManagerCore>& theManager()
{
    // A function-local static, set up on the first call; destroy can delete the core before the
    // program ends.
    static std::unique_ptr<TTowerManagerCore> manager;
    return manager;
}

} // namespace

void TTowerManager::create(const TTowerManagerSettings& settings, TUSBSerialDeviceMonitor* monitor)
{
    // A second create while a core exists is ignored, together with its settings and monitor; call
    // destroy first to build a core with new ones.
    if (!theManager())
        theManager() = std::make_unique<TTowerManagerCore>(settings, monitor);
}

void TTowerManager::destroy()
{
    // Deletes the core; every call after this gets the defaults until create runs again.
    theManager().reset();
}

TTowerManagerCore* TTowerManager::instance()
{
    // Null before create and after destroy; a caller that keeps this pointer must not use it past
    // destroy.
    return theManager().get();
}

void TTowerManager::startup()
{
    // Without a core, startup, shutdown, KillTimers, suspend and resume do nothing.
    if (TTowerManagerCore* m = instance())
        m->startup();
}

void TTowerManager::shutdown()
{
    if (TTowerManagerCore* m = instance())
        m->shutdown();
}

void TTowerManager::KillTimers()
{
    if (TTowerManagerCore* m = instance())
        m->KillTimers();
}

void TTowerManager::suspend()
{
    if (TTowerManagerCore* m = instance())
        m->suspend();
}

void TTowerManager::resume()
{
    if (TTowerManagerCore* m = instance())
        m->resume();
}

int TTowerManager::devicePort()
{
    TTowerManagerCore* m = instance();
    // -1 stands for no port when there is no core.
    return m ? m->devicePort() : -1;
}

bool TTowerManager::isTowerConnected()
{
    TTowerManagerCore* m = instance();
    return m ? m->isTowerConnected() : false;
}

int TTowerManager::numTowersConnected()
{
    TTowerManagerCore* m = instance();
    // 0 without a core; TSingleTowerListener leaves its window only when this exceeds 1.
    return m ? m->numTowersConnected() : 0;
}

bool TTowerManager::setTowerName(const QString& newName, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    // Without a core the command senders return false and the callback is never called on that
    // path.
    return m ? m->setTowerName(newName, callback) : false;
}

bool TTowerManager::setMute(bool state, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setMute(state, callback) : false;
}

bool TTowerManager::setLocked(bool state, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setLocked(state, callback) : false;
}

bool TTowerManager::setSleep(const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setSleep(callback) : false;
}

bool TTowerManager::setMasterVolume(int volume, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    // The volume is passed on unchanged; neither this call nor the command builder checks its
    // range.
    return m ? m->setMasterVolume(volume, callback) : false;
}

bool TTowerManager::setChannelVolume(const QString& channel, int volume,
                                     const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    // channel is passed on as text; the command builder inserts it into a property name.
    return m ? m->setChannelVolume(channel, volume, callback) : false;
}

bool TTowerManager::setDeviceVolume(const QString& channel, int volume,
                                    const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setDeviceVolume(channel, volume, callback) : false;
}

bool TTowerManager::setEXVolume(int volume, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setEXVolume(volume, callback) : false;
}

bool TTowerManager::setEQBand(int channel, int volume, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setEQBand(channel, volume, callback) : false;
}

bool TTowerManager::setClarivoLevel(int value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setClarivoLevel(value, callback) : false;
}

bool TTowerManager::setAuxDeviceName(int deviceNum, const QString& devName,
                                     const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setAuxDeviceName(deviceNum, devName, callback) : false;
}

bool TTowerManager::setAuxDeviceIcon(int deviceNum, const QString& iconName,
                                     const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setAuxDeviceIcon(deviceNum, iconName, callback) : false;
}

bool TTowerManager::setVoiceCommandChannel(int value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setVoiceCommandChannel(value, callback) : false;
}

bool TTowerManager::setVoiceCommandTolerance(int value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setVoiceCommandTolerance(value, callback) : false;
}

bool TTowerManager::setRangeExtenderValue(const QString& channel, int value,
                                          const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setRangeExtenderValue(channel, value, callback) : false;
}

bool TTowerManager::setBivox(bool value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setBivox(value, callback) : false;
}

bool TTowerManager::setVoxleadEnabled(bool value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setVoxleadEnabled(value, callback) : false;
}

bool TTowerManager::setVoxleadFadeDown(int value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setVoxleadFadeDown(value, callback) : false;
}

bool TTowerManager::setVoxleadFadeUp(int value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setVoxleadFadeUp(value, callback) : false;
}

bool TTowerManager::setVoxleadDropDownLevel(int value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setVoxleadDropDownLevel(value, callback) : false;
}

bool TTowerManager::setFeedbackControl(int channel, bool value, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    return m ? m->setFeedbackControl(channel, value, callback) : false;
}

bool TTowerManager::sendRecordCommand()
{
    TTowerManagerCore* m = instance();
    // The recording commands take no callback; only the boolean tells whether the core took the
    // command.
    return m ? m->sendRecordCommand() : false;
}

bool TTowerManager::sendPauseRecordCommand()
{
    TTowerManagerCore* m = instance();
    return m ? m->sendPauseRecordCommand() : false;
}

bool TTowerManager::sendStopRecordCommand()
{
    TTowerManagerCore* m = instance();
    return m ? m->sendStopRecordCommand() : false;
}

void TTowerManager::getDeviceSummary()
{
    // These requests give no result here; without a core they are dropped.
    if (TTowerManagerCore* m = instance())
        m->getDeviceSummary();
}

void TTowerManager::getSensoryInitFlags()
{
    if (TTowerManagerCore* m = instance())
        m->getSensoryInitFlags();
}

void TTowerManager::HaltSystem()
{
    // Halt and reboot are dropped without a core, with no sign to the caller.
    if (TTowerManagerCore* m = instance())
        m->HaltSystem();
}

void TTowerManager::RebootSystem()
{
    if (TTowerManagerCore* m = instance())
        m->RebootSystem();
}

void TTowerManager::GetTriggerMode()
{
    if (TTowerManagerCore* m = instance())
        m->GetTriggerMode();
}

bool TTowerManager::SetTriggerMode(bool state, const TTowerAsyncOperationCallback& callback)
{
    TTowerManagerCore* m = instance();
    // Of the two trigger calls, only SetTriggerMode reports acceptance and takes a callback.
    return m ? m->SetTriggerMode(state, callback) : false;
}

bool TTowerManager::resetToDefaults()
{
    TTowerManagerCore* m = instance();
    // resetToDefaults takes no callback; false without a core.
    return m ? m->resetToDefaults() : false;
}

int TTowerManager::intValue(const QString& propName)
{
    TTowerManagerCore* m = instance();
    // 0 without a core, which cannot be told apart from a stored 0.
    return m ? m->intValue(propName) : 0;
}

QString TTowerManager::strValue(const QString& propName)
{
    TTowerManagerCore* m = instance();
    // An empty string without a core.
    return m ? m->strValue(propName) : QString();
}

bool TTowerManager::boolValue(const QString& propName)
{
    TTowerManagerCore* m = instance();
    return m ? m->boolValue(propName) : false;
}

void TTowerManager::setStrValue(const QString& propName, const QString& value)
{
    // Without a core the value is lost, not kept for a later core.
    if (TTowerManagerCore* m = instance())
        m->setStrValue(propName, value);
}

void TTowerManager::setBoolValue(const QString& propName, bool value)
{
    if (TTowerManagerCore* m = instance())
        m->setBoolValue(propName, value);
}

QString TTowerManager::towerLocale()
{
    TTowerManagerCore* m = instance();
    // An empty locale without a core.
    return m ? m->towerLocale() : QString();
}

QString TTowerManager::lastDSPUpdateMessage()
{
    TTowerManagerCore* m = instance();
    // The text DSP update listeners read; empty without a core.
    return m ? m->lastDSPUpdateMessage() : QString();
}

bool TTowerManager::isTorvikBox()
{
    TTowerManagerCore* m = instance();
    // false without a core.
    return m ? m->isTorvikBox() : false;
}

void TTowerManager::addListener(ITowerEventListener* listener)
{
    // A listener added without a core is dropped; it has to be added again after create.
    if (TTowerManagerCore* m = instance())
        m->addListener(listener);
}

void TTowerManager::removeListener(ITowerEventListener* listener)
{
    // Removing without a core does nothing.
    if (TTowerManagerCore* m = instance())
        m->removeListener(listener);
}

void TTowerManager::addRecordingListener(ITowerVoiceCommandEventListener* listener)
{
    // Recording listeners follow the same rule: added only while a core exists.
    if (TTowerManagerCore* m = instance())
        m->addRecordingListener(listener);
}

void TTowerManager::removeRecordingListener(ITowerVoiceCommandEventListener* listener)
{
    if (TTowerManagerCore* m = instance())
        m->removeRecordingListener(listener);
}

void TTowerManager::addBrickedTowerListener(IBrickedTowerConnectedListener* listener)
{
    // Bricked-tower listeners are also dropped when no core exists.
    if (TTowerManagerCore* m = instance())
        m->addBrickedTowerListener(listener);
}

void TTowerManager::removeBrickedTowerListener(IBrickedTowerConnectedListener* listener)
{
    if (TTowerManagerCore* m = instance())
        m->removeBrickedTowerListener(listener);
}

void TTowerManager::addTowerDSPUpdateListener(ITowerDSPUpdateListener* listener)
{
    // DSP update listeners likewise need a core at the time they are added.
    if (TTowerManagerCore* m = instance())
        m->addTowerDSPUpdateListener(listener);
}

void TTowerManager::removeTowerDSPUpdateListener(ITowerDSPUpdateListener* listener)
{
    if (TTowerManagerCore* m = instance())
        m->removeTowerDSPUpdateListener(listener);
}
