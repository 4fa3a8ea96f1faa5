/*
 * Runs the single control panel window: a toolbar with Edit/Save above an area of movable buttons
 * built from a TControlLayout. In normal use a click queues the button's actions through
 * VNActionCommsQueueThread; pressFinished, called as a queue listener, then clears the sending
 * mark and shows any failures. In edit mode a click only selects a button for the Control Editor.
 * Leaving edit mode saves the layout to the per-user file together with the global options. Only
 * refresh sets visibility and positions, so a change to which buttons show must be followed by it.
 */
#include "ControlPanelFrm.h"

#include "AppOptions.h"
#include "ButtonIcons.h"
#include "EditControlFrm.h"
#include "FormPositions.h"
#include "MoveableBttn.h"
#include "PanelGeometry.h"
#include "PasswordLock.h"
#include "RequestPasswordFrm.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// QPointer clears itself when the panel is deleted on close, so showSharedInstance then creates a
// new one.
QPointer<TControlPanelForm> g_panel;

// Flattens a title into one line for a question, e.g. "&Lights", a line break and "On" becomes
// "Lights On". CRLF is replaced before a lone LF so that it yields a single space.
QString plainTitle(const QString& title)
{
    QString t = title;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.remove(QLatin1Char('&'));
    return t.trimmed();
}

QString layoutFilter()
{
    return QCoreApplication::translate("TControlPanelForm", "Layout File (*.VNLayout)");
}

} // namespace

void TControlPanelForm::showSharedInstance(QWidget* owner)
{
    if (!g_panel) {
        g_panel = new TControlPanelForm(owner);
        g_panel->refresh();
        g_panel->show();
    } else {
        g_panel->refresh();
        bringWindowForward(g_panel);
    }
}

void TControlPanelForm::hideSharedInstance()
{
    if (g_panel)
        g_panel->close();
}

void TControlPanelForm::saveAndCloseEditor()
{
    if (g_panel && g_panel->m_editMode)
        g_panel->leaveEditMode();
}

TControlPanelForm* TControlPanelForm::sharedInstance()
{
    return g_panel;
}

TControlPanelForm::TControlPanelForm(QWidget* owner) : TBaseForm(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("ControlPanelForm"));
    setWindowTitle(tr("Control Panel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("ToolBar"));
    toolbar->setFixedHeight(TPanelGeometry::kToolbarHeight);
    EditBttn = new QPushButton(tr("&Edit"), toolbar);
    EditBttn->setObjectName(QStringLiteral("EditBttn"));
    EditBttn->setAccessibleName(tr("Edit"));
    EditBttn->setAutoDefault(false);
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(2, 2, 4, 2);
    toolbarLayout->addStretch();
    toolbarLayout->addWidget(EditBttn);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("LayoutArea"));
    // All kButtonCount buttons exist whatever the layout holds. Each lambda captures its index i,
    // so the handlers receive the button's slot number, and the tab order follows that numbering
    // with Edit last.
    for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
        auto* c = new VNMoveableButton(m_area);
        c->setObjectName(QStringLiteral("Button%1").arg(i + 1));
        c->resize(TPanelGeometry::kButtonSize);
        m_controls[std::size_t(i)] = c;
        m_layout.buttons[std::size_t(i)].title = tr("Button");
        connect(c, &QAbstractButton::clicked, this, [this, i] { ButtonClick(i); });
        connect(c, &VNMoveableButton::leftPressed, this, [this, i] { ButtonMouseDown(i); });
        if (i > 0)
            setTabOrder(m_controls[std::size_t(i - 1)], c);
    }
    setTabOrder(m_controls.back(), EditBttn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_area);

    connect(EditBttn, &QPushButton::clicked, this, &TControlPanelForm::EditBttnClick);
    VNActionCommsQueueThread::addListener(this);

    // The layout loaded below is shown by the refresh that showSharedInstance makes after
    // construction.
    refresh();
    TAppOptions& options = TAppOptions::instance();
    // The per-user file wins over the default, and only the first file that exists is loaded. Its
    // settings are only added where missing and never replace current ones.
    for (const QString& path : {TControlLayout::userLayoutPath(), TControlLayout::defaultLayoutPath()}) {
        if (QFile::exists(path)) {
            m_layout.load(path, ESettingsImport::AddMissing, options.macros); // failures are logged
            break;
        }
    }
    restoreFormPosition(options, this);
}

TControlPanelForm::~TControlPanelForm()
{
    // Undoes the addListener call made in the constructor.
    VNActionCommsQueueThread::removeListener(this);
}

void TControlPanelForm::refresh()
{
    // In edit mode hidden buttons still show, drawn disabled, so they can be selected.
    // panelGeometry gets the visibility and the mode and returns each position and the area; the
    // window is that area plus the toolbar height.
    std::array<bool, TPanelGeometry::kButtons> visible{};
    for (int i = 0; i < TControlLayout::kButtonCount; ++i) {
        const VNButtonInfo& b = m_layout.buttons[std::size_t(i)];
        VNMoveableButton* c = m_controls[std::size_t(i)];
        visible[std::size_t(i)] = b.visible;
        c->setTitle(b.title);
        c->setButtonIcon(buttonIcon(b.imageIndex));
        c->setVisible(m_editMode || b.visible);
        c->setDrawnDisabled(m_editMode && !b.visible);
        c->setHighlighted(m_editMode && i == m_selected);
    }
    const TPanelGeometry g = panelGeometry(visible, m_editMode);
    for (int i = 0; i < TControlLayout::kButtonCount; ++i)
        m_controls[std::size_t(i)]->move(g.positions[std::size_t(i)]);
    m_area->setFixedSize(g.area);
    setFixedSize(g.area.width(), TPanelGeometry::kToolbarHeight + g.area.height());
}

void TControlPanelForm::buttonChanged(int index)
{
    // Only the title, icon and disabled look follow here. A change of visibility needs refresh,
    // which also moves the buttons.
    if (index < 0 || index >= TControlLayout::kButtonCount)
        return;
    const VNButtonInfo& b = m_layout.buttons[std::size_t(index)];
    VNMoveableButton* c = m_controls[std::size_t(index)];
    c->setTitle(b.title);
    c->setButtonIcon(buttonIcon(b.imageIndex));
    c->setDrawnDisabled(m_editMode && !b.visible);
}

void TControlPanelForm::EditBttnClick()
{
    if (m_editMode)
        leaveEditMode();
    else
        enterEditMode();
}

void TControlPanelForm::enterEditMode()
{
    TAppOptions& options = TAppOptions::instance();
    // When no password is set, edit mode opens without asking.
    if (PasswordLock::isPasswordSet(options) && askForPassword(this, options) != EPasswordEntry::Right) {
        showErrorBox(tr("The password you entered is not valid."));
        return;
    }
    // The mode is set before selectButton, which highlights only in edit mode; the refresh at the
    // end then shows the hidden buttons.
    m_editMode = true;
    EditBttn->setText(tr("&Save"));
    EditBttn->setAccessibleName(tr("Save"));
    // The queue is stopped and failure marks are cleared while buttons are being edited;
    // pressFinished also sets no marks in edit mode.
    VNActionCommsQueueThread::stop();
    for (VNMoveableButton* c : m_controls)
        c->setFailure(QString());
    TEditControlForm::showSharedInstance(this);
    selectButton(0);
    refresh();
}

void TControlPanelForm::leaveEditMode()
{
    m_editMode = false;
    EditBttn->setText(tr("&Edit"));
    EditBttn->setAccessibleName(tr("Edit"));
    TEditControlForm::hideSharedInstance();
    m_selected = -1;
    TAppOptions& options = TAppOptions::instance();
    if (!m_layout.save(TControlLayout::userLayoutPath(), options.macros))
        showErrorBox(tr("An error occurred and the button layout could not be saved."));
    options.save(); // the global settings edited with the buttons
    // closeEvent sets m_closing before calling here, and the window is about to close, so the
    // refresh is skipped.
    if (!m_closing)
        refresh();
}

void TControlPanelForm::selectButton(int index)
{
    m_selected = index;
    for (int i = 0; i < TControlLayout::kButtonCount; ++i)
        m_controls[std::size_t(i)]->setHighlighted(m_editMode && i == m_selected);
    TEditControlForm::setSelectedButton(index);
}

void TControlPanelForm::ButtonMouseDown(int index)
{
    if (m_editMode)
        selectButton(index);
}

void TControlPanelForm::ButtonClick(int index)
{
    if (m_editMode)
        selectButton(index); // a click from the keyboard selects, as a mouse press does
    else
        pressButton(index);
}

void TControlPanelForm::pressButton(int index)
{
    const VNButtonInfo& b = m_layout.buttons[std::size_t(index)];
    // A button without actions does nothing, not even ask the question.
    if (b.actions.empty())
        return;
    if (b.askBeforeRunning && !askYesNo(tr("Run \"%1\"?").arg(plainTitle(b.title))))
        return;
    std::vector<const VNBaseAction*> actions;
    for (const auto& a : b.actions)
        actions.push_back(a.get());
    // Each press gets an id that maps back to its button. m_outstanding counts the presses still
    // in flight per button: pressed twice, it reaches 2, and the sending mark stays until both
    // have finished.
    const quint64 id = VNActionCommsQueueThread::enqueuePress(actions);
    m_presses.insert(id, index);
    ++m_outstanding[std::size_t(index)];
    m_controls[std::size_t(index)]->setSending(true);
}

void TControlPanelForm::pressStarted(quint64) {}

void TControlPanelForm::pressFinished(quint64 pressId, const std::vector<TActionResult>& results)
{
    const auto it = m_presses.find(pressId);
    // Ids this panel did not enqueue are ignored.
    if (it == m_presses.end())
        return;
    const int index = it.value();
    m_presses.erase(it);
    VNMoveableButton* c = m_controls[std::size_t(index)];
    // The count is clamped at zero, and the sending mark is cleared only when no press of this
    // button is left.
    if (--m_outstanding[std::size_t(index)] <= 0) {
        m_outstanding[std::size_t(index)] = 0;
        c->setSending(false);
    }
    if (results.empty() || m_editMode)
        return; // dropped before anything was sent
    QStringList failures;
    for (const TActionResult& r : results)
        if (!r.ok)
            failures << tr("%1: %2").arg(r.actionName, r.detail);
    // An empty list, when every action succeeded, clears the mark; two failures give two lines of
    // "action: detail".
    c->setFailure(failures.join(QLatin1Char('\n')));
}

bool TControlPanelForm::importLayout(const QString& path, bool replaceSettings)
{
    QString why;
    const bool ok =
        m_layout.importFile(path, replaceSettings ? ESettingsImport::ReplaceAll : ESettingsImport::AddMissing,
                            TAppOptions::instance().macros, &why);
    refresh(); // also after a failure part-way: the panel shows what it holds
    TEditControlForm::updateSelectedButton();
    // The reason from importFile, when there is one, goes on its own line after the message.
    if (!ok)
        showErrorBox(tr("An error occurred and the button layout could not be imported.") +
                     (why.isEmpty() ? QString() : QLatin1Char('\n') + why));
    return ok;
}

bool TControlPanelForm::exportLayout(const QString& path)
{
    const bool ok = m_layout.save(path, TAppOptions::instance().macros);
    if (!ok)
        showErrorBox(tr("An error occurred and the button layout could not be exported."));
    return ok;
}

void TControlPanelForm::importWithDialogs()
{
    // The dialog is parented to the active window, falling back to the panel.
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    QFileDialog dialog(parent, tr("Select File to Load"), QString(), layoutFilter());
    dialog.setObjectName(QStringLiteral("ImportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // Yes replaces all global settings with the file's; No only adds the missing ones.
    const bool replace = askYesNo(tr("Do you want to load the Global Setting values in this file?"));
    importLayout(path, replace);
}

void TControlPanelForm::exportWithDialogs()
{
    QWidget* parent = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    QFileDialog dialog(parent, tr("Save File"), QString(), layoutFilter());
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix is appended when the typed name has none.
    dialog.setDefaultSuffix(QStringLiteral("VNLayout"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    exportLayout(dialog.selectedFiles().constFirst());
}

void TControlPanelForm::closeEvent(QCloseEvent* event)
{
    // Set first so that leaveEditMode skips its refresh. Leaving edit mode here saves the layout
    // before the window position is stored.
    m_closing = true;
    if (m_editMode)
        leaveEditMode();
    saveFormPosition(TAppOptions::instance(), this);
    event->accept();
}

void TControlPanelForm::reject()
{
    close(); // Escape closes the panel like its close box
}
