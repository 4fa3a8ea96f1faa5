/*
 * Turns the update checker's results into something the user sees, either a message box, the
 * "Software Update" window, or a button in the status bar. The object listens to the checker's
 * `checkFinished` signal. `showResult` sends each result either to the window path or to the quiet
 * notice path. The window and the notice button are created only when first needed and are held
 * through `QPointer`, so they may be destroyed elsewhere and rebuilt later. The notice button
 * keeps the last result it announced and reopens the window with it when clicked.
 */
#include "SoftwareUpdateUi.h"

#include "SoftwareUpdateFrm.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QStatusBar>
#include <QToolButton>

// Parented to `window`, so this object is destroyed with that window.
TSoftwareUpdateUi::TSoftwareUpdateUi(TSoftwareUpdateChecker* checker, QWidget* window,
                                     std::function<QStatusBar*()> statusBar)
    : QObject(window), m_window(window), m_statusBar(std::move(statusBar))
{
    connect(checker, &TSoftwareUpdateChecker::checkFinished, this, &TSoftwareUpdateUi::showResult);
}

// `m_form` is a `QPointer`, so it is already null if the form closed and deleted itself
// (WA_DeleteOnClose); deleting null does nothing.
TSoftwareUpdateUi::~TSoftwareUpdateUi()
{
    delete m_form;
}

void TSoftwareUpdateUi::showResult(const TSoftwareUpdateResult& result)
{
    // A quiet check reports only an available release, and does so through the notice. "Up to
    // date" and "failed" results end here with nothing shown.
    if (!result.withUi) {
        if (result.kind == TSoftwareUpdateResult::UpdateAvailable)
            showNotice(result);
        return;
    }
    switch (result.kind) {
    case TSoftwareUpdateResult::UpdateAvailable:
        showRelease(result.item, result.currentVersion);
        break;
    case TSoftwareUpdateResult::UpToDate:
        showInfoBox(tr("You are running the newest version"));
        break;
    case TSoftwareUpdateResult::CheckFailed:
        showErrorBox(
            tr("The program could not find out whether a newer version exists.\n\n%1").arg(result.error));
        break;
    }
}

void TSoftwareUpdateUi::showRelease(const TAppcastItem& release, const QString& currentVersion)
{
    // The form is reused while it is open; once it is closed, the `QPointer` is null and the next
    // call builds a new form. A null `m_window` makes it a top-level window.
    if (!m_form) {
        m_form = new TSoftwareUpdateForm(m_window);
        m_form->setAttribute(Qt::WA_DeleteOnClose);
        // Modal, so that it takes input also when it was asked for from another modal window (the
        // settings dialog); shown without waiting, so the caller goes on.
        m_form->setWindowModality(Qt::ApplicationModal);
    }
    m_form->showRelease(release, currentVersion);
    m_form->show();
    bringWindowForward(m_form);
}

void TSoftwareUpdateUi::showNotice(const TSoftwareUpdateResult& result)
{
    const QString version = result.item.displayVersion();
    // At most one notice per version in a run. The version is recorded only once a button exists,
    // so a check made while no bar is available can still notify later.
    if (m_noticed.contains(version))
        return;
    // The status bar getter is called only when the button does not exist yet. That covers the
    // first notice and any notice after the bar, and with it the button, was destroyed.
    if (!m_notice) {
        QStatusBar* bar = m_statusBar ? m_statusBar() : nullptr;
        if (!bar)
            return;
        m_notice = new QToolButton(bar);
        m_notice->setObjectName(QStringLiteral("SoftwareUpdateNotice"));
        m_notice->setAutoRaise(true);
        m_notice->setToolTip(tr("Show what is new"));
        bar->addPermanentWidget(m_notice);
        // The handler reads `m_noticeResult` when it runs, so a click opens the release from the
        // latest notice, not from the one that created the button.
        connect(m_notice, &QToolButton::clicked, this, [this] {
            m_notice->hide();
            showRelease(m_noticeResult.item, m_noticeResult.currentVersion);
        });
    }
    // A later, different version replaces the text and the stored result on the same button.
    m_noticed.insert(version);
    m_noticeResult = result;
    m_notice->setText(tr("Velunor Podeska %1 is available").arg(version));
    m_notice->setAccessibleName(m_notice->text());
    m_notice->show();
}
