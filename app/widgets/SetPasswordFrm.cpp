/*
 * Builds a modal password dialog with two masked edits in a form layout above an OK/Cancel row,
 * where OK goes through a virtual handler that validates before accepting. The base form accepts
 * only when the trimmed new password is non-empty and equals the trimmed confirmation; otherwise
 * it focuses the failing edit and shows an error. The derived form inserts an Enable/Disable group
 * at the top of the shared vertical layout. It enables, disables and clears the edits to match the
 * choice, and skips validation while Disable is chosen.
 */
#include "SetPasswordFrm.h"

#include "UtilsGui.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Creates a masked edit owned by `parent`; the object name goes through Latin-1, so `name` is
// expected to be plain ASCII.
QLineEdit* passwordEdit(QWidget* parent, const char* name, const QString& accessibleName)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setAccessibleName(accessibleName);
    return edit;
}

} // namespace

TSetPasswordForm::TSetPasswordForm(QWidget* owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("SetPasswordForm"));
    setWindowTitle(tr("Set Password"));
    setModal(true);

    // The edits exist before the labels so setBuddy has a target; the "&" in each label text gives
    // an Alt shortcut that focuses its buddy edit.
    NewPasswordEdit = passwordEdit(this, "NewPasswordEdit", tr("New Password"));
    ConfirmPasswordEdit = passwordEdit(this, "ConfirmPasswordEdit", tr("Confirm Password"));
    NewPasswordLabel = new QLabel(tr("&New Password"), this);
    NewPasswordLabel->setBuddy(NewPasswordEdit);
    ConfirmPasswordLabel = new QLabel(tr("&Confirm Password"), this);
    ConfirmPasswordLabel->setBuddy(ConfirmPasswordEdit);

    auto* form = new QFormLayout;
    form->addRow(NewPasswordLabel, NewPasswordEdit);
    form->addRow(ConfirmPasswordLabel, ConfirmPasswordEdit);
    // okCancelRow fills OKBttn and CancelBttn through its reference parameters and already wires
    // Cancel to reject, so only OK is connected here.
    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    // Kept as a member so TSetPasswordForm2 can insert its group above the form at index 0.
    m_layout = new QVBoxLayout(this);
    m_layout->addLayout(form);
    m_layout->addLayout(buttons);
    NewPasswordEdit->setMinimumWidth(220);

    // The virtual call happens at click time, after construction has finished, so an override such
    // as TSetPasswordForm2::OKBttnClick is the one that runs.
    connect(OKBttn, &QPushButton::clicked, this, [this] { OKBttnClick(); });
}

QString TSetPasswordForm::Getpassword() const
{
    // Spaces at either end are not part of the password, so an entry of only spaces counts as
    // empty.
    return NewPasswordEdit->text().trimmed();
}

// The empty check comes first, so two empty edits report the missing password rather than a
// mismatch; "abc " and "abc" match because both sides are trimmed.
bool TSetPasswordForm::refuseEntries()
{
    if (Getpassword().isEmpty()) {
        showErrorAtControl(tr("Please enter a password."), NewPasswordEdit);
        return true;
    }
    if (Getpassword() != ConfirmPasswordEdit->text().trimmed()) {
        showErrorAtControl(tr("The confirmation password does not match the new password."),
                           ConfirmPasswordEdit);
        return true;
    }
    return false;
}

void TSetPasswordForm::OKBttnClick()
{
    // On refusal the dialog stays open with the error shown.
    if (!refuseEntries())
        accept();
}

// The base constructor has already built the edits and m_layout, so both are usable here.
TSetPasswordForm2::TSetPasswordForm2(bool passwordIsSet, QWidget* owner) : TSetPasswordForm(owner)
{
    setObjectName(QStringLiteral("SetPasswordForm2"));
    RequireGroup = new QGroupBox(tr("Require Password to Edit"), this);
    RequireGroup->setObjectName(QStringLiteral("RequireGroup"));
    EnableRadio = new QRadioButton(tr("&Enable"), RequireGroup);
    EnableRadio->setObjectName(QStringLiteral("EnableRadio"));
    EnableRadio->setAccessibleName(tr("Enable"));
    DisableRadio = new QRadioButton(tr("&Disable"), RequireGroup);
    DisableRadio->setObjectName(QStringLiteral("DisableRadio"));
    DisableRadio->setAccessibleName(tr("Disable"));
    auto* groupLayout = new QHBoxLayout(RequireGroup);
    groupLayout->addWidget(EnableRadio);
    groupLayout->addWidget(DisableRadio);
    m_layout->insertWidget(0, RequireGroup);

    (passwordIsSet ? EnableRadio : DisableRadio)->setChecked(true);
    // Called once directly because the toggled connection is made after the initial setChecked,
    // which therefore does not reach the handler; in the exclusive group, choosing Disable also
    // toggles Enable off, so one connection covers both directions.
    RequireGroupClick();
    connect(EnableRadio, &QRadioButton::toggled, this, [this] { RequireGroupClick(); });
    // The group is inserted after the edits were created, so the tab order is set explicitly to
    // run Enable, Disable, then the new password edit.
    setTabOrder(EnableRadio, DisableRadio);
    setTabOrder(DisableRadio, NewPasswordEdit);
}

bool TSetPasswordForm2::PasswordRequired() const
{
    return EnableRadio->isChecked();
}

void TSetPasswordForm2::RequireGroupClick()
{
    const bool enable = PasswordRequired();
    for (QWidget* w :
         {static_cast<QWidget*>(NewPasswordLabel), static_cast<QWidget*>(NewPasswordEdit),
          static_cast<QWidget*>(ConfirmPasswordLabel), static_cast<QWidget*>(ConfirmPasswordEdit)})
        w->setEnabled(enable);
    // Clearing on Disable means that switching back to Enable starts from empty edits.
    if (!enable) {
        NewPasswordEdit->clear();
        ConfirmPasswordEdit->clear();
    }
}

void TSetPasswordForm2::OKBttnClick()
{
    // Short-circuit: with Disable chosen, refuseEntries is not called, so no empty-password error
    // appears and the dialog closes at once.
    if (!PasswordRequired() || !refuseEntries())
        accept();
}
