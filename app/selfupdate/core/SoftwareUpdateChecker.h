#pragma once

#include "Appcast.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class TAppOptions;

inline const QString LogTypeSoftwareUpdate = QStringLiteral("LogTypeSoftwareUpdate");

struct TSoftwareUpdateSettings
{
    QString stateFile;      // keeps the last check time; empty: "softwareupdate.ini" in the data folder
    QString currentVersion; // empty: the program's version
    QString systemVersion;  // compared with a release's minimum system version; empty: the kernel's
    int timeoutMs = 30000;  // for the connection and for every pause in the answer
    int checkIntervalMs = 24 * 60 * 60 * 1000; // between automatic checks
    qint64 maxFeedBytes = 4 * 1024 * 1024;
};

struct TSoftwareUpdateResult
{
    enum EKind
    {
        UpdateAvailable,
        UpToDate,
        CheckFailed
    };
    EKind kind = CheckFailed;
    bool withUi = false; // the check was asked for with windows
    TAppcastItem item;   // UpdateAvailable: the newest release
    QString currentVersion;
    QString error; // CheckFailed: why
};

// The program's own update check: reads the update feed (an appcast), compares the newest release
// for this system with the running version and reports the outcome; the windows are the caller's.
// It never downloads a release nor runs anything: a release is offered as a web address.
//
// The operations keep the meaning of an update library's calls: set the feed address, read the
// last check time, switch automatic checking on, start, check with or without windows, clean up.
// Once started with automatic checking on, it checks again without windows each time the check
// interval has passed since the last check (remembered across runs in the state file).
//
// Lives on the user-interface thread; the feed is read asynchronously.
class TSoftwareUpdateChecker : public QObject
{
    Q_OBJECT
public:
    explicit TSoftwareUpdateChecker(TSoftwareUpdateSettings settings = {}, QObject* parent = nullptr);
    ~TSoftwareUpdateChecker() override;

    void setAppcastUrl(const QUrl& url);
    QUrl appcastUrl() const { return m_url; }
    // The end of the last check that reached an answer or a failure, in UTC; invalid: never.
    QDateTime lastCheckTime() const;
    void setAutomaticCheckForUpdates(bool on);
    bool automaticCheckForUpdates() const { return m_automatic; }
    // Starts automatic checking where it is switched on; again after cleanup().
    void init();
    void checkUpdateWithUi() { check(true); }
    void checkUpdateWithoutUi() { check(false); }
    // Ends a check in flight without a result, and the automatic checking.
    void cleanup();

    bool isChecking() const;
    QString currentVersion() const;
    // When the next automatic check is due; invalid when none is planned.
    QDateTime nextAutomaticCheck() const;

    // velunorServerURL + softwareUpdateURLPath.
    static QUrl feedUrl(const TAppOptions& options);
    // ">>>> Last software update check: <time> <<<<", the time in UTC in the user's short date
    // and long time format, "never" without one.
    static QString lastCheckLogLine(const QDateTime& lastCheck);

signals:
    // Every check that was not cleaned up ends with one result.
    void checkFinished(const TSoftwareUpdateResult& result);

private:
    void check(bool withUi);
    void replyFinished();
    TSoftwareUpdateResult resultOf(const QByteArray& body, QString error) const;
    void rememberCheckTime();
    void planAutomaticCheck();

    TSoftwareUpdateSettings m_settings;
    QUrl m_url;
    bool m_automatic = false;
    bool m_started = false;
    bool m_withUi = false;
    QNetworkAccessManager* m_http = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    QString m_tooLarge;
    QTimer* m_automaticTimer = nullptr;
};

// What the main window's CheckSoftwareUpdate does: sets the feed address from the options, logs
// the last check time, switches automatic checking on, starts the checker and checks.
void checkSoftwareUpdate(TSoftwareUpdateChecker& checker, const TAppOptions& options, bool withUi);
