#pragma once

#include "Actions.h"
#include "BaseForm.h"

#include <QStringList>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// "Edit Action": a description, the kind of action and one page of fields per kind. Setting
// fields are drop-downs of the global settings' names; text fields with an "Insert" button take
// a "[[name]]" reference at the caret. OK checks the entries in a fixed order and stays open at
// the first problem.
class TEditActionForm : public TBaseForm
{
    Q_OBJECT
public:
    // `settingNames`: the global settings, in the order to list them.
    explicit TEditActionForm(const QStringList& settingNames, QWidget* parent = nullptr);

    void setAction(const VNBaseAction& action);
    // A new action from the entries; nullptr when no kind is chosen.
    std::unique_ptr<VNBaseAction> editedAction() const;

    QLineEdit* DescriptionEdit = nullptr;
    QComboBox* ActionTypeCombo = nullptr;
    QStackedWidget* Pages = nullptr;
    // Controller event
    QSpinBox* EventNumberEdit = nullptr;
    QComboBox* EventAddressCombo = nullptr;
    // Halvex call
    QComboBox* CallServerCombo = nullptr;
    QComboBox* CallCallerCombo = nullptr;
    // Halvex alert
    QComboBox* AlertServerCombo = nullptr;
    QComboBox* AlertCallerCombo = nullptr;
    QLineEdit* AlertTextEdit = nullptr;
    // Trigger
    QComboBox* TriggerServerCombo = nullptr;
    QLineEdit* TriggerNameEdit = nullptr;
    QComboBox* TriggerTypeCombo = nullptr;
    // Serial transmit
    QComboBox* SerialAddressCombo = nullptr;
    QLineEdit* SerialTextEdit = nullptr;
    QPushButton* SerialInsertBttn = nullptr;
    QComboBox* SerialPortCombo = nullptr;
    QSpinBox* SerialWaitEdit = nullptr;
    // HTTP
    QLineEdit* URLEdit = nullptr;
    QPushButton* URLInsertBttn = nullptr;
    // Socket
    QLineEdit* SocketTextEdit = nullptr;
    QPushButton* SocketInsertBttn = nullptr;
    QComboBox* SocketAddressCombo = nullptr;
    QComboBox* SocketPortCombo = nullptr;
    QSpinBox* SocketWaitEdit = nullptr;

    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

    // The kind chosen in the type list, or -1.
    int chosenKind() const;

private:
    void buildPages();
    QComboBox* settingCombo(const QString& accessibleName);
    QPushButton* insertButton(QLineEdit* edit, const QString& accessibleName);
    void ActionTypeComboChange(int index);
    void OKBttnClick();
    // The first problem's message and control, or an empty message.
    QString problem(QWidget** control) const;

    QStringList m_settingNames;
};
