#pragma once

#include "SoftwareUpdateChecker.h"
#include "SoftwareUpdateFrm.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <functional>

class QStatusBar;

// Tells the user what the program's update checks found. A check with windows ends in the
// "Software Update" window, "You are running the newest version", or a message box saying why it
// failed. A check without windows shows nothing but, for a newer release, a small notice in the
// status bar (once per release in a run) that opens the window when pressed; its failures are
// only logged (by the checker).
class TSoftwareUpdateUi : public QObject
{
    Q_OBJECT
public:
    // `statusBar` gives the bar for the notice; asked only when there is something to tell, so a
    // window without a status bar gets one only then.
    TSoftwareUpdateUi(TSoftwareUpdateChecker* checker, QWidget* window,
                      std::function<QStatusBar*()> statusBar);
    ~TSoftwareUpdateUi() override;

    // The open "Software Update" window, if any.
    TSoftwareUpdateForm* form() const { return m_form; }
    // The status bar notice; none until a check without windows has found a release.
    QToolButton* notice() const { return m_notice; }

    void showResult(const TSoftwareUpdateResult& result);
    // One window at a time: an open one shows this release and comes forward.
    void showRelease(const TAppcastItem& release, const QString& currentVersion);

private:
    void showNotice(const TSoftwareUpdateResult& result);

    QPointer<QWidget> m_window;
    QPointer<TSoftwareUpdateForm> m_form;
    std::function<QStatusBar*()> m_statusBar;
    QPointer<QToolButton> m_notice;
    QSet<QString> m_noticed; // versions told in the status bar this run
    TSoftwareUpdateResult m_noticeResult;
};
