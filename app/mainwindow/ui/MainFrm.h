#pragma once

#include "BaseForm.h"
#include "MainState.h"
#include "TowerListeners.h"
#include "TrelmTypes.h"
#include "USBSerialDeviceMonitor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class TPowerMonitor;
class TTrelmEventRelay;
class TSerialDebugForm;
class TSoftwareUpdateChecker;
class TSoftwareUpdateUi;
class TCaptureActivity;
class TCaptureTrayIcon;
class TLessonCapture;
class TMainCapture;

// The program's main window. Start-up runs in stages: creation (caption, log, options summary),
// first show (listeners, recording module start), recording module ready (tower link start),
// then completion (normal state). Closing is refused during start-up.
//
// The body is a page control with hidden tabs; the page follows `appState`, which follows the
// tower link (none, one or several towers, a failed link), firmware updates of the tower and the
// countdown before a recording. Tower notifications arrive on the UI thread; those that need the
// user are posted to the window and handled after the notification has returned.
class TMainForm : public TBaseMainWindow,
                  public ITowerEventListener,
                  public ITowerVoiceCommandEventListener,
                  public IBrickedTowerConnectedListener,
                  public ITowerDSPUpdateListener,
                  public IUSBSerialDeviceEventListener
{
    Q_OBJECT
public:
    using EAppState = ::EAppState;
    using enum ::EAppState;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    EAppState appState = Startup;
    bool initializing = false;
    bool welcomeWindowAlreadyShown = false;
    bool checkedTrelmSettings = false;
    bool haveValidVaduAudioDevice = true;
    int recordHotKeyId = 0;
    int stopHotKeyId = 0;
    QString pendingRecordingName;
    bool promptingForRecordingName = false;

    void setAppState(EAppState state);
    static QString appStateName(EAppState state);
    void setTowerAvailable(bool available);
    void updateControls();
    void checkForDeviceUpdate();
    void setMuteBttnState(bool pressed);
    void setLockBttnState(bool locked);

    // Tower notifications (UI thread).
    void towerConnected() override;
    void towerConnectedWithError() override;
    void towerDisconnected() override;
    void towerDetailsChanged(const QStringList& changedProperties) override;
    void beginRecording() override;
    void pauseRecording() override;
    void endRecording() override;
    void brickedTowerConnected(int portNumber) override;
    void towerDSPUpdate() override;
    // The main window only registers for the tower's USB identities; it does nothing on them.
    void deviceAdded(const TUSBSerialDeviceInfo&) override {}
    void deviceRemoved(const TUSBSerialDeviceInfo&) override {}

    // Handlers of the posted messages.
    void firmwareUpdateStatus(const QString& message);
    void firmwareUpdateCompleting();
    void brickedTowerRecovery();

    // The device update commands: "Update" of the update notice and "Update from File...".
    void UpdateBttnClick();
    void UpdateFromFileItemClick();
    // "Settings..." of the Device menu: the device settings window.
    void openDeviceSettings();

    // Registers the window with the tower manager and the USB monitor (at first show).
    void registerTowerListeners();
    // The recording module has reported itself idle for the first time: checks the recording
    // settings, sets checkedTrelmSettings, starts the tower link, and completes start-up after
    // the settle time.
    void recordingModuleReady();

    int dsp_update_state = 0;
    bool get_sensory_flags = false;
    bool recoveryCheckMarked = false;

    // The caption from the version and the mode flags: "Velunor Podeska a.b.c.d[ - MFG MODE][ - DBG MODE]".
    static QString captionFor(const QString& designed, const QString& version, bool mfg, bool dbg);
    // Reads "-mfg" and "-dbg" (any case) from the program's arguments into the options.
    static void readCommandLineSwitches(const QStringList& arguments, bool& mfg, bool& dbg);

    // The system asks the program to end (SIGTERM, SIGINT, the session's end). Unlike the user's
    // close it is never refused: open message boxes and dialogs are closed, and the close sequence
    // runs as soon as no nested event loop is left (or after endWaitMs at most); then
    // endedBySystem() is emitted (the program ends its event loop with 0). Returns at once.
    void closeRequestedBySystem();
    // Runs the close sequence now, never refused, unless it has run (the event loop ended
    // without it, for example through the session manager). True when it ran or had run.
    bool closeNow();
    // The session is ending: the options are saved (the session manager may end the process
    // without a further word).
    void commitSessionData();
    // How long a system end waits for open dialogs' event loops to unwind.
    int endWaitMs = 1500;

    // While a recording or an encoding runs the system is kept from sleeping.
    void setSleepBlocked(bool busy);

    // Whether the first show starts the recording module manager (through the launcher beside
    // the program). Window tests that have no module turn it off and call recordingModuleReady();
    // PODESKA_RECORDING_MODULE=off in the environment does the same for a whole process (for
    // trying the program where no Java runtime is installed).
    static inline bool startRecordingModule = true;
    static bool recordingModuleWanted();

    // In ms: the settle time between starting the tower link and completing start-up, and the
    // time closing stays refused after it (StartupTimer).
    int settleDelayMs = 2000;

    QStackedWidget* PageControl = nullptr;
    QWidget* InitSheet = nullptr;
    QWidget* CommsErrorSheet = nullptr;
    QWidget* MultipleTowersSheet = nullptr;
    QWidget* ControlSheet = nullptr;
    QWidget* CountdownSheet = nullptr;
    QWidget* updateSheet = nullptr;
    QWidget* RepowerSheet = nullptr;

    QTimer* StartupTimer = nullptr;
    QTimer* UpdateCheckTimer = nullptr;
    QTimer* SensoryTimer = nullptr;
    QTimer* RebootTimer = nullptr;
    QTimer* RecoveryCheckTimer = nullptr;
    // A slider position the tower could not take yet (it was still answering an earlier
    // command); sent as soon as the tower is free, so a quick drag ends where it was let go.
    QTimer* VolumeRetryTimer = nullptr;
    int pendingVolume = -1;
    int volumeRetriesLeft = 0;

    // Toolbar.
    QWidget* ToolbarPanel = nullptr;
    QToolButton* RecordingsBttn = nullptr;
    QToolButton* WebLinkBttn = nullptr;
    QToolButton* ControlBttn = nullptr;
    QToolButton* MixerBttn = nullptr;
    QToolButton* LockBttn = nullptr;
    QToolButton* MicsBttn = nullptr;
    QToolButton* ActivityBttn = nullptr;

    // Control page.
    QLabel* TorvikLogo = nullptr;
    QLabel* NalboLogo = nullptr;
    QFrame* UpdateNoticeBox = nullptr;
    QPushButton* UpdateBttn = nullptr;
    QLabel* VolumeLabel = nullptr;
    QSlider* VolumeSlider = nullptr;
    QLabel* VolumeValueLabel = nullptr;
    QToolButton* MuteBttn = nullptr;
    QFrame* CapturePanel = nullptr;
    QLabel* VaduLabel = nullptr;
    QPushButton* RecordBttn = nullptr;
    QPushButton* PauseBttn = nullptr;
    QPushButton* StopBttn = nullptr;
    QLabel* ControlStatusBar = nullptr;
    QLabel* CountdownImage = nullptr;
    QLabel* CountdownStatusBar = nullptr;
    QLabel* updateTopLabel = nullptr;
    QProgressBar* dspUpdateProgressBar = nullptr;

    // Menus.
    QMenu* FileMenu = nullptr;
    QMenu* VaduMenu = nullptr;
    QMenu* DeviceMenu = nullptr;
    QMenu* ToolsMenu = nullptr;
    QMenu* WindowMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* QualityMenu = nullptr;
    QAction* ExitItem = nullptr;
    QAction* RecordItem = nullptr;
    QAction* PauseItem = nullptr;
    QAction* StopItem = nullptr;
    QAction* VideoAudioItem = nullptr;
    QAction* VideoOnlyItem = nullptr;
    QAction* AudioOnlyItem = nullptr;
    QAction* HighQualityItem = nullptr;
    QAction* MediumQualityItem = nullptr;
    QAction* LowQualityItem = nullptr;
    QAction* ViewRecordingsItem = nullptr;
    QAction* OpenWebLinkItem = nullptr;
    QAction* VolumeUpItem = nullptr;
    QAction* VolumeDownItem = nullptr;
    QAction* MuteItem = nullptr;
    QAction* LockLCDItem = nullptr;
    QAction* UpdateFromFileItem = nullptr;
    QAction* ConfigureMicItem = nullptr;
    QAction* DeviceSettingsItem = nullptr;
    QAction* OptionsItem = nullptr;
    QAction* MinimizeItem = nullptr;
    QAction* MicrophonesItem = nullptr;
    QAction* MixerItem = nullptr;
    QAction* ActivityItem = nullptr;
    QAction* ControlItem = nullptr;
    QAction* WelcomeItem = nullptr;
    QAction* AboutItem = nullptr;

    // The program's own update check and what shows its outcome.
    TSoftwareUpdateChecker* softwareUpdateChecker() const { return m_softwareUpdate; }
    TSoftwareUpdateUi* softwareUpdateUi() const { return m_softwareUpdateUi; }

public slots:
    // Checks for a newer version of the program: without windows at the first show when
    // checkForSoftwareUpdates is set (and then by itself once a day), with windows from the
    // settings dialog's "Check for Update Now".
    void CheckSoftwareUpdate(bool withUi);

signals:
    // Start-up has finished and the window is in its normal state.
    void startupCompleted();
    void endedBySystem();

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override; // the update manager's check notices
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildWindow();
    void buildMenus();
    void buildToolbar();
    void buildPages();
    QWidget* buildControlSheet();
    void formShown();
    void startupComplete();
    void recordingModuleFailed(ETrelmError error, const QString& message);
    void startupTimerTimeout();
    bool closeQuery();
    void registerHotKeys();
    void unregisterHotKeys();

    // Device part (MainFrmDevice.cpp).
    void connectDeviceCommands();
    void placeActivityButton();
    void placeCapturePanel(bool towerAvailable);
    void showPage(QWidget* page);
    void VolumeSliderChange(int position);
    void volumeStep(int delta);
    void sendMasterVolume(int position);
    void retryMasterVolume();
    void MuteBttnClick();
    void LockBttnClick();
    void showSensoryError(int flags);
    void UpdateCheckTimerTimer();
    void RecoveryCheckTimerTimer();
    void ConfigureMicClick();
    void showMaintenanceBrowser();
    void showWelcomeWindow();
    void showSerialConsole();
    void refreshActivityButton();
    QString micConfigTool() const;
    // Shows the device update window modally; true when it ended with Cancel.
    bool runRecoveryWindow();
    void startFirmwareUpdate(const QString& imageFileName);

    bool m_firstShowDone = false;
    bool m_recordingModuleReadySeen = false;
    int m_systemCloseRequests = 0;
    bool m_forceClose = false;
    bool m_closeSequenceDone = false;
    QElapsedTimer m_systemEndClock;
    int m_mainLoopLevel = 1; // the level of the event loop that showed the window
    void endForSystemWhenSafe();
    void saveOptionsNow();
    // While the recording settings are checked at start-up, its messages do not wait for an
    // answer and the settings dialog it asks for opens once start-up has completed.
    bool m_checkingAtStartup = false;
    int m_settingsPageAfterStartup = -1;
    TPowerMonitor* m_power = nullptr;
    TTrelmEventRelay* m_trelmRelay = nullptr;
    bool m_towerListenersRegistered = false;
    std::unique_ptr<TSerialDebugForm> m_serialConsole;
    bool m_recoveryWindowOpen = false;
    bool m_closeWhenSettled = false; // "Exit Application" came while closing was refused
    // The attached tower runs only its boot loader: its device controls stay hidden.
    bool m_towerWithoutFirmware = false;
    bool m_towerAvailable = false;
    TSoftwareUpdateChecker* m_softwareUpdate = nullptr;
    TSoftwareUpdateUi* m_softwareUpdateUi = nullptr;

    // Lesson capture (MainFrmCapture.cpp).
public:
    TLessonCapture* lessonCapture() const;
    TCaptureActivity* captureActivity() const;
    TCaptureTrayIcon* trayIcon() const;
    void updateActivityView();
    void restoreMainWindow();
    void handleCapturesChanged();
    void hotKeyPressed(int id);
    void toggleActivityWindow();
    bool settingsDialogOpen = false; // hot keys only beep while it is
    // The settings dialog, modal, on page 0 "Recording", 1 "Recording Name", 2 "Web Link" or
    // 3 "Keyboard Control"; the hot keys are released while it is open.
    void openSettings(int page);
    // The recording settings check of start-up is running (its messages do not wait).
    bool checkingRecordingSettingsAtStartup() const { return m_checkingAtStartup; }
    QTimer* TrayIconUpdateTimer = nullptr;
    QTimer* pollRecordingTimeTimer = nullptr;

private:
    bool m_indicatorsShown = false; // between the first show and the close
    void buildCapture();
    void connectCommand(QObject* source, std::function<void()> handler);
    void captureFormShown();
    void checkRecordingSettings();
    void captureCloseQuery();
    void captureTypeItemClick(int type);
    void qualityItemClick(int quality);
    void updateCaptureControls(bool startupLike);
    void showRecordPicture();
    void TrayIconUpdateTimerTimer();
    void keepIndicatorsTicking();
    TMainCapture* m_captureParts = nullptr;
};
