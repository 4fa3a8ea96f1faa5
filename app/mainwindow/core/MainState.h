#pragma once

#include <QString>

// The main window's rules that need no window: its states, what each state enables, the
// toolbar layout and the handling of the tower's firmware-update messages. The window
// (TMainForm) asks these and applies the answers to its controls.

enum class EAppState
{
    Startup = 0,
    CommsError = 1,
    MultipleTowers = 2,
    Controlling = 3,
    Countdown = 4,
    UpdatingAndRestarting = 5,
    Repower = 6,
};

// "Startup", "CommsError", "Multiple Towers", "Controlling", ... as the log shows them.
QString appStateName(EAppState state);

// Which device commands are enabled, from the state and the tower count.
struct TDeviceCommandState
{
    bool startupLike = false; // Startup or UpdatingAndRestarting: nearly everything is off
    bool deviceReady = false; // Mixer, Lock, Mics, Microphones, volume, mute, Lock LCD, Settings
    bool vaduMenu = false;    // the whole lesson capture menu
    bool welcome = false;
    bool control = false;      // "Control" button and its Window item
    bool configureMic = false; // "Configure Microphone"
    bool updateFromFile = false;
};
TDeviceCommandState deviceCommandState(EAppState state, int towersAttached, bool recording,
                                       bool micToolInstalled);

// Left edges of the toolbar buttons while a tower is available. The buttons keep their own
// tops and sizes; only their horizontal places follow the visible set.
struct TToolbarLayout
{
    int control = -1; // -1: not placed (hidden)
    int mixer = 0;
    int lock = 0;
    int mics = 0;
};
TToolbarLayout toolbarLayout(int webLinkRight, bool controlVisible, int buttonWidth);

// Where the lesson capture panel sits on the control page.
struct TPanelPlace
{
    int left = 0;
    int top = 0;
};
TPanelPlace capturePanelPlace(bool towerAvailable, int pageWidth, int panelWidth);

// A firmware-update status line from the tower, as the window reads it.
struct TDspStatus
{
    enum EKind
    {
        Complete, // "COMPLETE", blanks around it allowed
        Reboot,   // exactly "REBOOT" (any case, no blanks)
        Progress, // anything else
    };
    EKind kind = Progress;
    bool hasNumbers = false; // "Block->12/340" or "12/340" at the start
    int position = 0;
    int maximum = 0;
};
TDspStatus classifyDspStatus(const QString& message);

// What one "REBOOT" status asks the window to do; `dspUpdateState` is its counter (0 at rest).
// `firmwareVersion` is the update manager's version x 100 (0: unknown).
enum class ERebootAction
{
    None,                  // just counted
    RequestSummary,        // ask the tower for its summary
    HaltAndWaitForRestart, // halt the tower, enter UpdatingAndRestarting, start the reboot timer
    Repower,               // stop the reboot timer, enter Repower
};
ERebootAction nextRebootStep(int& dspUpdateState, int firmwareVersion, bool torvikBoxPresent);

// How many "REBOOT" messages in a row are waited for before the user is asked to switch the
// tower off and on.
inline constexpr int kRebootPatience = 30000;

// Caption of the sensory error window for the tower's flags: "Sensory Initialization Error 0x0A".
QString sensoryErrorCaption(int flags);
QString sensoryErrorText();

// The bricked-tower recovery gate. `timerRunning` and `marked` describe RecoveryCheckTimer.
enum class ERecoveryStep
{
    Wait,       // stop here (the timer runs, or has just been started)
    StartTimer, // start and mark the timer, then stop
    Proceed,    // go on with the recovery (the timer is stopped and unmarked)
};
ERecoveryStep recoveryStep(int firmwareMajorVersion, bool mfgMode, bool timerRunning, bool& marked);
// RecoveryCheckTimer tick: true when the timer should stop and the recovery message be posted again.
bool recoveryCheckDue(int firmwareMajorVersion, bool mfgMode);

// The microphone configuration tool as the options name it (`micConfigTool`), made absolute;
// empty when none is named or no such file exists.
QString micConfigToolPath(const QString& configuredTool);
