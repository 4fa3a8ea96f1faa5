/*
 * Tool window that edits one button of the control panel in place: visibility, title, icon, its
 * list of actions and the global settings. At most one editor exists, kept in a guarded pointer;
 * static functions show it, close it or point it at a button index, and each does nothing when no
 * editor is open. fill() copies the selected button into the widgets under the m_filling guard,
 * and changed() writes every field back at once and tells the panel. Actions are added, edited and
 * deleted through the modal TEditActionForm, and Test queues the actions and shows the results
 * when the matching press finishes.
 */
#include "EditControlFrm.h"

#include "ActionResultsFrm.h"
#include "AppOptions.h"
#include "ButtonIcons.h"
#include "ControlPanelFrm.h"
#include "EditActionFrm.h"
#include "FormPositions.h"
#include "PasswordLock.h"
#include "SetPasswordFrm.h"
#include "ShortcutsList.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// QPointer becomes null once the editor is deleted, which happens on close because of
// WA_DeleteOnClose, so the next showSharedInstance builds a new one.
QPointer<TEditControlForm> g_editor;

// autoDefault is off so Enter in the window never presses these buttons; the accessible name
// doubles as the tooltip.
QPushButton* smallButton(QWidget* parent, const QString& text, const char* name,
                         const QString& accessibleName)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(accessibleName);
    b->setToolTip(accessibleName);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// A second request only raises the open editor, which keeps its current button and list selection.
void TEditControlForm::showSharedInstance(TControlPanelForm* panel)
{
    if (!g_editor) {
        g_editor = new TEditControlForm(panel);
        g_editor->show();
    } else {
        bringWindowForward(g_editor);
    }
}

void TEditControlForm::hideSharedInstance()
{
    if (g_editor)
        g_editor->close();
}

// Records the index even when it is out of range; button() then returns nullptr and fill()
// disables the fields.
void TEditControlForm::setSelectedButton(int index)
{
    if (!g_editor)
        return;
    g_editor->m_index = index;
    g_editor->fill();
}

void TEditControlForm::updateSelectedButton()
{
    if (!g_editor)
        return;
    g_editor->fill();
    // Refreshes the settings list while keeping the same setting selected by name.
    g_editor->Shortcuts->refresh(g_editor->Shortcuts->selectedName());
}

TEditControlForm* TEditControlForm::sharedInstance()
{
    return g_editor;
}

TEditControlForm::TEditControlForm(TControlPanelForm* panel) : TBaseForm(panel, Qt::Tool), m_panel(panel)
{
    setObjectName(QStringLiteral("EditControlForm"));
    setWindowTitle(tr("Control Editor"));
    setAttribute(Qt::WA_DeleteOnClose);

    VisibleCheck = new QCheckBox(tr("Button is &Visible"), this);
    VisibleCheck->setObjectName(QStringLiteral("VisibleCheck"));
    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    // Titles are capped at 25 characters as typed.
    TitleEdit->setMaxLength(25);
    TitleEdit->setAccessibleName(tr("Title"));
    IconCombo = new QComboBox(this);
    IconCombo->setObjectName(QStringLiteral("IconCombo"));
    IconCombo->setAccessibleName(tr("Icon"));
    IconCombo->setIconSize(QSize(32, 32));
    // Row 0 stands for image index -1 and icon k sits at row k + 1; fill() and changed() rely on
    // this offset.
    IconCombo->addItem(buttonIconName(-1));
    for (int k = 0; k < buttonIconCount(); ++k)
        IconCombo->addItem(buttonIcon(k), buttonIconName(k));

    ActionList = new QListWidget(this);
    ActionList->setObjectName(QStringLiteral("ActionList"));
    ActionList->setAccessibleName(tr("Actions"));
    ActionList->setMinimumHeight(110);
    AddActionBttn = smallButton(this, QStringLiteral("+"), "AddActionBttn", tr("Add Action"));
    DeleteActionBttn = smallButton(this, QStringLiteral("\u2212"), "DeleteActionBttn", tr("Delete Action"));
    for (QPushButton* b : {AddActionBttn, DeleteActionBttn})
        b->setFixedWidth(28);
    TestBttn = smallButton(this, tr("&Test"), "TestBttn", tr("Test"));
    TestBttn->setToolTip(tr("Run the button's actions once and show what happened"));
    AskCheck = new QCheckBox(tr("As&k before running"), this);
    AskCheck->setObjectName(QStringLiteral("AskCheck"));
    RepeatCheck = new QCheckBox(tr("Repeat When Held"), this);
    RepeatCheck->setObjectName(QStringLiteral("RepeatCheck"));
    // The repeat controls are hidden but still filled and saved by fill() and changed(), so a
    // button's stored repeat settings survive an edit unchanged.
    RepeatCheck->hide();
    RepeatDelayEdit = new QSpinBox(this);
    RepeatDelayEdit->setObjectName(QStringLiteral("RepeatDelayEdit"));
    RepeatDelayEdit->setRange(0, 65536);
    RepeatDelayEdit->setSuffix(tr(" milliseconds"));
    RepeatDelayEdit->setAccessibleName(tr("Repeat Delay"));
    RepeatDelayEdit->hide();

    Shortcuts = new TShortcutsList(
        TAppOptions::instance().macros,
        [this](const QString& oldName, const QString& newName) {
            if (m_panel)
                m_panel->layout().renameSetting(oldName, newName);
        },
        this);
    Shortcuts->setObjectName(QStringLiteral("Shortcuts"));

    MenuBttn = smallButton(this, tr("&Menu"), "MenuBttn", tr("Menu"));
    auto* menu = new QMenu(MenuBttn);
    ExportItem = menu->addAction(tr("E&xport..."));
    ImportItem = menu->addAction(tr("&Import..."));
    TemplatesItem = menu->addAction(tr("Get &Templates Online..."));
    QMenu* passwordMenu = menu->addMenu(tr("&Require Password to Edit"));
    EnablePasswordItem = passwordMenu->addAction(tr("&Enable..."));
    DisablePasswordItem = passwordMenu->addAction(tr("&Disable"));
    MenuBttn->setMenu(menu);
    SaveBttn = smallButton(this, tr("&Save"), "SaveBttn", tr("Save"));

    auto* titleLabel = new QLabel(tr("T&itle"), this);
    titleLabel->setBuddy(TitleEdit);
    auto* iconLabel = new QLabel(tr("I&con"), this);
    iconLabel->setBuddy(IconCombo);
    auto* form = new QFormLayout;
    form->addRow(VisibleCheck);
    form->addRow(titleLabel, TitleEdit);
    form->addRow(iconLabel, IconCombo);
    auto* actionsLabel = new QLabel(tr("&Actions"), this);
    actionsLabel->setBuddy(ActionList);
    auto* actionsHead = new QHBoxLayout;
    actionsHead->addWidget(actionsLabel);
    actionsHead->addStretch();
    actionsHead->addWidget(TestBttn);
    actionsHead->addWidget(AddActionBttn);
    actionsHead->addWidget(DeleteActionBttn);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(MenuBttn);
    bottom->addStretch();
    bottom->addWidget(SaveBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(actionsHead);
    layout->addWidget(ActionList);
    layout->addWidget(AskCheck);
    layout->addWidget(RepeatCheck);
    layout->addWidget(RepeatDelayEdit);
    layout->addWidget(Shortcuts);
    layout->addLayout(bottom);
    setMinimumWidth(340);

    // toggled, currentIndexChanged and valueChanged also fire for programmatic changes, which is
    // why fill() raises m_filling; textEdited fires only on user typing.
    connect(VisibleCheck, &QCheckBox::toggled, this, [this] { changed(); });
    connect(TitleEdit, &QLineEdit::textEdited, this, [this] { changed(); });
    connect(IconCombo, &QComboBox::currentIndexChanged, this, [this] { changed(); });
    connect(AskCheck, &QCheckBox::toggled, this, [this] { changed(); });
    connect(RepeatCheck, &QCheckBox::toggled, this, [this] { changed(); });
    connect(RepeatDelayEdit, &QSpinBox::valueChanged, this, [this] { changed(); });
    connect(ActionList, &QListWidget::itemActivated, this, [this] { editSelectedAction(); });
    connect(ActionList, &QListWidget::itemSelectionChanged, this, &TEditControlForm::updateActionButtons);
    connect(AddActionBttn, &QPushButton::clicked, this, &TEditControlForm::AddActionBttnClick);
    connect(DeleteActionBttn, &QPushButton::clicked, this, &TEditControlForm::DeleteActionBttnClick);
    connect(TestBttn, &QPushButton::clicked, this, &TEditControlForm::TestBttnClick);
    // Save goes through the panel's edit button handler, and only while the panel is in edit mode.
    connect(SaveBttn, &QPushButton::clicked, this, [this] {
        if (m_panel && m_panel->editMode())
            m_panel->EditBttnClick();
    });
    connect(ExportItem, &QAction::triggered, this, [this] {
        if (m_panel)
            m_panel->exportWithDialogs();
    });
    connect(ImportItem, &QAction::triggered, this, [this] {
        if (m_panel)
            m_panel->importWithDialogs();
    });
    connect(TemplatesItem, &QAction::triggered, this, &TEditControlForm::TemplatesItemClick);
    connect(EnablePasswordItem, &QAction::triggered, this, &TEditControlForm::EnablePasswordItemClick);
    connect(DisablePasswordItem, &QAction::triggered, this, &TEditControlForm::DisablePasswordItemClick);

    // Registers for press-finished callbacks; the destructor removes the registration so no
    // callback reaches a deleted editor.
    VNActionCommsQueueThread::addListener(this);
    fill();
    adjustSize();
    restoreFormPosition(TAppOptions::instance(), this);
}

TEditControlForm::~TEditControlForm()
{
    VNActionCommsQueueThread::removeListener(this);
    saveFormPosition(TAppOptions::instance(), this);
}

void TEditControlForm::closeEvent(QCloseEvent* event)
{
    event->accept(); // not QDialog's, which would turn the close into a reject
}

void TEditControlForm::reject()
{
    close(); // Escape closes (and frees) the editor like its close box; the panel stays in edit mode
}

// Returns a pointer into the panel layout's button array, or nullptr without a panel or with an
// index outside 0 to kButtonCount - 1. Callers here keep it only in locals and compare it again
// after any modal dialog.
VNButtonInfo* TEditControlForm::button() const
{
    if (!m_panel || m_index < 0 || m_index >= TControlLayout::kButtonCount)
        return nullptr;
    return &m_panel->layout().buttons[std::size_t(m_index)];
}

void TEditControlForm::fill()
{
    m_filling = true;
    const VNButtonInfo* b = button();
    // Delete and Test are left out because updateActionButtons, run by fillActions, sets them from
    // the selection and the action count.
    for (QWidget* w : std::initializer_list<QWidget*>{VisibleCheck, TitleEdit, IconCombo, ActionList,
                                                      AddActionBttn, AskCheck, RepeatCheck, RepeatDelayEdit})
        w->setEnabled(b != nullptr);
    VisibleCheck->setChecked(b ? b->visible : false);
    TitleEdit->setText(b ? b->title : QString());
    const int icon = b ? b->imageIndex : -1;
    // Image index 3 selects row 4; -1 or any index beyond the icon list selects row 0.
    IconCombo->setCurrentIndex(icon >= 0 && icon < buttonIconCount() ? icon + 1 : 0);
    AskCheck->setChecked(b && b->askBeforeRunning);
    RepeatCheck->setChecked(b && b->repeatwhileHeldDown);
    RepeatDelayEdit->setValue(b ? b->repeatDelay : 0);
    // Rebuilds the action list with no row selected.
    fillActions(-1);
    m_filling = false;
}

void TEditControlForm::fillActions(int select)
{
    ActionList->clear();
    if (const VNButtonInfo* b = button())
        for (const auto& a : b->actions)
            ActionList->addItem(a->name);
    // A select of -1 or past the end leaves no row selected.
    if (select >= 0 && select < ActionList->count())
        ActionList->setCurrentRow(select);
    updateActionButtons();
}

void TEditControlForm::updateActionButtons()
{
    const VNButtonInfo* b = button();
    // Delete needs a selected row; Test needs at least one action.
    DeleteActionBttn->setEnabled(b && !ActionList->selectedItems().isEmpty());
    TestBttn->setEnabled(b && !b->actions.empty());
}

void TEditControlForm::changed()
{
    VNButtonInfo* b = button();
    // While fill() runs, the widget signals land here and must not write half-loaded values back
    // into the button.
    if (m_filling || !b)
        return;
    b->visible = VisibleCheck->isChecked();
    b->title = TitleEdit->text();
    // Reverses the row offset: row 0 stores -1, row 4 stores 3.
    b->imageIndex = IconCombo->currentIndex() - 1;
    b->askBeforeRunning = AskCheck->isChecked();
    b->repeatwhileHeldDown = RepeatCheck->isChecked();
    b->repeatDelay = RepeatDelayEdit->value();
    if (m_panel)
        m_panel->buttonChanged(m_index);
}

void TEditControlForm::AddActionBttnClick()
{
    VNButtonInfo* b = button();
    if (!b)
        return;
    // The dialog lists the current global setting names, so settings added since the editor opened
    // are offered.
    TEditActionForm form(TAppOptions::instance().macros.names(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<VNBaseAction> action = form.editedAction();
    // exec() runs a nested event loop in which another button may be selected; if button() no
    // longer returns the same button, the new action is dropped instead of landing on the wrong
    // one.
    if (!action || button() != b)
        return;
    b->actions.push_back(std::move(action));
    fillActions(int(b->actions.size()) - 1);
}

void TEditControlForm::editSelectedAction()
{
    VNButtonInfo* b = button();
    const int row = ActionList->currentRow();
    if (!b || row < 0 || std::size_t(row) >= b->actions.size())
        return;
    TEditActionForm form(TAppOptions::instance().macros.names(), this);
    form.setAction(*b->actions[std::size_t(row)]);
    if (form.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<VNBaseAction> action = form.editedAction();
    // Checks the row again as well, so a list that shrank while the dialog was open is not indexed
    // past its end.
    if (!action || button() != b || std::size_t(row) >= b->actions.size())
        return;
    b->actions[std::size_t(row)] = std::move(action);
    fillActions(row);
}

void TEditControlForm::DeleteActionBttnClick()
{
    VNButtonInfo* b = button();
    const int row = ActionList->currentRow();
    if (!b || row < 0 || std::size_t(row) >= b->actions.size())
        return;
    b->actions.erase(b->actions.begin() + row);
    // Keeps the same row selected when possible, else the new last row: deleting row 2 of 3
    // selects row 1, and deleting the only action gives -1 and no selection.
    fillActions(qMin(row, int(b->actions.size()) - 1));
}

void TEditControlForm::TestBttnClick()
{
    const VNButtonInfo* b = button();
    if (!b || b->actions.empty())
        return;
    // Collects raw pointers to the button's actions and their names in the same order, giving one
    // results row per action.
    std::vector<const VNBaseAction*> actions;
    QStringList names;
    for (const auto& a : b->actions) {
        actions.push_back(a.get());
        names << a->name;
    }
    // The results window is created once and reused for later tests.
    if (!m_results)
        m_results = new TActionResultsForm(this);
    QString title = b->title;
    // Multi-line titles are flattened to one line for the results window.
    title.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    m_results->start(title, names);
    m_results->show();
    m_results->raise();
    // Keeps the press id so pressFinished can tell this test's results from other presses.
    m_testPress = VNActionCommsQueueThread::enqueuePress(actions);
}

void TEditControlForm::pressFinished(quint64 pressId, const std::vector<TActionResult>& results)
{
    // Ignores results from other presses and from a superseded test, and does nothing when no
    // results window exists.
    if (pressId != m_testPress || !m_results)
        return;
    // Clears the id so a repeated callback for the same press is ignored.
    m_testPress = 0;
    m_results->finish(results);
}

void TEditControlForm::EnablePasswordItemClick()
{
    TSetPasswordForm form(this);
    // The password changes only when the dialog is accepted.
    if (form.exec() == QDialog::Accepted)
        PasswordLock::setPassword(TAppOptions::instance(), form.Getpassword());
}

void TEditControlForm::DisablePasswordItemClick()
{
    // Takes effect at once, with no confirmation.
    PasswordLock::clearPassword(TAppOptions::instance());
}

void TEditControlForm::TemplatesItemClick()
{
    // Joins the configured server address and the layouts path, with trailingSlash supplying the
    // separator, and hands the result to the system shell to open.
    openWithShell(trailingSlash(TAppOptions::instance().velunorServerURL) +
                  QStringLiteral("podeska/layouts/"));
}
