#pragma once

#include "BaseForm.h"

class QLineEdit;
class QPushButton;
class VNMacroList;

// "Edit Shortcut": the name and value of one global setting (both taken trimmed). OK refuses a
// blank name, a new name another setting already has, and a new name that cannot be stored.
class TEditMacroForm : public TBaseForm
{
    Q_OBJECT
public:
    // `settings` is only read, to check a new name against; `name` is the setting's name now.
    TEditMacroForm(const VNMacroList& settings, const QString& name, const QString& value,
                   QWidget* parent = nullptr);

    QString macroName() const;
    QString macroValue() const;

    QLineEdit* NameEdit = nullptr;
    QLineEdit* ValueEdit = nullptr;
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

private:
    void OKBttnClick();

    const VNMacroList& m_settings;
    QString m_originalName;
};
