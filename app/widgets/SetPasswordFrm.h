#pragma once

#include "BaseForm.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// "Set Password": a new password typed twice (masked). OK refuses an empty password and a
// confirmation that differs (both compared trimmed). Modal, centred on its owner.
class TSetPasswordForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSetPasswordForm(QWidget* owner = nullptr);

    // The new password, trimmed.
    QString Getpassword() const;

    QLabel* NewPasswordLabel = nullptr;
    QLineEdit* NewPasswordEdit = nullptr;
    QLabel* ConfirmPasswordLabel = nullptr;
    QLineEdit* ConfirmPasswordEdit = nullptr;
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

protected:
    virtual void OKBttnClick();
    // True (and the dialog stays open after a message) unless the two entries make a password.
    bool refuseEntries();

    QVBoxLayout* m_layout = nullptr;
};

// "Set Password" with a choice above the edits: "Require Password to Edit", "Enable" or "Disable".
// The edits are usable only while "Enable" is chosen; "Disable" empties them and OK then closes
// at once.
class TSetPasswordForm2 : public TSetPasswordForm
{
    Q_OBJECT
public:
    // `passwordIsSet` chooses the starting selection.
    explicit TSetPasswordForm2(bool passwordIsSet, QWidget* owner = nullptr);

    bool PasswordRequired() const;

    QGroupBox* RequireGroup = nullptr;
    QRadioButton* EnableRadio = nullptr;
    QRadioButton* DisableRadio = nullptr;

protected:
    void OKBttnClick() override;

private:
    void RequireGroupClick();
};
