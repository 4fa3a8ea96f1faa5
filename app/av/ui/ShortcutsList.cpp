/*
 * Widget that shows the global settings as a two-column list of name and value, and edits them
 * through the Edit Shortcut dialog. Every change goes straight into the settings list it was
 * given. refresh() then rebuilds the rows from that list, and a rename is also passed to the
 * callback.
 */
#include "ShortcutsList.h"

#include "EditMacroFrm.h"
#include "MacroList.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TShortcutsList::TShortcutsList(VNMacroList& settings,
                               std::function<void(const QString&, const QString&)> renamed, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_renamed(std::move(renamed))
{
    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("MacroList"));
    List->setAccessibleName(tr("Shortcuts"));
    List->setColumnCount(2);
    List->setHeaderHidden(true);
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    List->setMinimumHeight(110);
    AddBttn = new QPushButton(QStringLiteral("+"), this);
    AddBttn->setObjectName(QStringLiteral("AddMacroBttn"));
    AddBttn->setAccessibleName(tr("Add Shortcut"));
    AddBttn->setToolTip(tr("Add Shortcut"));
    DeleteBttn = new QPushButton(QStringLiteral("\u2212"), this);
    DeleteBttn->setObjectName(QStringLiteral("DeleteMacroBttn"));
    DeleteBttn->setAccessibleName(tr("Delete Shortcut"));
    DeleteBttn->setToolTip(tr("Delete Shortcut"));
    for (QPushButton* b : {AddBttn, DeleteBttn}) {
        b->setFixedWidth(28);
        // Turning auto-default off means + and − never become the dialog's default button when
        // they get focus, so Enter does not add or delete.
        b->setAutoDefault(false);
    }

    auto* label = new QLabel(tr("S&hortcuts"), this);
    label->setBuddy(List);
    auto* head = new QHBoxLayout;
    head->addWidget(label);
    head->addStretch();
    head->addWidget(AddBttn);
    head->addWidget(DeleteBttn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(head);
    layout->addWidget(List);

    connect(AddBttn, &QPushButton::clicked, this, &TShortcutsList::AddBttnClick);
    connect(DeleteBttn, &QPushButton::clicked, this, &TShortcutsList::DeleteBttnClick);
    connect(List, &QTreeWidget::itemActivated, this, [this] { editSelected(); });
    connect(List, &QTreeWidget::itemSelectionChanged, this, &TShortcutsList::updateButtons);
    refresh();
}

void TShortcutsList::refresh(const QString& select)
{
    // Rows are rebuilt from scratch, so the selection is lost unless `select` names one of them.
    // updateButtons() then matches the delete button to the new selection.
    List->clear();
    for (const QString& name : m_settings.names()) {
        auto* row = new QTreeWidgetItem(List, {name, m_settings.expand(name)});
        if (name == select)
            List->setCurrentItem(row);
    }
    updateButtons();
}

QString TShortcutsList::selectedName() const
{
    const QList<QTreeWidgetItem*> rows = List->selectedItems();
    return rows.isEmpty() ? QString() : rows.constFirst()->text(0);
}

void TShortcutsList::updateButtons()
{
    DeleteBttn->setEnabled(!List->selectedItems().isEmpty());
}

void TShortcutsList::AddBttnClick()
{
    // The new setting exists in the list before the dialog opens, so the dialog edits it like any
    // other setting. A cancel therefore has to remove it again.
    const QString name = m_settings.addUnique();
    refresh(name);
    if (!editSelected()) {
        m_settings.remove(name);
        refresh();
    }
}

bool TShortcutsList::editSelected()
{
    const QString oldName = selectedName();
    if (oldName.isEmpty())
        return false;
    TEditMacroForm form(m_settings, oldName, m_settings.expand(oldName), this);
    if (form.exec() != QDialog::Accepted)
        return false;
    const QString newName = form.macroName();
    // The value is stored under the old name first. Only then is replaceMacro called with the old
    // and new names, and after that the callback is told.
    m_settings.add(oldName, form.macroValue());
    // The dialog has already refused a changed name that another setting holds.
    if (newName != oldName) {
        m_settings.replaceMacro(oldName, newName);
        if (m_renamed)
            m_renamed(oldName, newName);
    }
    // Refreshing with the new name keeps the edited row selected.
    refresh(newName);
    return true;
}

void TShortcutsList::DeleteBttnClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    m_settings.remove(name);
    refresh();
}
