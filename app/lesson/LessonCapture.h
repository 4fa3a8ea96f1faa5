#pragma once

#include "RecordingChecks.h"
#include "TrelmTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>

// Lesson capture from the main window: the record, pause and stop handlers that every source
// (buttons, menu, tray, hot keys, the tower's voice commands) ends in, the countdown before a
// recording, the status text, the recording settings check and the pictures that blink while
// a capture runs. The window implements ILessonCaptureView and wires its controls to
// TLessonCapture; nothing here touches a widget.

// What the lesson capture logic asks of the main window.
class ILessonCaptureView
{
public:
    virtual ~ILessonCaptureView() = default;
    virtual void showError(const QString& text) = 0;
    virtual bool askYesNo(const QString& text) = 0;
    // The recording name prompt; true with the name when it was confirmed.
    virtual bool promptForRecordingName(ETrelmCaptureType captureType, QString& name) = 0;
    // Enter the countdown state (the window shows its page and calls startCountdown), and
    // go back to the normal state afterwards.
    virtual void enterCountdown() = 0;
    virtual void showCountdownPicture(int count) = 0;
    virtual void leaveCountdown() = 0;
    virtual void minimizeMainWindow() = 0;
    // Restore, normal size, to the front.
    virtual void restoreMainWindow() = 0;
    virtual void restoreIfMinimized() = 0;
    virtual void updateControls() = 0;
    virtual void updateActivityView() = 0;
    virtual void setStatusText(const QString& text) = 0;
    // Settings dialog page: 0 Recording, 1 Recording Name, 2 Web Link, 3 Keyboard Control.
    virtual void openSettings(int page) = 0;
    virtual void openWithShell(const QString& target) = 0;
    virtual void beep() = 0;
    virtual int primaryScreenWidth() const = 0;
    // What the tower check before the countdown found (empty: nothing); shown, never asked.
    virtual void showTowerWarnings(const QStringList& lines) { (void)lines; }
    // The input has been silent while recording; a notice, never a modal box.
    virtual void showSilenceWarning(const QString& text) { (void)text; }
};

// "1 hour 2 minutes 5 seconds"; "0 seconds" for nothing.
QString durationText(std::uint32_t seconds);

// "Video & Audio, High Quality[, name]".
QString captureStatusText(int captureType, int quality, const QString& lastRecordingName);

// The user message for a recording that could not start, by the module's result code.
// `tempDrive` names the disk of the per-user data folder.
QString startErrorMessage(ETrelmResult error, const QString& tempDrive);

// The mount point that holds a folder, standing for its drive.
QString driveOfFolder(const QString& folder);

// The capture commands' enabled states and the pictures that follow them (updateControls).
struct TCaptureCommandState
{
    bool record = false;       // RecordBttn, "&Record", tray "Record"
    bool pause = false;        // PauseBttn, "&Pause", tray "Pause"
    bool stop = false;         // StopBttn, "&Stop", tray "Stop"
    bool captureType = false;  // capture type items and "Recording Quality"
    bool notRecording = false; // "&Options...", "Recordings", "View Recordings", "Web Link", "Open Web Link"
    int trayPicture = 0;       // 0 idle, 1 recording, 4 paused
    QString recordCaption;     // "Record", "Recording" or "Resume"
};
TCaptureCommandState captureCommandState(bool recording, bool paused, bool haveDevice);

// The pictures that blink once a second while a capture runs.
struct TCaptureIndicators
{
    int trayPicture = 0;           // 0 idle; 1/2 recording; 3/4 paused
    int recordNormalPicture = 0;   // RecordBttn while enabled: 0 at rest, 2/3 paused
    int recordDisabledPicture = 1; // RecordBttn while disabled: 1 at rest, 0/1 recording
    QString trayLine = QCoreApplication::translate("TLessonCapture", "Not Recording");
};

// The audio input to use, from the module's list and the remembered choice: the remembered
// device when it is still there under the same name, else the first device, or the first
// controllable one after it when the first is not controllable.
std::optional<TTrelmAudioDevice> chooseAudioDevice(const TTrelmAudioDeviceCollection& devices,
                                                   int rememberedId, const QString& rememberedName);

class TLessonCapture : public QObject
{
public:
    explicit TLessonCapture(ILessonCaptureView& view, QObject* parent = nullptr);

    // Handlers every source ends in.
    void recordClicked();
    void pauseClicked();
    void stopClicked();

    // The tower's voice commands.
    void towerBeginRecording();
    void towerPauseRecording();
    void towerEndRecording();

    // A system-wide hot key. `settingsOpen`: the settings dialog is showing (only a beep).
    void hotKeyPressed(int id, bool settingsOpen);

    // The countdown state was entered: show the first picture and start counting.
    void startCountdown();
    bool isCountingDown() const { return m_countdownTimer.isActive(); }
    void startRecording();
    void resetRecordControls();
    void updateStatusText();
    // Once, when the recording module first becomes idle. Without a sound input, the module is
    // asked again every `soundInputRecheckMs` without a word, and recording becomes available as
    // soon as an input appears (a sound server started later, a microphone plugged in).
    void checkRecordingSettings();

    // "Recordings"/"View Recordings" and "Web Link"/"Open Web Link".
    void openRecordings();
    void openWebLink();

    // The capture part of updateControls; also puts the tray picture back to its rest value.
    TCaptureCommandState commandState();
    // TrayIconUpdateTimer, every second.
    void indicatorTick();
    // The tray line as the tray menu shows it when opened.
    QString trayLineNow() const;
    const TCaptureIndicators& indicators() const { return m_indicators; }
    // The running capture's input level; empty when unknown.
    static std::optional<int> currentInputLevel();

    // Sends RECORD, PAUSE or STOP to the tower when exactly one tower is attached.
    static void mirrorRecord();
    static void mirrorPause();
    static void mirrorStop();

    QString nextRecordingName;
    QString lastRecordingName;
    std::uint32_t currentRecordingDuration = 0;
    int recordHotKeyID = 0;
    int stopHotKeyID = 0;
    bool promptingForRecordingName = false;
    bool haveValidVaduAudioDevice = false;
    int soundInputRecheckMs = 10000;

    // The countdown: how many pictures, and the time between them.
    int countdownStart = 3;
    int countdownIntervalMs = 1000;
    // Warns when the input stays silent while recording (its settings: threshold and time).
    TSilenceWatch silenceWatch;

private:
    void countdownTick();
    // The module's sound inputs, and the one to record from; empty when there is none.
    static std::optional<TTrelmAudioDevice> availableSoundInput();
    void recheckSoundInput();

    ILessonCaptureView& m_view;
    QTimer m_countdownTimer;
    QTimer m_soundInputTimer;
    int m_countdown = 3;
    TCaptureIndicators m_indicators;
    QElapsedTimer m_clock;
};
