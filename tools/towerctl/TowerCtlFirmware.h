#pragma once

#include "FirmwareFileRules.h"
#include "FirmwareUpdateFileDetails.h"
#include "FirmwareUpdateSession.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <memory>

class TJsonReport;
class TUpdateManager;

struct TTowerCtlFirmwareOptions
{
    QString action;              // list, check, update, history
    QString file;                // update: the image to load; empty: the newest for the tower's locale
    QString serverUrl;           // empty: the options' velunorServerURL
    QString keyset;              // a key file to use instead of the one beside towerctl
    bool changeLanguage = false; // update FILE: allow an image for another locale
};

// Parses what follows "firmware": the action and its options. False with `error` set when they
// are wrong.
bool parseTowerCtlFirmwareArgs(const QStringList& args, TTowerCtlFirmwareOptions& options, QString& error);

// Prints the update history; needs no tower.
int printFirmwareHistory(QTextStream& out);

// The update server the options name, else the program options' one (with PODESKA_UPDATE_SERVER).
QString towerCtlFirmwareServer(const TTowerCtlFirmwareOptions& options);

// towerctl firmware list, check and update for the one attached tower, over the program's update
// manager and update session. Run once the tower manager has read the tower's summary; reports
// the exit code through `done`, after which it must not be used again. With a report (--json),
// check puts its results there instead of printing them.
class TTowerCtlFirmware : public QObject, private IFirmwareUpdateSessionHost
{
    Q_OBJECT

public:
    TTowerCtlFirmware(TTowerCtlFirmwareOptions options, QTextStream& out, QTextStream& err,
                      std::function<void(int)> done, TJsonReport* report = nullptr);
    ~TTowerCtlFirmware() override;

    void run();
    // True from the boot loader command on: the tower's own events then mean nothing to towerctl.
    bool updating() const { return m_session != nullptr; }

protected:
    void customEvent(QEvent* event) override;

private:
    void checked(bool serverReached);
    void list(bool serverReached);
    void check(bool serverReached);
    void reportCheck(bool serverReached, bool available, const TFirmwareUpdateFileDetails& details);
    void updateToNewest(bool serverReached);
    void updateFromFile();
    bool placeKeyset();
    void startSession(const QString& imageName);
    void fail(int code, const QString& message);
    void finish(int code);

    // The session's host.
    void updateTitleChanged(const QString& text) override;
    void updateStatusChanged(const QString& text) override;
    void askCyclePower() override;
    void updateFinished(EFirmwareUpdateResult result, const QString& errorText) override;
    void suspendTowerLink() override;

    void printLine(const QString& text);
    void printProgress(const QString& text);
    void readCyclePowerAnswer();

    TTowerCtlFirmwareOptions m_options;
    QTextStream& m_out;
    QTextStream& m_err;
    std::function<void(int)> m_done;
    TJsonReport* m_report;
    bool m_finished = false;
    bool m_terminal = false; // stdout is a terminal: progress is rewritten on one line
    bool m_progressShown = false;
    QString m_lastStatus;
    QString m_lastTitle;
    QString m_cancelReason; // no one to ask about a power cycle

    // The tower as it was before the update.
    QString m_fwVersion;
    QString m_locale;
    QString m_serial;
    int m_port = -1;
    TFirmwareFileRules m_rules{QString(), false};

    std::unique_ptr<TUpdateManager> m_manager;
    std::unique_ptr<TFirmwareUpdateSession> m_session;
    std::unique_ptr<QSocketNotifier> m_stdinNotifier;
};
