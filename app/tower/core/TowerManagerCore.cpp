/*
 * Keeps at most one tower open over USB serial through the device monitor, sends it commands
 * through the comms module, and turns what it sends back into property values and listener
 * notifications. Each received chunk flows through receive: a check for a tower needing firmware,
 * then tower notifications, then matchAnswers. Commands sent with a callback occupy one waiting
 * slot (pendingCallback with m_pendingTag, m_callbackSerial and m_pendingTimedOut), which answer
 * matching, device removal or suspend empties. Three timers share the work: responseTimer flags a
 * late answer, summaryTimer polls the summary while nothing waits, and SetDefaultsTimer damps
 * bursts of defaults notifications. startup must run before device events arrive, and suspend and
 * resume drop and restore the connection.
 */
#include "TowerManagerCore.h"

#include "Logger.h"
#include "TowerText.h"

namespace {

void debugLog(const QString& line)
{
    TLogger::debug(TTowerManagerCore::LogTypeTowerManager, line);
}

const QString ResponseTimerOn = QStringLiteral("Tower: Response Timer: on");
const QString ResponseTimerOff = QStringLiteral("Tower: Response Timer: off");

} // namespace

void TTowerManagerCore::registerLogTypes()
{
    // Runs from the constructor, so both log types exist before this manager writes its first
    // debug line.
    TLogger::registerLogType(LogTypeTowerManager,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Device Manager")), false);
    TLogger::registerLogType(LogTypeTowerManagerDecode,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Device Manager Decode Detail")),
                             false);
}

TTowerManagerCore::TTowerManagerCore(const TTowerManagerSettings& settings, TUSBSerialDeviceMonitor* monitor,
                                     QObject* parent)
    : QObject(parent), m_settings(settings), m_monitor(monitor)
{
    registerLogTypes();
    // The comms module is created before any timer is connected, so no timer handler can find
    // m_comms null.
    m_comms = std::make_unique<TCommsModule>(this);

    debugLog(ResponseTimerOff);
    responseTimer.setInterval(m_settings.responseTimeoutMs);
    summaryTimer.setInterval(m_settings.summaryIntervalMs);
    SetDefaultsTimer.setInterval(m_settings.setDefaultsDampingMs);
    connect(&responseTimer, &QTimer::timeout, this, &TTowerManagerCore::responseTimerFired);
    connect(&summaryTimer, &QTimer::timeout, this, &TTowerManagerCore::summaryTimerFired);
    // The defaults timer only marks a quiet window: while it runs, processNotifications restarts
    // it instead of asking for another summary, and on expiry it just stops so the next defaults
    // notification asks again.
    connect(&SetDefaultsTimer, &QTimer::timeout, this, [this] {
        debugLog(QStringLiteral("Tower: SetDefaultsTimer Expired"));
        SetDefaultsTimer.stop();
    });
}

TTowerManagerCore::~TTowerManagerCore()
{
    debugLog(QStringLiteral("Tower: Destroy"));
    // A manager destroyed without shutdown must not stay registered with a monitor that lives on.
    if (m_monitorRegistered && m_monitor)
        m_monitor->removeListener(this);
    // The response handler is cleared before disconnecting so no delivery from the comms module
    // calls back into an object being torn down; listener lists are emptied but their listeners
    // are not owned and not deleted.
    m_comms->setResponseHandler(nullptr);
    m_comms->disconnectFromDevice();
    m_dspListeners.clear();
    m_brickedListeners.clear();
    m_voiceListeners.clear();
    m_towerListeners.clear();
    m_comms.reset();
}

TUSBSerialDeviceMonitor* TTowerManagerCore::monitor()
{
    // Falls back to the monitor singleton when none was injected and keeps it, so startup and
    // shutdown use the same monitor.
    if (!m_monitor)
        m_monitor = TUSBSerialDeviceMonitor::instance();
    return m_monitor;
}

// ---- lifecycle and connection ----------------------------------------------------------------

void TTowerManagerCore::startup()
{
    debugLog(QStringLiteral("Tower: Starting"));
    TUSBSerialDeviceMonitor* usb = monitor();
    // Both vendor IDs share one product ID; the listener is added before Start so the manager is
    // registered when enumeration begins.
    usb->addListener(TowerVendorId1, TowerProductId, this);
    usb->addListener(TowerVendorId2, TowerProductId, this);
    // This flag lets the destructor and resume know whether the manager is still registered with
    // the monitor.
    m_monitorRegistered = true;
    usb->Start();
}

void TTowerManagerCore::shutdown()
{
    debugLog(QStringLiteral("Tower: Shutting Down"));
    // Timers stop first so neither a summary poll nor a response time-out fires after the monitor
    // has shut down.
    KillTimers();
    if (TUSBSerialDeviceMonitor* usb = monitor()) {
        usb->stopEnumeration();
        usb->removeListener(this);
        // Cleared here so the destructor does not remove the listener a second time.
        m_monitorRegistered = false;
        usb->shutdown();
    }
    debugLog(QStringLiteral("Tower: Shutdown Complete"));
}

void TTowerManagerCore::KillTimers()
{
    // SetDefaultsTimer is left running; it only stops itself on expiry.
    summaryTimer.stop();
    responseTimer.stop();
}

void TTowerManagerCore::suspend()
{
    debugLog(QStringLiteral("Tower: Suspended"));
    // The log line is written even on a repeated call, which then changes nothing.
    if (suspended)
        return;
    // No tower event notification may run in the middle of this.
    QMutexLocker locker(&m_towerListeners.lock());
    suspended = true;
    debugLog(ResponseTimerOff);
    responseTimer.stop();
    // The handler is detached before disconnecting, so a chunk delivered during the disconnect is
    // not processed.
    m_comms->setResponseHandler(nullptr);
    m_comms->disconnectFromDevice();
    // summaryTimer keeps running while suspended; summaryTimerFired sees suspended set and no
    // currentTower and sends nothing.
    currentTower.reset();
    m_devicePort = -1;
    // The waiting callback is dropped without being run, so it never learns the outcome of its
    // command.
    pendingCallback = nullptr;
}

void TTowerManagerCore::resume()
{
    debugLog(QStringLiteral("Tower: Resumed"));
    if (!suspended)
        return;
    // The handler is restored before suspended is cleared so the first chunk after resume is
    // processed normally.
    m_comms->setResponseHandler(this);
    suspended = false;
    // Listeners hear Disconnected because suspend dropped the tower; the tower returns through
    // deviceAdded once enumeration finds it again.
    notifyListeners(EConnectionEvent::Disconnected);
    if (m_monitorRegistered)
        monitor()->startEnumeration();
}

int TTowerManagerCore::devicePort() const
{
    // m_devicePort is set to -1 wherever currentTower is reset, so this only guards the time
    // before deviceAdded.
    return currentTower ? m_devicePort : -1;
}

int TTowerManagerCore::numTowersConnected() const
{
    // Counts devices of both vendor IDs, so it can exceed one although only one tower is ever
    // opened.
    TUSBSerialDeviceMonitor* usb = m_monitor ? m_monitor : TUSBSerialDeviceMonitor::instance();
    return usb->numConnected(TowerVendorId1, TowerProductId) +
           usb->numConnected(TowerVendorId2, TowerProductId);
}

void TTowerManagerCore::deviceAdded(const TUSBSerialDeviceInfo& device)
{
    if (suspended)
        return;
    if (currentTower) {
        // A second tower is never opened.
        notifyListeners(EConnectionEvent::ConnectedWithError);
        return;
    }
    // Properties are cleared so every value is filled in by this session's summary and
    // notifications; the notification name filter restarts for the new tower.
    currentTower = device.clone();
    currentTower->properties.clear();
    m_notificationNames.reset();
    m_devicePort = device.portNumber;
    // After a failed connect currentTower stays set, so later deviceAdded calls report
    // ConnectedWithError until deviceRemoved matches this record.
    if (!m_comms->connectToDevice(device.portNumber)) {
        // The record stays current until this device is removed.
        notifyListeners(EConnectionEvent::ConnectedWithError);
        return;
    }
    // Leftover text from an earlier tower must not be matched against this tower's answers.
    m_receiveBuffer.clear();
    debugLog(ResponseTimerOn);
    // The response timer runs before the summary is asked for, so a tower that never answers is
    // reported as connected with error when it fires.
    responseTimer.start();
    summaryTimer.start();
    // Once the summary's answer is matched, finishAnswer restarts summaryTimer.
    getDeviceSummary();
    notifyListeners(EConnectionEvent::Connected);
}

void TTowerManagerCore::deviceRemoved(const TUSBSerialDeviceInfo& device)
{
    if (suspended)
        return;
    // Only the held tower is torn down; removal of any other tower device still reaches listeners
    // as Disconnected below.
    if (currentTower && currentTower->equals(&device)) {
        debugLog(ResponseTimerOff);
        responseTimer.stop();
        summaryTimer.stop();
        m_receiveBuffer.clear();
        m_comms->disconnectFromDevice();
        currentTower.reset();
        m_devicePort = -1;
        // Its answer can no longer come: a command still waiting ends unanswered.
        runPendingCallback(false);
    }
    notifyListeners(EConnectionEvent::Disconnected);
}

// ---- commands --------------------------------------------------------------------------------

bool TTowerManagerCore::sendCommand(const TTowerCommand& command,
                                    const TTowerAsyncOperationCallback& callback)
{
    // An empty callback leaves pendingCallback empty, so a command sent without one (the record
    // commands) never blocks the next command, and its answer is matched as that of the command
    // sent last.
    if (suspended || pendingCallback)
        return false;
    // Only a command that goes out names the property its answer writes: a refused one must not
    // redirect the answer of the command still outstanding.
    if (!command.pendingPropertyId.isEmpty())
        pendingPropertyId = command.pendingPropertyId;
    pendingCallback = callback;
    // Bumped for every accepted command, so runPendingCallback clears pendingCallback after a
    // callback returns only when no newer command took the slot meanwhile (possible once the
    // callback has suspended the manager, which empties the slot).
    ++m_callbackSerial;
    m_pendingTag = command.tag;
    m_pendingTimedOut = false;
    // Summary polling pauses while a command is out; finishAnswer or the failure branch below
    // starts it again.
    summaryTimer.stop();
    debugLog(QStringLiteral("Tower: Command: ") + command.text.trimmed());
    if (!m_comms->sendString(command.text, command.tag)) {
        // A failed write frees the slot at once; the tag and serial set above stay as they are.
        pendingCallback = nullptr;
        summaryTimer.start();
        return false;
    }
    debugLog(ResponseTimerOn);
    // A running timer is not restarted, so a command sent while it runs gets only the time that is
    // left.
    if (!responseTimer.isActive())
        responseTimer.start();
    return true;
}

void TTowerManagerCore::sendDirect(const TTowerCommand& command, bool skipWhileSuspended,
                                   bool stopSummaryTimer)
{
    // Every caller here passes true for both flags; the result of sendString is not checked, and
    // no waiting slot is taken.
    if (skipWhileSuspended && suspended)
        return;
    if (stopSummaryTimer)
        summaryTimer.stop();
    m_comms->sendString(command.text, command.tag);
}

bool TTowerManagerCore::setTowerName(const QString& newName, const TTowerAsyncOperationCallback& callback)
{
    // Each setter below builds its text and tag with TowerCommands and goes through sendCommand,
    // so it is refused while suspended or while a callback command waits.
    return sendCommand(TowerCommands::setTowerName(newName), callback);
}

bool TTowerManagerCore::setMute(bool state, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setMute(state), callback);
}

bool TTowerManagerCore::setLocked(bool state, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setLocked(state), callback);
}

bool TTowerManagerCore::setSleep(const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setSleep(), callback);
}

bool TTowerManagerCore::setMasterVolume(int volume, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setMasterVolume(volume), callback);
}

bool TTowerManagerCore::setChannelVolume(const QString& channel, int volume,
                                         const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setChannelVolume(channel, volume), callback);
}

bool TTowerManagerCore::setDeviceVolume(const QString& channel, int volume,
                                        const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setDeviceVolume(channel, volume), callback);
}

bool TTowerManagerCore::setEXVolume(int volume, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setEXVolume(volume), callback);
}

bool TTowerManagerCore::setEQBand(int channel, int volume, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setEQBand(channel, volume), callback);
}

bool TTowerManagerCore::setClarivoLevel(int value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setClarivoLevel(value), callback);
}

bool TTowerManagerCore::setAuxDeviceName(int deviceNum, const QString& devName,
                                         const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setAuxDeviceName(deviceNum, devName), callback);
}

bool TTowerManagerCore::setAuxDeviceIcon(int deviceNum, const QString& iconName,
                                         const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setAuxDeviceIcon(deviceNum, iconName), callback);
}

bool TTowerManagerCore::setVoiceCommandChannel(int value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setVoiceCommandChannel(value), callback);
}

bool TTowerManagerCore::setVoiceCommandTolerance(int value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setVoiceCommandTolerance(value), callback);
}

bool TTowerManagerCore::setRangeExtenderValue(const QString& channel, int value,
                                              const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setRangeExtenderValue(channel, value), callback);
}

bool TTowerManagerCore::setBivox(bool value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setBivox(value), callback);
}

bool TTowerManagerCore::setVoxleadEnabled(bool value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setVoxleadEnabled(value), callback);
}

bool TTowerManagerCore::setVoxleadFadeDown(int value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setVoxleadFadeDown(value), callback);
}

bool TTowerManagerCore::setVoxleadFadeUp(int value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setVoxleadFadeUp(value), callback);
}

bool TTowerManagerCore::setVoxleadDropDownLevel(int value, const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setVoxleadDropDownLevel(value), callback);
}

bool TTowerManagerCore::setFeedbackControl(int channel, bool value,
                                           const TTowerAsyncOperationCallback& callback)
{
    return sendCommand(TowerCommands::setFeedbackControl(channel, value), callback);
}

bool TTowerManagerCore::sendRecordCommand()
{
    // Sent with an empty callback, so these never hold up a later command.
    return sendCommand(TowerCommands::sendRecordCommand(), {});
}

bool TTowerManagerCore::sendPauseRecordCommand()
{
    return sendCommand(TowerCommands::sendPauseRecordCommand(), {});
}

bool TTowerManagerCore::sendStopRecordCommand()
{
    return sendCommand(TowerCommands::sendStopRecordCommand(), {});
}

void TTowerManagerCore::getDeviceSummary()
{
    // Skipped while suspended; there is no tower check here, which summaryTimerFired does before
    // calling.
    sendDirect(TowerCommands::summary(), true, true);
}

void TTowerManagerCore::getSensoryInitFlags()
{
    sendDirect(TowerCommands::getSensoryInitFlags(), true, true);
}

void TTowerManagerCore::HaltSystem()
{
    sendDirect(TowerCommands::haltSystem(), true, true);
}

void TTowerManagerCore::RebootSystem()
{
    sendDirect(TowerCommands::rebootSystem(), true, true);
}

void TTowerManagerCore::GetTriggerMode()
{
    sendDirect(TowerCommands::getTriggerMode(), true, true);
}

bool TTowerManagerCore::SetTriggerMode(bool state, const TTowerAsyncOperationCallback& callback)
{
    const TTowerCommand command = TowerCommands::setTriggerMode(state);
    // With a callback it is a command like the others, so the callback runs on its answer.
    if (callback)
        return sendCommand(command, callback);
    // Without a callback the command goes out even while suspended or while another command waits,
    // and summaryTimer is left running.
    return m_comms->sendString(command.text, command.tag);
}

bool TTowerManagerCore::resetToDefaults()
{
    // Sent even while suspended and without starting the response timer; summaryTimer stays
    // stopped until answer handling or a new connection starts it.
    summaryTimer.stop();
    const TTowerCommand command = TowerCommands::resetToDefaults();
    return m_comms->sendString(command.text, command.tag);
}

// ---- receiving -------------------------------------------------------------------------------

void TTowerManagerCore::handleResponse(const char* data, int size, qint32 tag)
{
    // This is where the serial poll's work ends: nothing thrown below (a caller's callback, a
    // listener outside the listener passes) may reach the event loop.
    try {
        receive(data, size, tag);
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception TTowerManager handleResponse: "), ex);
    } catch (...) {
        TLogger::error(QStringLiteral("Exception TTowerManager handleResponse: unknown exception"));
    }
}

void TTowerManagerCore::receive(const char* data, int size, qint32 tag)
{
    // Chunks arriving while suspended are dropped, not buffered.
    if (suspended || !data || size <= 0)
        return;
    // Taken before anything runs, so finishAnswer and matchAnswers can tell whether a callback or
    // listener sent a command during this chunk and must keep its tag.
    const quint64 sendsAtDelivery = m_comms->sendCount();
    m_receiveBuffer += TCommsModule::fromAnsi(QByteArray(data, size));
    // Drops the oldest text: with kMaxReceiveBuffer plus 100 characters buffered, the first 100
    // are removed.
    if (m_receiveBuffer.size() > kMaxReceiveBuffer)
        m_receiveBuffer.remove(0, m_receiveBuffer.size() - kMaxReceiveBuffer);

    // Both markers are searched in the whole buffer, so they match even when split across chunks;
    // on a match the chunk's notifications and answers are not handled.
    if (m_receiveBuffer.contains(QLatin1String("keyset1.txt")) &&
        m_receiveBuffer.contains(QLatin1String("octet"))) {
        handleBrickedTower();
        return;
    }

    const QList<TTowerNotification> notifications = takeTowerNotifications(m_receiveBuffer);
    if (!notifications.isEmpty()) {
        // Restarting a running summaryTimer postpones the next poll while the tower is sending
        // notifications; a timer stopped for a waiting command stays stopped.
        if (summaryTimer.isActive())
            summaryTimer.start();
        processNotifications(notifications);
        // A listener may have suspended the manager meanwhile.
        if (suspended)
            return;
    }

    matchAnswers(tag, sendsAtDelivery);
}

void TTowerManagerCore::storeAnswerValue(const QString& property, const QString& value)
{
    // An empty property, as from a text answer whose rule and command name none, is not stored.
    if (currentTower && !property.isEmpty())
        currentTower->setProperty(property, value);
}

void TTowerManagerCore::handleBrickedTower()
{
    debugLog(ResponseTimerOff);
    // The waiting callback is not run here; the buffer is cleared so no answer rule sees the text.
    responseTimer.stop();
    m_receiveBuffer.clear();
    debugLog(QStringLiteral("Tower: Firmware update required."));
    // devicePort returns -1 when no tower record is held.
    notifyListenersBrickedTowerConnected(devicePort());
}

void TTowerManagerCore::flagChanged(ETowerFlagWord word, const QString& property, const QString& shownValue,
                                    QStringList& changes)
{
    // Names go into the caller's list for one batched notification; TriggerMode is also notified
    // at once, so listeners receive it twice.
    changes.append(property);
    if (property == QLatin1String("TriggerMode"))
        notifyListenersDeviceDetailsChanged({property});
    // Indexed by the enum's integer value, so the prefixes must follow ETowerFlagWord's order:
    // System, Status, Battery.
    static const QString prefixes[] = {QStringLiteral("Tower: SysFlags Change: "),
                                       QStringLiteral("Tower: StatFlags Change: "),
                                       QStringLiteral("Tower: BatFlags Change: ")};
    TLogger::debug(LogTypeTowerManagerDecode,
                   prefixes[static_cast<int>(word)] + property + QStringLiteral(", ") + shownValue);
}

void TTowerManagerCore::processNotifications(const QList<TTowerNotification>& notifications)
{
    // All property changes of one chunk are gathered here and sent in one towerDetailsChanged call
    // at the end.
    QStringList changes;
    for (const TTowerNotification& n : notifications) {
        const auto is = [&n](const char* name) { return n.name == QLatin1String(name); };
        std::optional<ETowerFlagWord> flagWord;
        if (is("SYSFLAGS"))
            flagWord = ETowerFlagWord::System;
        else if (is("STATFLAGS"))
            flagWord = ETowerFlagWord::Status;
        else if (is("BATSTAT"))
            flagWord = ETowerFlagWord::Battery;

        if (flagWord) {
            if (currentTower) {
                const ETowerFlagWord word = *flagWord;
                // Flag words are decoded only while a tower record exists; without one they are
                // ignored.
                decodeTowerFlagWord(word, n.number, *currentTower,
                                    [&](const QString& property, const QString& shown) {
                                        flagChanged(word, property, shown, changes);
                                    });
            }
        } else if (is("SETDEFAULTS")) {
            // A burst asks for one summary: with a 500 ms damping interval, three defaults
            // notifications 100 ms apart send one summary, each later one only pushing expiry
            // back.
            if (SetDefaultsTimer.isActive()) {
                SetDefaultsTimer.start();
            } else {
                SetDefaultsTimer.start();
                getDeviceSummary();
            }
        } else if (is("REQRECORD") || is("REQPAUSE") || is("REQSTOP")) {
            debugLog(QStringLiteral("Voice Command: ") + n.name);
            notifyVoiceCommand(is("REQRECORD")  ? EVoiceCommand::Begin
                               : is("REQPAUSE") ? EVoiceCommand::Pause
                                                : EVoiceCommand::End);
        } else if (is("L_C_D")) {
            debugLog(QStringLiteral("Voice Command: ") + n.name);
            // Locked flips only once the tower has reported it: a stored "0" becomes true and any
            // other value false; this change is notified at once rather than batched.
            if (currentTower && currentTower->getProperty(QStringLiteral("Locked"))) {
                const bool locked = currentTower->strValue(QStringLiteral("Locked")) == QLatin1String("0");
                currentTower->setProperty(QStringLiteral("Locked"), locked);
                notifyListenersDeviceDetailsChanged({QStringLiteral("Locked")});
            }
        } else if (is("DSPUPDATE") || is("UPDATING")) {
            debugLog(QStringLiteral("Updating: ") + n.value);
            // Kept even without a tower, but lastDSPUpdateMessage shows it only while one is
            // connected.
            m_lastDSPUpdateMessage = n.value;
            notifyDSPUpdateListeners();
        } else if (currentTower && m_notificationNames.admit(*currentTower, n.name)) {
            // Only names the filter admits for this tower are stored; a number of -1 means the
            // text value is stored, otherwise the number, and unchanged values are not reported.
            const bool changed = n.number == -1 ? currentTower->setPropertyIfChanged(n.name, n.value)
                                                : currentTower->setPropertyIfChanged(n.name, int(n.number));
            if (changed)
                changes.append(n.name);
        }
    }
    if (!changes.isEmpty())
        notifyListenersDeviceDetailsChanged(changes);
}

// ---- timers ----------------------------------------------------------------------------------

void TTowerManagerCore::responseTimerFired()
{
    debugLog(QStringLiteral("Tower: Response Timer Fired"));
    // Fires once per start; a later command or connection starts it again.
    responseTimer.stop();
    // From now on answers of other commands end the waiting command (unanswered) when they come.
    if (pendingCallback)
        m_pendingTimedOut = true;
    // Reported even when no callback waits, such as when the connecting summary goes unanswered.
    notifyListeners(EConnectionEvent::ConnectedWithError);
}

void TTowerManagerCore::summaryTimerFired()
{
    // No poll while a callback command waits, so a summary answer cannot interleave with it.
    if (currentTower && !suspended && !pendingCallback)
        getDeviceSummary();
}

// ---- properties ------------------------------------------------------------------------------

int TTowerManagerCore::intValue(const QString& propName) const
{
    // Readers return 0, empty or false without a tower, matching the class-level contract.
    return currentTower ? currentTower->intValue(propName) : 0;
}

QString TTowerManagerCore::strValue(const QString& propName) const
{
    return currentTower ? currentTower->strValue(propName) : QString();
}

bool TTowerManagerCore::boolValue(const QString& propName) const
{
    return intValue(propName) != 0;
}

void TTowerManagerCore::setStrValue(const QString& propName, const QString& value)
{
    // Listeners hear only real changes; an unchanged value sends nothing.
    if (currentTower && currentTower->setPropertyIfChanged(propName, value))
        notifyListenersDeviceDetailsChanged({propName});
}

void TTowerManagerCore::setBoolValue(const QString& propName, bool value)
{
    if (currentTower && currentTower->setPropertyIfChanged(propName, value))
        notifyListenersDeviceDetailsChanged({propName});
}

QString TTowerManagerCore::towerLocale() const
{
    if (!currentTower)
        return QString();
    const QString locale = currentTower->strValue(QStringLiteral("LOCALE"));
    // A missing or blank locale yields en-US; any other value is returned untrimmed.
    return locale.trimmed().isEmpty() ? QStringLiteral("en-US") : locale;
}

QString TTowerManagerCore::lastDSPUpdateMessage() const
{
    return currentTower ? m_lastDSPUpdateMessage : QString();
}

bool TTowerManagerCore::isTorvikBox() const
{
    return intValue(QStringLiteral("TorvikBoxPresent")) != 0;
}

TUSBSerialDeviceInfo::TPropertyList TTowerManagerCore::properties() const
{
    // Returns a copy, so callers cannot change the tower's properties through it.
    return currentTower ? currentTower->properties : TUSBSerialDeviceInfo::TPropertyList();
}

// ---- listeners -------------------------------------------------------------------------------

void TTowerManagerCore::notifyListeners(EConnectionEvent event)
{
    // Connection events go to the most recently registered listener first, other notifications in
    // registration order; after a listener throws, the remaining listeners are skipped.
    m_towerListeners.notify(
        QStringLiteral("Exception TTowerManager notifyListeners: "),
        [event](ITowerEventListener* listener) {
            switch (event) {
            case EConnectionEvent::Connected:
                listener->towerConnected();
                break;
            case EConnectionEvent::ConnectedWithError:
                listener->towerConnectedWithError();
                break;
            case EConnectionEvent::Disconnected:
                listener->towerDisconnected();
                break;
            }
        },
        ENotifyOrder::LastRegisteredFirst, EAfterThrow::SkipTheRest);
}

void TTowerManagerCore::notifyListenersDeviceDetailsChanged(const QStringList& changedProperties)
{
    m_towerListeners.notify(
        QStringLiteral("Exception TTowerManager notifyListenersDeviceDetailsChanged: "),
        [&changedProperties](ITowerEventListener* listener) {
            listener->towerDetailsChanged(changedProperties);
        },
        ENotifyOrder::FirstRegisteredFirst, EAfterThrow::SkipTheRest);
}

void TTowerManagerCore::notifyVoiceCommand(EVoiceCommand command)
{
    // Indexed by the enum's integer value, so the order must stay Begin, Pause, End.
    static const QString prefixes[] = {
        QStringLiteral("Exception TTowerManager notifyListenersBeginRecording: "),
        QStringLiteral("Exception TTowerManager notifyListenersPauseRecording: "),
        QStringLiteral("Exception TTowerManager notifyListenersEndRecording: ")};
    m_voiceListeners.notify(
        prefixes[static_cast<int>(command)],
        [command](ITowerVoiceCommandEventListener* listener) {
            switch (command) {
            case EVoiceCommand::Begin:
                listener->beginRecording();
                break;
            case EVoiceCommand::Pause:
                listener->pauseRecording();
                break;
            case EVoiceCommand::End:
                listener->endRecording();
                break;
            }
        },
        ENotifyOrder::FirstRegisteredFirst, EAfterThrow::SkipTheRest);
}

void TTowerManagerCore::notifyListenersBrickedTowerConnected(int portNumber)
{
    m_brickedListeners.notify(
        QStringLiteral("Exception notifyListenersBrickedTowerConnected: "),
        [portNumber](IBrickedTowerConnectedListener* listener) {
            listener->brickedTowerConnected(portNumber);
        },
        ENotifyOrder::FirstRegisteredFirst, EAfterThrow::SkipTheRest);
}

void TTowerManagerCore::notifyDSPUpdateListeners()
{
    m_dspListeners.notify(
        QStringLiteral("Exception TTowerManager notifyDSPUpdateListeners: "),
        [](ITowerDSPUpdateListener* listener) { listener->towerDSPUpdate(); },
        ENotifyOrder::FirstRegisteredFirst, EAfterThrow::SkipTheRest);
}
