/*
 * Modal dialog that collects a single device name. Edits to the field update the
 * remaining-characters label, and OK accepts only when the trimmed name is not blank. The
 * constructor registers the form as a tower listener. Leaving the tower ends the dialog with
 * Rejected, and a disconnect ends it with Aborted. done() unregisters the listener once and clears
 * m_listening, so the destructor only unregisters when the dialog was never ended through done().
 */
#include "ChangeNameFrm.h"

#include "DeviceNameRules.h"
#include "NameEdit.h"
#include "TowerManager.h"
#include "UtilsGui.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TChangeNameForm::TChangeNameForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("ChangeNameForm"));
    setWindowTitle(tr("Change Device Name"));
    setModal(true);

    NameLabel = new QLabel(tr("Device Name"), this);
    NameEdit = new TNameEdit(false, this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setAccessibleName(tr("Device Name"));
    NameEdit->setAccessibleDescription(tr("The name the device shows, at most 12 characters"));
    NameEdit->setMinimumWidth(200);
    NameLabel->setBuddy(NameEdit);
    // The starting count is fixed text; NameEditChange recomputes it only after the first
    // textChanged signal.
    RemainingLabel = new QLabel(tr("12 characters remaining"), this);
    RemainingLabel->setObjectName(QStringLiteral("RemainingLabel"));

    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    OKBttn->setAccessibleName(tr("OK"));
    OKBttn->setAccessibleDescription(tr("Saves the name to the device"));
    CancelBttn->setAccessibleName(tr("Cancel"));
    CancelBttn->setAccessibleDescription(tr("Closes the window without changing the name"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NameLabel);
    layout->addWidget(NameEdit);
    layout->addWidget(RemainingLabel);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Every text change, typed or set from code, refreshes the remaining-characters label.
    connect(NameEdit, &QLineEdit::textChanged, this, &TChangeNameForm::NameEditChange);
    connect(OKBttn, &QPushButton::clicked, this, &TChangeNameForm::OKBttnClick);
    NameEdit->setFocus();

    TTowerManager::addListener(this);
    m_listening = true;
}

TChangeNameForm::~TChangeNameForm()
{
    if (m_listening)
        TTowerManager::removeListener(this);
}

QString TChangeNameForm::towerName() const
{
    // Trimmed, so a name made only of spaces counts as blank in OKBttnClick.
    return NameEdit->text().trimmed();
}

void TChangeNameForm::setTowerName(const QString& name)
{
    NameEdit->fill(name);
}

void TChangeNameForm::NameEditChange()
{
    // Counts the untrimmed text, so leading or trailing spaces use up characters in the label even
    // though towerName drops them.
    RemainingLabel->setText(DeviceNameRules::remainingText(int(NameEdit->text().size())));
}

void TChangeNameForm::OKBttnClick()
{
    if (towerName().isEmpty()) {
        showErrorBox(tr("The device name cannot be blank. Please enter a valid device name."));
        // Focus returns to the field so the user can correct it; the dialog stays open.
        NameEdit->setFocus();
        return;
    }
    accept();
}

void TChangeNameForm::leaveTower()
{
    reject();
}

void TChangeNameForm::towerDisconnected()
{
    // Aborted lets the caller tell an unplugged tower apart from Cancel, which gives Rejected.
    done(Aborted);
}

void TChangeNameForm::done(int result)
{
    // The flag keeps removeListener to one call, whether the dialog ends here first or is
    // destroyed later.
    if (m_listening) {
        TTowerManager::removeListener(this);
        m_listening = false;
    }
    TBaseForm::done(result);
}
