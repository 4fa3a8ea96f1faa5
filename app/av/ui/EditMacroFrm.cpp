/*
 * Dialog that edits one global setting's name and value, and closes as Accepted only once both
 * pass the settings list's checks. The caller reads the result through macroName() and
 * macroValue(), which trim the edits each time they are asked. The settings list is only consulted
 * here, never changed.
 */
#include "EditMacroFrm.h"

#include "MacroList.h"
#include "UtilsGui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEditMacroForm::TEditMacroForm(const VNMacroList& settings, const QString& name, const QString& value,
                               QWidget* parent)
    : TBaseForm(parent), m_settings(settings), m_originalName(name)
{
    setObjectName(QStringLiteral("EditMacroForm"));
    setWindowTitle(tr("Edit Shortcut"));
    setModal(true);

    NameEdit = new QLineEdit(name, this);
    NameEdit->setObjectName(QStringLiteral("NameEdit"));
    NameEdit->setMaxLength(255);
    NameEdit->setAccessibleName(tr("Name"));
    ValueEdit = new QLineEdit(value, this);
    ValueEdit->setObjectName(QStringLiteral("ValueEdit"));
    ValueEdit->setMaxLength(255);
    ValueEdit->setAccessibleName(tr("Value"));
    NameEdit->setMinimumWidth(260);
    // Selecting the whole name lets typing replace it at once, for example the generated name of a
    // newly added setting.
    NameEdit->selectAll();

    auto* nameLabel = new QLabel(tr("&Name"), this);
    nameLabel->setBuddy(NameEdit);
    auto* valueLabel = new QLabel(tr("&Value"), this);
    valueLabel->setBuddy(ValueEdit);
    auto* form = new QFormLayout;
    form->addRow(nameLabel, NameEdit);
    form->addRow(valueLabel, ValueEdit);
    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Only OK is connected here. It calls accept() itself after validation, so an invalid entry
    // keeps the dialog open with the error shown at the field.
    connect(OKBttn, &QPushButton::clicked, this, &TEditMacroForm::OKBttnClick);
}

QString TEditMacroForm::macroName() const
{
    return NameEdit->text().trimmed();
}

QString TEditMacroForm::macroValue() const
{
    return ValueEdit->text().trimmed();
}

void TEditMacroForm::OKBttnClick()
{
    const QString name = macroName();
    if (name.isEmpty()) {
        showErrorAtControl(tr("The Global Setting name cannot be blank."), NameEdit);
        return;
    }
    // The name checks run only for a changed name, so keeping the current name is never reported
    // as taken by itself.
    if (name != m_originalName) {
        if (m_settings.exists(name)) {
            showErrorAtControl(tr("There is already a Global Setting with this name. Every Global Setting "
                                  "must have a unique name."),
                               NameEdit);
            return;
        }
        const QString problem = VNMacroList::nameProblem(name);
        if (!problem.isEmpty()) {
            showErrorAtControl(problem, NameEdit);
            return;
        }
    }
    // The value is checked on every OK, whether it changed or not.
    if (const QString problem = VNMacroList::valueProblem(macroValue()); !problem.isEmpty()) {
        showErrorAtControl(problem, ValueEdit);
        return;
    }
    accept();
}
