// The main window's device part: states and pages, the tower's notifications, volume, mute and
// lock, firmware-update messages, the bricked-tower recovery and the maintenance keys.
#include "AboutFrm.h"
#include "AppOptions.h"
#include "BrowserFrm.h"
#include "ChangeLanguage.h"
#include "ChangeLanguageHost.h"
#include "ConfirmFirmwareDownloadFrm.h"
#include "ControlPanelFrm.h"
#include "EditDevicesFrm.h"
#include "ErrorFrm.h"
#include "ISOLocale.h"
#include "LessonCapture.h"
#include "Logger.h"
#include "MainFrm.h"
#include "MicrophonesFrm.h"
#include "MixerFrm.h"
#include "PerformUpdate.h"
#include "RecoveryFrm.h"
#include "SerialDebugFrm.h"
#include "TowerManager.h"
#include "TowerSettingsFrm.h"
#include "TowerSettingsValues.h"
#include "TrelmManager.h"
#include "UpdateCommands.h"
#include "UpdateManager.h"
#include "UtilsGui.h"
#include "VaduSettingsFrm.h"
#include "WelcomeFrm.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>

namespace {

// A busy tower is asked again every 100 ms for at most as long as it may take to answer.
constexpr int kVolumeRetryMs = 100;
// 150 retries at 100 ms each give up to 15 s of retrying for one slider change.
constexpr int kVolumeRetries = 150;

void debugLine(const QString& text)
{
    TLogger::debug(GeneralLogging, text);
}

int towersAttached()
{
    return TTowerManager::numTowersConnected();
}

TUpdateManager& updateManager()
{
    return TUpdateManager::instance();
}

} // namespace

void TMainForm::connectDeviceCommands()
{
    // Wires the device menu, buttons and maintenance keys once. Most commands open shared windows
    // or forward to the handlers further down.
    connect(ExitItem, &QAction::triggered, this, &QWidget::close);

    connect(VolumeSlider, &QSlider::valueChanged, this, &TMainForm::VolumeSliderChange);
    connect(VolumeUpItem, &QAction::triggered, this, [this] { volumeStep(+1); });
    connect(VolumeDownItem, &QAction::triggered, this, [this] { volumeStep(-1); });
    connect(MuteBttn, &QToolButton::clicked, this, &TMainForm::MuteBttnClick);
    connect(MuteItem, &QAction::triggered, this, &TMainForm::MuteBttnClick);
    connect(LockBttn, &QToolButton::clicked, this, &TMainForm::LockBttnClick);
    connect(LockLCDItem, &QAction::triggered, this, &TMainForm::LockBttnClick);
    connect(ConfigureMicItem, &QAction::triggered, this, &TMainForm::ConfigureMicClick);
    connect(UpdateBttn, &QPushButton::clicked, this, &TMainForm::UpdateBttnClick);
    connect(UpdateFromFileItem, &QAction::triggered, this, &TMainForm::UpdateFromFileItemClick);
    connect(MinimizeItem, &QAction::triggered, this, &QWidget::showMinimized);

    connect(ControlBttn, &QAbstractButton::clicked, this,
            [this] { TControlPanelForm::showSharedInstance(this); });
    connect(ControlItem, &QAction::triggered, this, [this] { TControlPanelForm::showSharedInstance(this); });
    connect(MicsBttn, &QAbstractButton::clicked, this, [this] { TMicrophonesForm::openShared(this); });
    connect(MicrophonesItem, &QAction::triggered, this, [this] { TMicrophonesForm::openShared(this); });
    // The mixer window opens the device-name editor through this callback.
    TMixerForm::setDeviceNamesWindow([](QWidget* parent) { TEditDevicesForm::editDeviceNames(parent); });
    connect(MixerBttn, &QAbstractButton::clicked, this, [this] { TMixerForm::openShared(this); });
    connect(MixerItem, &QAction::triggered, this, [this] { TMixerForm::openShared(this); });
    connect(DeviceSettingsItem, &QAction::triggered, this, &TMainForm::openDeviceSettings);

    connect(OptionsItem, &QAction::triggered, this, [this] { openSettings(0); });
    connect(WelcomeItem, &QAction::triggered, this, &TMainForm::showWelcomeWindow);
    connect(AboutItem, &QAction::triggered, this, [this] { TAboutForm::Show(this); });

    // Maintenance keys, only in manufacturing or debug mode.
    auto* browserKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_C), this);
    connect(browserKey, &QShortcut::activated, this, &TMainForm::showMaintenanceBrowser);
    auto* consoleKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D), this);
    connect(consoleKey, &QShortcut::activated, this, &TMainForm::showSerialConsole);
}

QString TMainForm::micConfigTool() const
{
    // Empty when the options object does not exist yet; otherwise the path comes from the options'
    // mic config tool setting. Callers treat empty as "no tool".
    return TAppOptions::exists() ? micConfigToolPath(TAppOptions::instance().micConfigTool) : QString();
}

void TMainForm::registerTowerListeners()
{
    // The flag makes registration happen once, however often this is called.
    if (m_towerListenersRegistered)
        return;
    m_towerListenersRegistered = true;
    TTowerManager::addListener(this);
    TTowerManager::addRecordingListener(this);
    TTowerManager::addBrickedTowerListener(this);
    TTowerManager::addTowerDSPUpdateListener(this);
    // Each summary of the tower is followed by a check for newer firmware, reported to this window.
    if (TTowerManagerCore* manager = TTowerManager::instance())
        connect(manager, &TTowerManagerCore::updateCheckRequested, this,
                [this] { updateManager().checkForUpdate(this); });
    TUSBSerialDeviceMonitor* usb = TUSBSerialDeviceMonitor::instance();
    // USB serial devices with either vendor id and the shared product id are reported to this
    // window.
    usb->addListener(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"), this);
    usb->addListener(QStringLiteral("VID_6C2E"), QStringLiteral("PID_7314"), this);
}

void TMainForm::showPage(QWidget* page)
{
    PageControl->setCurrentWidget(page);
}

void TMainForm::setAppState(EAppState state)
{
    // Every state change stops the reboot timer, so code that needs it must start it after calling
    // setAppState.
    RebootTimer->stop();
    switch (state) {
    case Startup:
        showPage(InitSheet);
        break;
    case CommsError:
        setTowerAvailable(false);
        showPage(CommsErrorSheet);
        break;
    case MultipleTowers:
        setTowerAvailable(false);
        showPage(MultipleTowersSheet);
        break;
    case Repower:
        setTowerAvailable(false);
        showPage(RepowerSheet);
        break;
    case Controlling:
        initializing = true;
        // The tower counts as available only when exactly one is attached and it is not running
        // without firmware.
        setTowerAvailable(towersAttached() == 1 && !m_towerWithoutFirmware);
        showPage(ControlSheet);
        // The state is stored early so that updateControls and refreshActivityButton below already
        // see Controlling.
        appState = state; // the controls follow the new state
        updateControls();
        refreshActivityButton();
        // The periodic update check follows the option; a timer that is already running is not
        // restarted.
        if (TAppOptions::instance().checkForTorvikUpdates) {
            if (!UpdateCheckTimer->isActive())
                UpdateCheckTimer->start();
        } else {
            UpdateCheckTimer->stop();
        }
        // StartupTimer fires once settleDelayMs has passed after entering Controlling.
        StartupTimer->start(settleDelayMs);
        break;
    case Countdown:
        // The countdown itself is run by the lesson capture controls; the page starts at 3.
        CountdownImage->setPixmap(QIcon(QStringLiteral(":/images/count3.png")).pixmap(QSize(128, 128)));
        showPage(CountdownSheet);
        if (TLessonCapture* capture = lessonCapture())
            capture->startCountdown();
        break;
    case UpdatingAndRestarting:
        setTowerAvailable(false);
        // The progress bar stays hidden until a progress message carries numbers.
        dspUpdateProgressBar->hide();
        updateTopLabel->setText(tr("Device update in progress..."));
        showPage(updateSheet);
        break;
    }
    // Stored again for every state, then the update notice, the activity button and the controls
    // follow it.
    appState = state;
    debugLine(QStringLiteral("New State: ") + appStateName(state));
    checkForDeviceUpdate();
    refreshActivityButton();
    updateControls();
}

void TMainForm::placeCapturePanel(bool towerAvailable)
{
    // The position comes from capturePanelPlace, using availability and the widths of the panel
    // and its parent.
    const TPanelPlace place =
        capturePanelPlace(towerAvailable, CapturePanel->parentWidget()->width(), CapturePanel->width());
    CapturePanel->move(place.left, place.top);
}

void TMainForm::setTowerAvailable(bool available)
{
    // Any exception is logged and swallowed. m_towerAvailable is already set by then, even if the
    // widget work fails.
    try {
        m_towerAvailable = available;
        // The microphone tool item shows only with an available tower and a non-empty tool path.
        const bool micTool = available && !micConfigTool().isEmpty();
        for (QWidget* w : std::initializer_list<QWidget*>{VolumeSlider, VolumeLabel, VolumeValueLabel,
                                                          MuteBttn, VaduLabel, MixerBttn, LockBttn, MicsBttn})
            w->setVisible(available);
        for (QAction* a : {UpdateFromFileItem, DeviceMenu->menuAction(), MixerItem, MicrophonesItem})
            a->setVisible(available);
        ConfigureMicItem->setVisible(micTool);

        if (available) {
            // The layout starts at WebLinkBttn's right edge. A negative control position leaves
            // ControlBttn where it is.
            const TToolbarLayout l = toolbarLayout(WebLinkBttn->x() + WebLinkBttn->width(),
                                                   !ControlBttn->isHidden(), MixerBttn->width());
            if (l.control >= 0)
                ControlBttn->move(l.control, ControlBttn->y());
            MixerBttn->move(l.mixer, MixerBttn->y());
            LockBttn->move(l.lock, LockBttn->y());
            MicsBttn->move(l.mics, MicsBttn->y());
            placeCapturePanel(true);
            // Any non-zero TorvikBoxPresent hides the lock button and menu item.
            const bool torvikBox = TTowerManager::intValue(QStringLiteral("TorvikBoxPresent")) != 0;
            LockBttn->setVisible(!torvikBox);
            LockLCDItem->setVisible(!torvikBox);
            // SensoryTimer starts once per stretch of availability. The flag is cleared when the
            // tower goes away, so the next availability starts it again.
            if (!get_sensory_flags) {
                get_sensory_flags = true;
                SensoryTimer->start();
            }
        } else {
            // Both logos are hidden here; towerDetailsChanged shows one of them once
            // TorvikBoxPresent is reported.
            TorvikLogo->hide();
            NalboLogo->hide();
            placeCapturePanel(false);
            get_sensory_flags = false;
        }
        updateControls();
    } catch (...) {
        TLogger::error(QStringLiteral("*** Exception in TMainForm.setTowerAvailable ***"));
    }
}

void TMainForm::updateControls()
{
    const bool recording = TTrelmManager::isRecording();
    // The state depends on the app state, the tower count, whether recording, and whether a
    // microphone tool is set.
    const TDeviceCommandState s =
        deviceCommandState(appState, towersAttached(), recording, !micConfigTool().isEmpty());
    // In start-up-like states everything is disabled, including the tray commands, and the capture
    // controls are not refined.
    if (s.startupLike) {
        for (QToolButton* b :
             {MixerBttn, LockBttn, MicsBttn, ControlBttn, ActivityBttn, RecordingsBttn, WebLinkBttn})
            b->setEnabled(false);
        for (QAction* a :
             {MicrophonesItem, MixerItem, ControlItem, ActivityItem, DeviceSettingsItem, ConfigureMicItem,
              UpdateFromFileItem, VaduMenu->menuAction(), OptionsItem, WelcomeItem})
            a->setEnabled(false);
        updateCaptureControls(true); // the tray menu's Record, Pause and Stop
        return;
    }
    for (QToolButton* b : {MixerBttn, LockBttn, MicsBttn})
        b->setEnabled(s.deviceReady);
    for (QAction* a : {MixerItem, MicrophonesItem, VolumeUpItem, VolumeDownItem, MuteItem, LockLCDItem,
                       DeviceSettingsItem})
        a->setEnabled(s.deviceReady);
    VaduMenu->menuAction()->setEnabled(s.vaduMenu);
    WelcomeItem->setEnabled(s.welcome);
    // The control button and item are both hidden and disabled unless the state allows them.
    ControlBttn->setVisible(s.control);
    ControlBttn->setEnabled(s.control);
    ControlItem->setVisible(s.control);
    ControlItem->setEnabled(s.control);
    ConfigureMicItem->setEnabled(s.configureMic);
    UpdateFromFileItem->setEnabled(s.updateFromFile);
    // Until the lesson capture controls refine them: the commands that only need no recording.
    RecordingsBttn->setEnabled(!recording);
    WebLinkBttn->setEnabled(!recording);
    OptionsItem->setEnabled(!recording);
    // Set to true here; updateActivityView decides from the app state when it runs.
    ActivityBttn->setEnabled(true);
    ActivityItem->setEnabled(ActivityBttn->isEnabled());
    // Refines record, pause and stop, and may disable again what was enabled above.
    updateCaptureControls(false);
}

void TMainForm::refreshActivityButton()
{
    updateActivityView(); // the number of background tasks on the "Activity" button
}

void TMainForm::checkForDeviceUpdate()
{
    const int towers = towersAttached();
    debugLine(QStringLiteral("Num Towers: ") + QString::number(towers));
    debugLine(QStringLiteral("State: ") + appStateName(appState));
    bool show = false;
    // The notice can show only with exactly one tower in Controlling, a non-empty version and
    // locale, an available update and the update-check option on.
    if (towers == 1 && appState == Controlling) {
        const QString version = TTowerManager::strValue(QStringLiteral("FWVERSION"));
        const QString locale = TTowerManager::strValue(QStringLiteral("LOCALE"));
        debugLine(QStringLiteral("CurrVer: ") + version);
        TFirmwareUpdateFileDetails details;
        if (!version.isEmpty() && !locale.isEmpty())
            show = updateManager().isUpdateAvailable(TVNVersionNumber(version), locale, details) &&
                   TAppOptions::instance().checkForTorvikUpdates;
    }
    UpdateNoticeBox->setVisible(show);
    // The button is only enabled here; UpdateBttnClick disables it when no update is found.
    if (show)
        UpdateBttn->setEnabled(true);
}

// --- tower notifications ---

void TMainForm::towerConnected()
{
    // 0 towers gives CommsError, 2 or more gives MultipleTowers, and exactly 1 gives Controlling
    // with the controls shown.
    m_towerWithoutFirmware = false; // it answers, so it runs its firmware
    const int towers = towersAttached();
    if (towers == 0) {
        setAppState(CommsError);
    } else if (towers >= 2) {
        setAppState(MultipleTowers);
    } else {
        setAppState(Controlling);
        // setAppState(Controlling) has already decided availability; this call repeats it with
        // true.
        setTowerAvailable(true);
    }
}

void TMainForm::towerConnectedWithError()
{
    // Fewer than 2 towers, that is 0 or 1, gives CommsError.
    setAppState(towersAttached() < 2 ? CommsError : MultipleTowers);
    updateControls();
}

void TMainForm::towerDisconnected()
{
    m_towerWithoutFirmware = false;
    if (towersAttached() == 0) {
        // With no tower left, an open settings dialog closes without its checks.
        if (TVaduSettingsForm* settings = TVaduSettingsForm::openInstance())
            settings->closeWithoutChecks();
    }
    setTowerAvailable(false);
    updateControls();
}

void TMainForm::towerDetailsChanged(const QStringList& changedProperties)
{
    auto changed = [&](const char* key) { return changedProperties.contains(QLatin1String(key)); };
    if (changed("MVOL")) {
        const int volume = TTowerManager::intValue(QStringLiteral("MVOL"));
        // The slider is set without raising its change signal, so VolumeSliderChange does not send
        // the tower's own value back to it.
        setWithoutEvent(VolumeSlider, [&] { VolumeSlider->setValue(volume); });
        VolumeValueLabel->setText(QString::number(volume));
    }
    if (changed("Mute")) {
        const int mute = TTowerManager::intValue(QStringLiteral("Mute"));
        debugLine(QStringLiteral("Mute Changed: ") + QString::number(mute));
        // Any non-zero Mute shows the button pressed.
        setMuteBttnState(mute != 0);
    }
    if (changed("Locked"))
        setLockBttnState(TTowerManager::intValue(QStringLiteral("Locked")) == 1);
    // Applied only while a tower is attached. With a box present, the lock is hidden and the Nalbo
    // logo replaces the Torvik logo.
    if (changed("TorvikBoxPresent") && towersAttached() > 0) {
        const bool torvikBox = TTowerManager::intValue(QStringLiteral("TorvikBoxPresent")) != 0;
        LockBttn->setVisible(!torvikBox);
        LockLCDItem->setVisible(!torvikBox);
        NalboLogo->setVisible(torvikBox);
        TorvikLogo->setVisible(!torvikBox);
    }
    // Only positive flags show an error. The call is queued so the modal window opens after the
    // notification returns.
    if (changed("SensoryInitFlags")) {
        const int flags = TTowerManager::intValue(QStringLiteral("SensoryInitFlags"));
        // The error window is modal: it is shown after this notification has returned.
        if (flags > 0)
            QMetaObject::invokeMethod(
                this, [this, flags] { showSensoryError(flags); }, Qt::QueuedConnection);
    }
    checkForDeviceUpdate();
}

void TMainForm::showSensoryError(int flags)
{
    TErrorForm errorForm(this);
    // Only Retry acts: a tower with a box present is halted, any other is rebooted.
    if (errorForm.Show(sensoryErrorCaption(flags), sensoryErrorText()) != TErrorForm::Retry)
        return;
    if (TTowerManager::intValue(QStringLiteral("TorvikBoxPresent")) != 0)
        TTowerManager::HaltSystem();
    else
        TTowerManager::RebootSystem();
}

void TMainForm::beginRecording()
{
    // Tower recording notifications are passed to the capture part, if it exists.
    if (TLessonCapture* capture = lessonCapture())
        capture->towerBeginRecording();
}

void TMainForm::pauseRecording()
{
    if (TLessonCapture* capture = lessonCapture())
        capture->towerPauseRecording();
}

void TMainForm::endRecording()
{
    if (TLessonCapture* capture = lessonCapture())
        capture->towerEndRecording();
}

void TMainForm::towerDSPUpdate()
{
    // Queued so the status is handled after the notification returns. The message is read when the
    // call runs, not when the notification came.
    QMetaObject::invokeMethod(
        this, [this] { firmwareUpdateStatus(TTowerManager::lastDSPUpdateMessage()); }, Qt::QueuedConnection);
}

void TMainForm::firmwareUpdateStatus(const QString& message)
{
    debugLine(QStringLiteral("DSP Update Status: ") + message);
    const TDspStatus status = classifyDspStatus(message);
    switch (status.kind) {
    // Completion returns to Controlling, shows controls only for a single tower, and resets the
    // update step and reboot timer.
    case TDspStatus::Complete:
        setAppState(Controlling);
        setTowerAvailable(towersAttached() == 1);
        update();
        dsp_update_state = 0;
        RebootTimer->stop();
        return;
    case TDspStatus::Reboot: {
        const bool torvikBox = TTowerManager::intValue(QStringLiteral("TorvikBoxPresent")) != 0;
        // nextRebootStep picks the action from the update step, the current firmware version and
        // whether a box is present.
        switch (nextRebootStep(dsp_update_state, updateManager().CurrentFirmwareVersion(), torvikBox)) {
        case ERebootAction::None:
            break;
        case ERebootAction::RequestSummary:
            TTowerManager::getDeviceSummary();
            break;
        case ERebootAction::HaltAndWaitForRestart:
            TTowerManager::HaltSystem();
            setAppState(UpdatingAndRestarting);
            // RebootTimer starts after setAppState, because setAppState stops it.
            RebootTimer->start(); // after the state change, which stops it
            break;
        case ERebootAction::Repower:
            RebootTimer->stop();
            setAppState(Repower);
            break;
        }
        return;
    }
    case TDspStatus::Progress:
        // Only the first progress message resets the update step and enters UpdatingAndRestarting;
        // later ones only move the bar.
        if (appState != UpdatingAndRestarting) {
            dsp_update_state = 0;
            RebootTimer->stop();
            setAppState(UpdatingAndRestarting);
        }
        // With numbers, maximum 200 and position 50 show the bar a quarter full; otherwise the bar
        // is hidden.
        if (status.hasNumbers) {
            dspUpdateProgressBar->setMaximum(status.maximum);
            dspUpdateProgressBar->setValue(status.position);
            dspUpdateProgressBar->show();
        } else {
            dspUpdateProgressBar->hide();
        }
        return;
    }
}

void TMainForm::firmwareUpdateCompleting()
{
    debugLine(QStringLiteral("Firmware update completing."));
    setAppState(UpdatingAndRestarting);
    // Set after setAppState, which writes "Device update in progress...", so this text replaces
    // it.
    updateTopLabel->setText(tr("The device is restarting to complete the update."));
}

// --- bricked tower ---

void TMainForm::brickedTowerConnected(int)
{
    // With two or more towers attached, no recovery is attempted.
    if (towersAttached() >= 2) {
        setAppState(MultipleTowers);
        return;
    }
    m_towerWithoutFirmware = true;
    // Start-up may have shown the controls before the boot loader made itself known.
    setTowerAvailable(false);
    // Recovery is queued so it runs after the notification, and not at all while an update is
    // already restarting the tower.
    if (appState != UpdatingAndRestarting)
        QMetaObject::invokeMethod(this, &TMainForm::brickedTowerRecovery, Qt::QueuedConnection);
}

void TMainForm::brickedTowerRecovery()
{
    TLogger::info(QStringLiteral("Bricked Tower recovery."));
    const bool mfg = TAppOptions::instance().MfgMode;
    // recoveryStep chooses to wait, start the check timer, or go on now with the recovery window.
    switch (recoveryStep(updateManager().CurrentFirmwareMajorVersion(), mfg, RecoveryCheckTimer->isActive(),
                         recoveryCheckMarked)) {
    case ERecoveryStep::Wait:
        return;
    case ERecoveryStep::StartTimer:
        RecoveryCheckTimer->start();
        return;
    case ERecoveryStep::Proceed:
        RecoveryCheckTimer->stop();
        break;
    }
    setAppState(UpdatingAndRestarting);
    // runRecoveryWindow runs a nested exec loop, so a second queued recovery could arrive; the
    // flag stops a second window.
    if (m_recoveryWindowOpen)
        return;
    m_recoveryWindowOpen = true;
    const bool cancelled = runRecoveryWindow();
    m_recoveryWindowOpen = false;
    if (cancelled) {
        // Closing is refused while the window settles; the program then closes when it has.
        if (!close() && initializing)
            m_closeWhenSettled = true;
        return;
    }
    m_towerWithoutFirmware = false; // updated, or gone
    // The window also ends when the tower was unplugged: no controls for a tower that is not there.
    setTowerAvailable(towersAttached() == 1);
}

bool TMainForm::runRecoveryWindow()
{
    TRecoveryForm form(updateManager(), this);
    // Queued so the restart state is entered after the form's signal returns.
    connect(&form, &TRecoveryForm::updateCompleting, this, &TMainForm::firmwareUpdateCompleting,
            Qt::QueuedConnection);
    // True means the user cancelled (the dialog was rejected).
    return form.exec() == QDialog::Rejected;
}

void TMainForm::RecoveryCheckTimerTimer()
{
    // Waits until recoveryCheckDue agrees, then stops the timer and queues the recovery.
    if (!recoveryCheckDue(updateManager().CurrentFirmwareMajorVersion(), TAppOptions::instance().MfgMode))
        return;
    RecoveryCheckTimer->stop();
    QMetaObject::invokeMethod(this, &TMainForm::brickedTowerRecovery, Qt::QueuedConnection);
}

void TMainForm::UpdateCheckTimerTimer()
{
    // Periodic update checks are skipped while recording.
    if (!TTrelmManager::isRecording())
        updateManager().checkForUpdate(this);
}

void TMainForm::customEvent(QEvent* event)
{
    // The notice that a check has started needs nothing.
    if (event->type() == TUpdateCheckEvent::CheckComplete)
        checkForDeviceUpdate();
    TBaseMainWindow::customEvent(event);
}

// --- device update commands ---

void TMainForm::UpdateBttnClick()
{
    const QString version = TTowerManager::strValue(QStringLiteral("FWVERSION"));
    const QString locale = TTowerManager::strValue(QStringLiteral("LOCALE"));
    TFirmwareUpdateFileDetails details;
    // The update is checked again at click time; if none is found, the button is disabled.
    if (!updateManager().isUpdateAvailable(TVNVersionNumber(version), locale, details)) {
        UpdateBttn->setEnabled(false);
        return;
    }
    // A remote file must be confirmed and then downloaded; refusing either step ends the click.
    if (!details.isLocal) {
        if (!TConfirmFirmwareDownloadForm::confirmDownloadOfFirmware(this, details))
            return;
        if (!downloadFirmwareOrTell(this, updateManager(), details))
            return;
    }
    startFirmwareUpdate(details.filename);
}

void TMainForm::UpdateFromFileItemClick()
{
    const QString chosen = chooseUpdateFile(this);
    // An empty choice means the chooser was cancelled.
    if (chosen.isEmpty())
        return;
    TUpdateManager& manager = updateManager();
    if (!manager.isValidFirmwareFile(chosen)) {
        showErrorBox(invalidFirmwareFileText());
        return;
    }
    const QString fileLocale = manager.getFirmwareFileLocale(QFileInfo(chosen).fileName());
    const QString towerLocale = TTowerManager::towerLocale();
    // A file for another locale needs a yes before going on. The question uses "\r" breaks like
    // the system's other texts.
    if (fileLocale != towerLocale) {
        const QString question =
            tr("The update file you have selected is for a different locale (%1) than is currently used on "
               "the device (%2) . Changing the locale will alter the language understood by the voice "
               "command system, and displayed on the LCD screen\r\rAre you sure you want to continue?")
                .arg(ISOLocale::localeDisplayName(fileLocale), ISOLocale::localeDisplayName(towerLocale));
        if (!askYesNo(question))
            return;
    }
    // The chosen file is remembered even if placing the image fails below.
    TAppOptions::instance().lastUpdateFileName = chosen;
    const QString image = placeImageOrTell(chosen);
    // An empty result means placing the image failed, so no update starts.
    if (!image.isEmpty())
        startFirmwareUpdate(image);
}

void TMainForm::openDeviceSettings()
{
    TTowerSettingsHooks hooks;
    hooks.changeLanguage = [this](QWidget* owner) {
        // After a language change, the host queues the restart state just as a firmware update
        // does.
        TChangeLanguageHost host([this] {
            QMetaObject::invokeMethod(this, &TMainForm::firmwareUpdateCompleting, Qt::QueuedConnection);
        });
        return ChangeLanguage(owner, host);
    };
    hooks.localeDisplayName = [](const QString& locale) { return ISOLocale::localeDisplayName(locale); };
    // Whether the range switch is offered depends on the program's command-line arguments.
    TTowerSettingsForm::openShared(this, TowerSettingsValues::hasRangeSwitch(QCoreApplication::arguments()),
                                   hooks);
}

void TMainForm::startFirmwareUpdate(const QString& imageFileName)
{
    // Only a successful update enters the restart state, and it does so through the queue.
    if (performUpdate(this, TTowerManager::devicePort(), imageFileName))
        QMetaObject::invokeMethod(this, &TMainForm::firmwareUpdateCompleting, Qt::QueuedConnection);
}

// --- volume, mute and lock ---

void TMainForm::VolumeSliderChange(int position)
{
    // Changes are ignored until checkedTrelmSettings is set.
    if (!checkedTrelmSettings)
        return;
    VolumeValueLabel->setText(QString::number(position));
    // Each user change restarts the retry budget.
    volumeRetriesLeft = kVolumeRetries;
    sendMasterVolume(position);
    // Moving the volume shows mute as off.
    setMuteBttnState(false);
}

void TMainForm::sendMasterVolume(int position)
{
    // -1 means nothing pending; a successful send leaves it so.
    pendingVolume = -1;
    if (TTowerManager::setMasterVolume(position))
        return;
    // Post-decrement: with 150 left there are 150 retries; at 0 the check stops it. Retries also
    // stop unless exactly one tower is attached.
    if (volumeRetriesLeft-- <= 0 || TTowerManager::numTowersConnected() != 1)
        return;
    pendingVolume = position;
    // The single-shot timer is made on the first failure and reused; each start waits 100 ms.
    if (!VolumeRetryTimer) {
        VolumeRetryTimer = new QTimer(this);
        VolumeRetryTimer->setSingleShot(true);
        VolumeRetryTimer->setInterval(kVolumeRetryMs);
        connect(VolumeRetryTimer, &QTimer::timeout, this, &TMainForm::retryMasterVolume);
    }
    VolumeRetryTimer->start();
}

void TMainForm::retryMasterVolume()
{
    // Only a pending value is resent; a new slider change replaces it.
    if (pendingVolume >= 0)
        sendMasterVolume(pendingVolume);
}

void TMainForm::volumeStep(int delta)
{
    // QSlider clamps to its range and emits valueChanged only when the value changes, so a step at
    // an end sends nothing.
    VolumeSlider->setValue(VolumeSlider->value() + delta);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event)
{
    // Ctrl+Up and Ctrl+Down act on the key press through the menu's shortcuts; the plus and
    // minus keys of the main keyboard act when released.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Only Ctrl without the keypad flag and without auto-repeat. Equal is accepted as well as
    // Plus, so Ctrl with the "=" key works without Shift.
    if (ctrl && !keypad && !event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal) {
            volumeStep(+1);
            return;
        }
        if (event->key() == Qt::Key_Minus) {
            volumeStep(-1);
            return;
        }
    }
    TBaseMainWindow::keyReleaseEvent(event);
}

void TMainForm::setMuteBttnState(bool pressed)
{
    // A pressed button is logged as "-1".
    debugLine(QStringLiteral("setMuteBttnState: ") + (pressed ? QStringLiteral("-1") : QStringLiteral("0")));
    MuteBttn->setChecked(pressed);
    MuteItem->setChecked(pressed);
}

void TMainForm::setLockBttnState(bool locked)
{
    LockBttn->setChecked(locked);
    // A locked tower shows "Unlock" and the unlock picture: the button offers the opposite action.
    LockBttn->setText(locked ? tr("Unlock") : tr("Lock"));
    LockBttn->setIcon(
        QIcon(locked ? QStringLiteral(":/images/unlock.png") : QStringLiteral(":/images/lock.png")));
    LockLCDItem->setChecked(locked);
}

void TMainForm::MuteBttnClick()
{
    // The button shows the tower's state, not the click: it changes when the tower has answered.
    setMuteBttnState(TTowerManager::intValue(QStringLiteral("Mute")) != 0);
    MuteBttn->setEnabled(false);
    MuteItem->setEnabled(false);
    QPointer<TMainForm> self(this);
    // The QPointer skips the update if the window was destroyed before the answer; otherwise the
    // button shows the answered value and is enabled again.
    auto answered = [self](bool) {
        if (!self)
            return;
        const int mute = TTowerManager::intValue(QStringLiteral("Mute"));
        debugLine(QStringLiteral("SetMuteCallback: ") + QString::number(mute));
        self->setMuteBttnState(mute == 1);
        self->MuteBttn->setEnabled(true);
        self->MuteItem->setEnabled(true);
    };
    // A command the manager refuses (another answer is awaited) would never call back.
    if (!TTowerManager::setMute(TTowerManager::intValue(QStringLiteral("Mute")) == 0, answered))
        answered(false);
}

void TMainForm::LockBttnClick()
{
    // Shows the current value, then asks the tower for the opposite; the callback shows whatever
    // the tower reports.
    setLockBttnState(TTowerManager::intValue(QStringLiteral("Locked")) == 1);
    QPointer<TMainForm> self(this);
    TTowerManager::setLocked(TTowerManager::intValue(QStringLiteral("Locked")) == 0, [self](bool) {
        if (self)
            self->setLockBttnState(TTowerManager::intValue(QStringLiteral("Locked")) == 1);
    });
}

// --- device commands ---

void TMainForm::ConfigureMicClick()
{
    const QString tool = micConfigTool();
    // The tool is started detached with no arguments; an empty path does nothing.
    if (!tool.isEmpty())
        QProcess::startDetached(tool, {});
}

void TMainForm::showMaintenanceBrowser()
{
    const TAppOptions& options = TAppOptions::instance();
    // The browser opens only in manufacturing or debug mode.
    if (options.MfgMode || options.DbgMode)
        TBrowserForm::showShared(this);
}

// The welcome window's picture asks for the settings dialog on its first page, as "Options..." does.
void TMainForm::showWelcomeWindow()
{
    // The callback triggers OptionsItem, which opens the settings dialog on page 0.
    TWelcomeForm::showNonModal(this, [this] { OptionsItem->trigger(); });
}

void TMainForm::showSerialConsole()
{
    const TAppOptions& options = TAppOptions::instance();
    if (!options.MfgMode && !options.DbgMode)
        return;
    // Without a tower manager there is no comms module to attach the console to.
    TTowerManagerCore* manager = TTowerManager::instance();
    if (!manager)
        return;
    // The console is created once, on first use, then reused and brought to the front.
    if (!m_serialConsole)
        m_serialConsole = std::make_unique<TSerialDebugForm>(manager->commsModule());
    m_serialConsole->show();
    m_serialConsole->raise();
    m_serialConsole->activateWindow();
}

void TMainForm::placeActivityButton()
{
    // The toolbar spans the window; its own width is not laid out yet when the window resizes.
    ActivityBttn->move(width() - ActivityBttn->width() - 4, ActivityBttn->y());
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    // The base class resizes first. The capture panel is re-placed here only without a tower; with
    // one, setTowerAvailable places it.
    TBaseMainWindow::resizeEvent(event);
    placeActivityButton();
    if (!m_towerAvailable)
        placeCapturePanel(false);
}
