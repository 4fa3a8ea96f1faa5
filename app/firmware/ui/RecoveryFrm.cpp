/*
 * Runs the modal "Tower Update" window, which offers a known or downloadable image, an image file
 * chosen by the user, or leaving the program. The constructor registers the window as a tower
 * listener, and stopListening removes it exactly once, from done or from the destructor, guided by
 * m_listening. m_updating is set around the modal update window so that show refreshes and tower
 * events are ignored while that window follows the tower's planned restarts. After a successful
 * update the window emits updateCompleting and then accepts; a tower leaving also accepts, while
 * exit or a second tower rejects.
 */
#include "RecoveryFrm.h"

#include "PerformUpdate.h"
#include "TowerManager.h"
#include "UpdateCommands.h"
#include "UpdateManager.h"
#include "UtilsGui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Uses the update manager singleton; the second constructor lets another manager be passed in.
TRecoveryForm::TRecoveryForm(QWidget* parent) : TRecoveryForm(TUpdateManager::instance(), parent) {}

TRecoveryForm::TRecoveryForm(TUpdateManager& manager, QWidget* parent) : TBaseForm(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("RecoveryForm"));
    setWindowTitle(tr("Tower Update"));
    setModal(true);
    // No context help button; the window is left through its buttons or Escape.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    titleLabel = new QLabel(tr("Device Update Required"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont large = titleLabel->font();
    large.setPointSizeF(large.pointSizeF() * 1.5);
    large.setBold(true);
    titleLabel->setFont(large);

    textLabel = new QLabel(
        tr("Your Torvik device must be updated to operate correctly. The Update Now button will be "
           "enabled if an update is available on your system or can be downloaded from Velunor. Click it "
           "to start the update, otherwise click \"Update from File\" to use a file supplied by Velunor."),
        this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setWordWrap(true);
    textLabel->setMinimumWidth(420);

    downloadBttn = new QPushButton(tr("No Update Available"), this);
    downloadBttn->setObjectName(QStringLiteral("downloadBttn"));
    downloadBttn->setAccessibleName(tr("Update Now"));
    downloadBttn->setEnabled(false);
    updateFileBttn = new QPushButton(tr("Update from File"), this);
    updateFileBttn->setObjectName(QStringLiteral("updateFileBttn"));
    updateFileBttn->setAccessibleName(tr("Update from File"));
    exitBttn = new QPushButton(tr("Exit Application"), this);
    exitBttn->setObjectName(QStringLiteral("exitBttn"));
    exitBttn->setAccessibleName(tr("Exit Application"));
    // QDialog buttons are auto-default, so Enter would press the focused one; turning this off
    // keeps Enter from starting an update or exiting.
    for (QPushButton* b : {downloadBttn, updateFileBttn, exitBttn})
        b->setAutoDefault(false);

    connect(downloadBttn, &QPushButton::clicked, this, &TRecoveryForm::downloadBttnClick);
    connect(updateFileBttn, &QPushButton::clicked, this, &TRecoveryForm::updateFileBttnClick);
    connect(exitBttn, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(downloadBttn);
    buttons->addWidget(updateFileBttn);
    buttons->addStretch();
    buttons->addWidget(exitBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    // Sets the button's state before the first show; FormShow refreshes it again on each show.
    refreshDownloadButton();
    OnShown = [this] { FormShow(); };
    TTowerManager::addListener(this);
    // The flag lets stopListening call removeListener once, whichever of done or the destructor
    // runs first.
    m_listening = true;
}

TRecoveryForm::~TRecoveryForm()
{
    stopListening();
}

void TRecoveryForm::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    TTowerManager::removeListener(this);
}

void TRecoveryForm::done(int result)
{
    // Stops listening before the result is set, so a tower event arriving during closing cannot
    // call accept or reject again.
    stopListening();
    TBaseForm::done(result);
}

void TRecoveryForm::refreshDownloadButton()
{
    TFirmwareUpdateFileDetails details;
    // An empty version number is passed, so the button reflects only whether an image is known for
    // the tower's LOCALE value. The click handler checks again against the tower's FWVERSION.
    const bool available = m_manager.isUpdateAvailable(
        TVNVersionNumber(), TTowerManager::strValue(QStringLiteral("LOCALE")), details);
    downloadBttn->setEnabled(available);
    downloadBttn->setText(available ? tr("Update Now") : tr("No Update Available"));
    if (available)
        downloadBttn->setFocus();
}

void TRecoveryForm::FormShow()
{
    // While the update window is open, neither the refresh nor a server check runs.
    if (m_updating)
        return;
    refreshDownloadButton();
    // Asks the manager to check only when nothing is available yet. It reports back to this window
    // as a CheckComplete custom event, which refreshes the button again.
    if (!downloadBttn->isEnabled())
        m_manager.checkForUpdate(this);
}

void TRecoveryForm::customEvent(QEvent* event)
{
    if (event->type() == TUpdateCheckEvent::CheckComplete)
        refreshDownloadButton();
    // Every event, including CheckComplete, still reaches the base class.
    TBaseForm::customEvent(event);
}

void TRecoveryForm::downloadBttnClick()
{
    const TVNVersionNumber version(TTowerManager::strValue(QStringLiteral("FWVERSION")));
    TFirmwareUpdateFileDetails details;
    // Re-checks with the tower's reported version. When nothing qualifies, the button is switched
    // off and relabelled without any error box.
    if (!m_manager.isUpdateAvailable(version, TTowerManager::strValue(QStringLiteral("LOCALE")), details)) {
        downloadBttn->setEnabled(false);
        downloadBttn->setText(tr("No Update Available"));
        return;
    }
    // No confirmation here: the tower cannot work without an update.
    if (!details.isLocal && !downloadFirmwareOrTell(this, m_manager, details))
        return;
    startUpdate(details.filename);
}

void TRecoveryForm::updateFileBttnClick()
{
    const QString chosen = chooseUpdateFile(this);
    // An empty path means the user cancelled the file dialog.
    if (chosen.isEmpty())
        return;
    // Any locale will do: the tower has no language of its own to keep.
    if (!m_manager.isValidFirmwareFile(chosen)) {
        showErrorBox(invalidFirmwareFileText());
        return;
    }
    // Empty when the copy failed; placeImageOrTell has already shown why.
    const QString image = placeImageOrTell(chosen);
    if (!image.isEmpty())
        startUpdate(image);
}

void TRecoveryForm::startUpdate(const QString& imageFileName)
{
    // performUpdate runs a modal loop, and this window may be destroyed during it; the guard keeps
    // members from being touched afterwards.
    const QPointer<TRecoveryForm> self(this);
    m_updating = true;
    const bool succeeded = performUpdate(this, TTowerManager::devicePort(), imageFileName);
    if (!self)
        return;
    // Cleared before the result is checked, so after a failure tower events are handled again
    // while the user decides.
    m_updating = false;
    if (!succeeded)
        return; // the update window has told why; the user may try again or exit
    // Emitted while the window still exists and before accept ends it.
    emit updateCompleting();
    accept();
}

void TRecoveryForm::towerConnected()
{
    // While the update window is open the tower leaves and returns on purpose; it is that
    // window's to follow.
    if (m_updating)
        return;
    // With two or more towers counted, the window closes as if the user had chosen "Exit
    // Application".
    if (TTowerManager::numTowersConnected() > 1)
        reject(); // as "Exit Application": only one tower may be updated
}

void TRecoveryForm::towerConnectedWithError()
{
    // Applies the same tower count check as a normal connection.
    towerConnected();
}

void TRecoveryForm::towerDisconnected()
{
    // A tower leaving outside an update ends the window with Accepted.
    if (!m_updating)
        accept();
}
