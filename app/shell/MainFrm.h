#pragma once

#include "BaseForm.h"

#include <QTimer>

class QLabel;
class QStackedWidget;
class TPowerMonitor;

// The program's main window. Start-up runs in stages: creation (caption, log, options summary),
// first show (listeners, recording module start), recording module ready (tower link start),
// then completion (normal state). Closing is refused during start-up.
class TMainForm : public TBaseMainWindow
{
    Q_OBJECT
public:
    enum EAppState
    {
        Startup = 0,
        CommsError = 1,
        MultipleTowers = 2,
        Controlling = 3,
        Countdown = 4,
        UpdatingAndRestarting = 5,
        Repower = 6,
    };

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

    // The caption from the version and the mode flags: "Velunor Podeska a.b.c.d[ - MFG MODE][ - DBG MODE]".
    static QString captionFor(const QString& designed, const QString& version, bool mfg, bool dbg);
    // Reads "-mfg" and "-dbg" (any case) from the program's arguments into the options.
    static void readCommandLineSwitches(const QStringList& arguments, bool& mfg, bool& dbg);

    // SIGTERM/SIGINT: the normal close sequence. A close refused during start-up is carried out
    // as soon as start-up has finished; a second request closes at once.
    void closeRequestedBySystem();

    // While a recording or an encoding runs the system is kept from sleeping.
    void setSleepBlocked(bool busy);

    // Delays of the start-up stages, in ms (E.4 and the StartupTimer).
    int settleDelayMs = 2000;

    QStackedWidget* PageControl = nullptr;
    QWidget* InitSheet = nullptr;
    QWidget* ControlSheet = nullptr;
    QTimer* StartupTimer = nullptr;

signals:
    // Start-up has finished and the window is in its normal state.
    void startupCompleted();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void formShown();
    void recordingModuleReady();
    void startupComplete();
    void startupTimerTimeout();
    bool closeQuery();
    void registerHotKeys();
    void unregisterHotKeys();

    bool m_firstShowDone = false;
    int m_systemCloseRequests = 0;
    bool m_forceClose = false;
    TPowerMonitor* m_power = nullptr;
};
