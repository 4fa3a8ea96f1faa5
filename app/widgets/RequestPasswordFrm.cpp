/*
 * Provides a modal password dialog and the function that runs it. askForPassword creates the
 * dialog, runs it with exec, copies the trimmed entry and deletes the dialog; only an accepted
 * entry is then passed to PasswordLock::checkPassword. OK accepts any non-empty text.
 */
#include "RequestPasswordFrm.h"

#include "PasswordLock.h"
#include "UtilsGui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TRequestPasswordForm::TRequestPasswordForm(QWidget* owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("RequestPasswordForm"));
    setWindowTitle(tr("Enter Password"));
    setModal(true);

    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setAccessibleName(tr("Password"));
    PasswordEdit->setMinimumWidth(220);
    auto* label = new QLabel(tr("&Password"), this);
    label->setBuddy(PasswordEdit);

    auto* form = new QFormLayout;
    form->addRow(label, PasswordEdit);
    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(OKBttn, &QPushButton::clicked, this, &TRequestPasswordForm::OKBttnClick);
}

QString TRequestPasswordForm::Getpassword() const
{
    // Surrounding blanks are dropped: "  abc " gives "abc", and an all-blank entry gives an empty
    // string.
    return PasswordEdit->text().trimmed();
}

void TRequestPasswordForm::OKBttnClick()
{
    // Emptiness is tested before trimming, so an entry of only blanks is accepted here.
    if (PasswordEdit->text().isEmpty()) {
        showErrorAtControl(tr("Please enter a password."), PasswordEdit);
        return;
    }
    accept();
}

EPasswordEntry askForPassword(QWidget* owner, TAppOptions& options)
{
    // The QPointer turns null if the dialog is deleted while exec runs, which the next check
    // detects.
    QPointer<TRequestPasswordForm> form = new TRequestPasswordForm(owner);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!form)
        return EPasswordEntry::Cancelled; // the owner went away while the dialog was open
    const QString entry = form->Getpassword();
    // The entry was copied first, so deleting the dialog here loses nothing.
    delete form;
    if (!ok)
        return EPasswordEntry::Cancelled;
    return PasswordLock::checkPassword(options, entry) ? EPasswordEntry::Right : EPasswordEntry::Wrong;
}
