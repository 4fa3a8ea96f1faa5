#pragma once

#include "BaseForm.h"

class QLineEdit;
class QPushButton;
class TAppOptions;

// "Enter Password": one masked entry; OK refuses only an empty entry (blanks are taken and then
// fail the check). Modal, centred on its owner.
class TRequestPasswordForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TRequestPasswordForm(QWidget* owner = nullptr);

    // The entry, trimmed.
    QString Getpassword() const;

    QLineEdit* PasswordEdit = nullptr;
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

private:
    void OKBttnClick();
};

enum class EPasswordEntry
{
    Cancelled,
    Wrong,
    Right
};

// Asks for the password in a TRequestPasswordForm over `owner` and checks it against the
// options' digest (a right entry upgrades an older unsalted digest, see PasswordLock). No message
// is shown here: what a wrong entry or a cancel means is the caller's.
EPasswordEntry askForPassword(QWidget* owner, TAppOptions& options);
