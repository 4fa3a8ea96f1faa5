#pragma once

#include "TowerCtlFirmware.h"
#include "TowerListeners.h"

#include <QObject>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <memory>

class TJsonReport;

// Exit codes of towerctl.
enum ETowerCtlExit
{
    ExitOk = 0,
    ExitUsage = 1,        // wrong arguments, or the tower refused the command
    ExitNoTower = 2,      // no tower attached
    ExitManyTowers = 3,   // more than one tower attached
    ExitNoAnswer = 4,     // the tower does not answer
    ExitPortFailed = 5,   // the tower's port cannot be opened
    ExitServer = 6,       // the update server cannot be reached, or a download failed
    ExitUpdateFailed = 7, // the firmware update failed or was cancelled
    ExitInterrupted = 130,
    ExitNoUpdate = 1, // firmware check: no update available
};

struct TTowerCtlOptions
{
    QString command; // status, summary, set, get, send, watch, firmware
    QStringList args;
    TTowerCtlFirmwareOptions firmware;
    int waitMs = 1500;    // how long to look for a tower
    int timeoutMs = 5000; // answer time-out
    int watchSeconds = 0; // watch: 0 runs until interrupted
};

// One run of towerctl: waits for the tower and its first summary through the tower manager,
// runs the command, and ends the event loop with the exit code. With a report (--json) the
// command's results go into it instead of text lines, and it is printed at the end.
class TTowerCtl : public QObject,
                  public ITowerEventListener,
                  public ITowerVoiceCommandEventListener,
                  public IBrickedTowerConnectedListener,
                  public ITowerDSPUpdateListener
{
    Q_OBJECT

public:
    TTowerCtl(const TTowerCtlOptions& options, QTextStream& out, QTextStream& err,
              TJsonReport* report = nullptr);
    ~TTowerCtl() override;

    // Starts the manager; the event loop then runs until finish().
    void start();
    int exitCode() const { return m_exitCode; }
    // Ctrl+C: a watch ends normally, anything else as interrupted.
    void interrupt();

    void towerConnected() override;
    void towerConnectedWithError() override;
    void towerDisconnected() override;
    void towerDetailsChanged(const QStringList& changedProperties) override;
    void beginRecording() override;
    void pauseRecording() override;
    void endRecording() override;
    void brickedTowerConnected(int portNumber) override;
    void towerDSPUpdate() override;

private:
    enum class EPhase
    {
        Looking,
        Connecting,
        Running,
        Done
    };

    void ready();
    void runCommand();
    void runSet();
    void runGet();
    void runSend();
    void printStatus();
    void printSummary();
    void awaitAnswer(const QString& property);
    bool firmwareUpdating() const { return m_firmware && m_firmware->updating(); }
    void fail(int code, const QString& message);
    void finish(int code);
    void event(const QString& line);

    TTowerCtlOptions m_options;
    TJsonReport* m_report; // --json: filled as the command runs, printed when it ends; else null
    QTextStream& m_out;
    QTextStream& m_err;
    EPhase m_phase = EPhase::Looking;
    int m_exitCode = ExitOk;
    QTimer m_deadline;
    QTimer m_poll;
    QString m_awaitedProperty;
    std::unique_ptr<TTowerCtlFirmware> m_firmware;
};
