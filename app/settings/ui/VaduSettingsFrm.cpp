/*
 * Edits a `TAppOptions` in a modal, tabbed dialog. The options are copied into the widgets on
 * construction, edited locally (naming rules in `m_rules`) and written back and saved only by OK,
 * after `firstSettingsProblem` passes. A few actions change the options at once, outside OK: the
 * connection type, the password lock, unlocking edits and the diagnostics hook. External work goes
 * through the `TSettingsFormHooks` callbacks, with defaults for free space and drive kind. A
 * static `QPointer` tracks the open instance.
 */
#include "VaduSettingsFrm.h"

#include "AppOptions.h"
#include "EditNamingRuleFrm.h"
#include "NameRules.h"
#include "NamingRuleGrid.h"
#include "PasswordLock.h"
#include "RequestPasswordFrm.h"
#include "SetPasswordFrm.h"
#include "SettingsRules.h"
#include "ShortcutEdit.h"
#include "TrelmManager.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Every button gets an object name, so it can be found by name.
QPushButton* button(const QString& caption, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Controls inside a group with a bold caption keep the regular weight.
void regularWeight(const QList<QWidget*>& controls)
{
    // A group's font passes down to its children, so without this every control in a bold group
    // would be bold too.
    for (QWidget* w : controls) {
        QFont f = w->font();
        f.setBold(false);
        w->setFont(f);
    }
}

QGroupBox* boldGroup(const QString& caption, const char* name, QWidget* parent)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    QFont f = group->font();
    f.setBold(true);
    group->setFont(f);
    return group;
}

bool askOkCancel(const QString& text)
{
    // Cancel is the default button, so pressing Enter does not confirm a deletion.
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

} // namespace

TVaduSettingsForm::TVaduSettingsForm(TAppOptions& options, TSettingsFormHooks hooks, QWidget* owner)
    : TBaseForm(owner), m_options(options), m_hooks(std::move(hooks))
{
    // The newest form replaces any earlier one as the open instance.
    s_open = this;
    // Callers may leave these hooks empty; the defaults use the program's own free-space and
    // drive-kind functions.
    if (!m_hooks.freeBytes)
        m_hooks.freeBytes = [](const QString& folder) { return ::freeBytes(folder); };
    if (!m_hooks.driveKind)
        m_hooks.driveKind = [](const QString& folder) { return driveKindOf(folder); };

    setObjectName(QStringLiteral("VaduSettingsForm"));
    setWindowTitle(tr("Options"));
    setModal(true);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setAccessibleName(tr("Settings pages"));
    RecordingSheet = buildRecordingSheet();
    NamingSheet = buildNamingSheet();
    WebLinkSheet = buildWebLinkSheet();
    KeyboardSheet = buildKeyboardSheet();
    AdvancedSheet = buildAdvancedSheet();
    PageControl->addTab(RecordingSheet, tr("Recording"));
    PageControl->addTab(NamingSheet, tr("Recording Name"));
    PageControl->addTab(WebLinkSheet, tr("Web Link"));
    PageControl->addTab(KeyboardSheet, tr("Keyboard Control"));
    PageControl->addTab(AdvancedSheet, tr("Advanced"));
    // The lock is applied again each time the Advanced page is shown, so a lock change made since
    // then is visible.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int) {
        if (PageControl->currentWidget() == AdvancedSheet)
            applyAdvancedLock();
    });

    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    setMinimumWidth(640); // every page's tab and every rule column in view
    connect(OKBttn, &QPushButton::clicked, this, &TVaduSettingsForm::OKBttnClick);

    // Filling runs last because it needs every page's widgets built.
    fillFromOptions();
}

TVaduSettingsForm::~TVaduSettingsForm()
{
    // Cleared only when it still points here, so closing an older form does not forget a newer
    // open one.
    if (s_open == this)
        s_open = nullptr;
}

TVaduSettingsForm* TVaduSettingsForm::openInstance()
{
    // Null when no form is open, because `s_open` is a `QPointer`.
    return s_open.data();
}

// --- building ---

QWidget* TVaduSettingsForm::buildRecordingSheet()
{
    // Built without a parent; `addTab` in the constructor gives the sheet its parent.
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("RecordingSheet"));

    SaveLocationEdit = new QLineEdit(sheet);
    SaveLocationEdit->setObjectName(QStringLiteral("SaveLocationEdit"));
    SaveLocationEdit->setAccessibleName(tr("Recording Save Location"));
    auto* saveLabel = new QLabel(tr("Recording &Save Location"), sheet);
    saveLabel->setBuddy(SaveLocationEdit);
    BrowseBttn = button(QStringLiteral("..."), "BrowseBttn", sheet);
    BrowseBttn->setAccessibleName(tr("Choose the save location"));
    BrowseBttn->setToolTip(tr("Choose the save location"));
    connect(BrowseBttn, &QPushButton::clicked, this, &TVaduSettingsForm::BrowseBttnClick);
    // Free space is recalculated when typing in the field ends, not on every keystroke.
    connect(SaveLocationEdit, &QLineEdit::editingFinished, this, &TVaduSettingsForm::showFreeSpace);

    FreeSpaceLabel = new QLabel(QStringLiteral("0 MB"), sheet);
    FreeSpaceLabel->setObjectName(QStringLiteral("FreeSpaceLabel"));
    auto* freeCaption = new QLabel(tr("Free Space:"), sheet);

    AudioInputCombo = new QComboBox(sheet);
    AudioInputCombo->setObjectName(QStringLiteral("AudioInputCombo"));
    AudioInputCombo->setAccessibleName(tr("Audio Input"));
    auto* audioLabel = new QLabel(tr("&Audio Input"), sheet);
    audioLabel->setBuddy(AudioInputCombo);
    ConfigureBttn = button(tr("Configure"), "ConfigureBttn", sheet);
    // Starts disabled; `AudioInputComboChange` turns it on once a device is selected.
    ConfigureBttn->setEnabled(false);
    connect(ConfigureBttn, &QPushButton::clicked, this, &TVaduSettingsForm::ConfigureBttnClick);
    connect(AudioInputCombo, &QComboBox::currentIndexChanged, this,
            &TVaduSettingsForm::AudioInputComboChange);

    QualityCombo = new QComboBox(sheet);
    QualityCombo->setObjectName(QStringLiteral("QualityCombo"));
    QualityCombo->setAccessibleName(tr("Recording Quality"));
    QualityCombo->addItems({tr("Low"), tr("Medium"), tr("High")});
    // Hidden but still filled and read, so the saved quality passes through OK unchanged.
    QualityCombo->hide();

    auto* grid = new QGridLayout(sheet);
    grid->addWidget(saveLabel, 0, 0, 1, 3);
    grid->addWidget(SaveLocationEdit, 1, 0, 1, 2);
    grid->addWidget(BrowseBttn, 1, 2);
    auto* freeRow = new QHBoxLayout;
    freeRow->addWidget(freeCaption);
    freeRow->addWidget(FreeSpaceLabel, 1);
    grid->addLayout(freeRow, 2, 0, 1, 3);
    grid->addWidget(audioLabel, 3, 0, 1, 3);
    grid->addWidget(AudioInputCombo, 4, 0, 1, 2);
    grid->addWidget(ConfigureBttn, 4, 2);
    // Column 0 takes the extra width and the empty row 5 takes the extra height, which keeps the
    // controls at the top.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(5, 1);
    return sheet;
}

QWidget* TVaduSettingsForm::buildNamingSheet()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("NamingSheet"));
    auto* heading = new QLabel(tr("Schedule Based Naming"), sheet);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* intro =
        wrappedLabel(tr("Enter your class schedule to automatically title your recordings based on the "
                        "time and day the recordings are made."),
                     sheet);

    RuleGrid = new TNamingRuleGrid(sheet);
    RuleGrid->setObjectName(QStringLiteral("RuleGrid"));
    RuleGrid->setAccessibleName(tr("Naming rules"));
    // The filter sends key commands to the buttons and moves the default button (see
    // `eventFilter`).
    RuleGrid->installEventFilter(this);
    connect(RuleGrid, &QTableWidget::itemSelectionChanged, this, &TVaduSettingsForm::updateRuleButtons);
    // Double-clicking a row acts like the Edit button, which edits the selected row.
    connect(RuleGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0)
            EditBttnClick();
    });

    AddBttn = button(tr("&Add"), "AddBttn", sheet);
    EditBttn = button(tr("&Edit"), "EditBttn", sheet);
    DeleteBttn = button(tr("Delete"), "DeleteBttn", sheet);
    DuplicateBttn = button(tr("&Duplicate"), "DuplicateBttn", sheet);
    connect(AddBttn, &QPushButton::clicked, this, &TVaduSettingsForm::AddBttnClick);
    connect(EditBttn, &QPushButton::clicked, this, &TVaduSettingsForm::EditBttnClick);
    connect(DeleteBttn, &QPushButton::clicked, this, &TVaduSettingsForm::DeleteBttnClick);
    connect(DuplicateBttn, &QPushButton::clicked, this, &TVaduSettingsForm::DuplicateBttnClick);

    auto* note =
        wrappedLabel(tr("* If a recording is made during a time which is not defined or is disabled in the "
                        "schedule, this default Title will apply."),
                     sheet);
    PromptCheck = new QCheckBox(tr("Prompt for recording name before recording starts"), sheet);
    PromptCheck->setObjectName(QStringLiteral("PromptCheck"));
    PromptCheck->setToolTip(
        withNewlines(tr("If checked you will be asked to confirm the recording name before each "
                        "recording,\r\notherwise the schedule based name will be used "
                        "automatically.")));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {AddBttn, EditBttn, DeleteBttn, DuplicateBttn})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(RuleGrid, 1);
    gridRow->addLayout(buttons);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(heading);
    layout->addWidget(intro);
    layout->addLayout(gridRow, 1);
    layout->addWidget(note);
    layout->addWidget(PromptCheck);
    return sheet;
}

QWidget* TVaduSettingsForm::buildWebLinkSheet()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("WebLinkSheet"));
    WebLinkEdit = new QLineEdit(sheet);
    WebLinkEdit->setObjectName(QStringLiteral("WebLinkEdit"));
    WebLinkEdit->setAccessibleName(tr("Web Link URL"));
    // Only an example shown while empty; OK stores the trimmed text.
    WebLinkEdit->setPlaceholderText(QStringLiteral("https://drive.example.com/my-class"));
    auto* label = new QLabel(tr("&Web Link URL"), sheet);
    label->setBuddy(WebLinkEdit);
    auto* text =
        wrappedLabel(tr("Program the Web Quick Link button to easily open the web location where you will "
                        "upload recordings for students to access"),
                     sheet);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(label);
    layout->addWidget(WebLinkEdit);
    layout->addWidget(text);
    layout->addStretch();
    return sheet;
}

QWidget* TVaduSettingsForm::buildKeyboardSheet()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("KeyboardSheet"));
    auto* text = wrappedLabel(
        withNewlines(
            tr("Assign keyboard shortcuts for controlling lesson capture.\r\n\r\nKeyboard shortcuts are "
               "shared with the operating system and many applications on a system.  If you try a "
               "combination that does not work, please use a different combination.")),
        sheet);
    RecordHotKeyEdit = new TShortcutEdit(sheet);
    RecordHotKeyEdit->setObjectName(QStringLiteral("RecordHotKeyEdit"));
    RecordHotKeyEdit->setAccessibleName(tr("Record / Pause"));
    StopHotKeyEdit = new TShortcutEdit(sheet);
    StopHotKeyEdit->setObjectName(QStringLiteral("StopHotKeyEdit"));
    StopHotKeyEdit->setAccessibleName(tr("Stop"));
    auto* form = new QFormLayout;
    auto* recordLabel = new QLabel(tr("&Record / Pause"), sheet);
    recordLabel->setBuddy(RecordHotKeyEdit);
    auto* stopLabel = new QLabel(tr("S&top"), sheet);
    stopLabel->setBuddy(StopHotKeyEdit);
    form->addRow(recordLabel, RecordHotKeyEdit);
    form->addRow(stopLabel, StopHotKeyEdit);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(text);
    layout->addLayout(form);
    layout->addStretch();
    return sheet;
}

QWidget* TVaduSettingsForm::buildAdvancedSheet()
{
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("AdvancedSheet"));

    UpdatesGroup = boldGroup(tr("Updates"), "UpdatesGroup", sheet);
    SoftwareUpdatesCheck = new QCheckBox(tr("Check for Software Updates on Startup"), UpdatesGroup);
    SoftwareUpdatesCheck->setObjectName(QStringLiteral("SoftwareUpdatesCheck"));
    CheckNowBttn = button(tr("Check for Update Now"), "CheckNowBttn", UpdatesGroup);
    DeviceUpdatesCheck = new QCheckBox(tr("Check for Device Updates"), UpdatesGroup);
    DeviceUpdatesCheck->setObjectName(QStringLiteral("DeviceUpdatesCheck"));
    regularWeight({SoftwareUpdatesCheck, CheckNowBttn, DeviceUpdatesCheck});
    auto* updates = new QGridLayout(UpdatesGroup);
    updates->addWidget(SoftwareUpdatesCheck, 0, 0);
    updates->addWidget(CheckNowBttn, 0, 1);
    updates->addWidget(DeviceUpdatesCheck, 1, 0);
    connect(CheckNowBttn, &QPushButton::clicked, this, &TVaduSettingsForm::CheckNowBttnClick);

    ConfigureGroup = boldGroup(tr("Configure"), "ConfigureGroup", sheet);
    DiagnosticsBttn = button(tr("Diagnostics"), "DiagnosticsBttn", ConfigureGroup);
    PasswordBttn = button(tr("Password"), "PasswordBttn", ConfigureGroup);
    regularWeight({DiagnosticsBttn, PasswordBttn});
    auto* configure = new QHBoxLayout(ConfigureGroup);
    configure->addWidget(DiagnosticsBttn);
    configure->addWidget(PasswordBttn);
    configure->addStretch();
    connect(DiagnosticsBttn, &QPushButton::clicked, this, &TVaduSettingsForm::DiagnosticsBttnClick);
    connect(PasswordBttn, &QPushButton::clicked, this, &TVaduSettingsForm::PasswordBttnClick);

    ReadOnlyPanel = new QFrame(sheet);
    ReadOnlyPanel->setObjectName(QStringLiteral("ReadOnlyPanel"));
    ReadOnlyPanel->setFrameShape(QFrame::StyledPanel);
    auto* readOnlyText = new QLabel(tr("Settings are currently read-only."), ReadOnlyPanel);
    EnableEditBttn = button(tr("Enable Edit"), "EnableEditBttn", ReadOnlyPanel);
    auto* panel = new QHBoxLayout(ReadOnlyPanel);
    panel->addWidget(readOnlyText, 1);
    panel->addWidget(EnableEditBttn);
    connect(EnableEditBttn, &QPushButton::clicked, this, &TVaduSettingsForm::EnableEditBttnClick);

    // Stored and restored, used by no other part of the program; the type choice is never shown.
    ConnectionTypeGroup = new QGroupBox(tr("Device Control Connection Type"), sheet);
    ConnectionTypeGroup->setObjectName(QStringLiteral("ConnectionTypeGroup"));
    UsbConnectionRadio =
        new QRadioButton(tr("Connect with USB Control of Audio System"), ConnectionTypeGroup);
    UsbConnectionRadio->setObjectName(QStringLiteral("UsbConnectionRadio"));
    NetworkConnectionRadio = new QRadioButton(tr("Connect with Network Control of Audio System") +
                                                  QStringLiteral("\n") + tr("(requires network card)"),
                                              ConnectionTypeGroup);
    NetworkConnectionRadio->setObjectName(QStringLiteral("NetworkConnectionRadio"));
    // The ids 0 and 1 are the values stored in `torvikConnectionType`. Any non-zero value counts
    // as network in `updateConnectionControls`.
    auto* types = new QButtonGroup(ConnectionTypeGroup);
    types->addButton(UsbConnectionRadio, 0);
    types->addButton(NetworkConnectionRadio, 1);
    auto* typeLayout = new QVBoxLayout(ConnectionTypeGroup);
    typeLayout->addWidget(UsbConnectionRadio);
    typeLayout->addWidget(NetworkConnectionRadio);
    ConnectionTypeGroup->hide();
    connect(types, &QButtonGroup::idClicked, this, &TVaduSettingsForm::ConnectionTypeClick);

    // The lambda takes the member pointers by reference so that each call assigns them. It builds
    // an editable combo, its label and a Delete button named after the combo, for example
    // "AddressComboDeleteBttn".
    auto list = [&](QComboBox*& combo, QLabel*& label, QPushButton*& del, const QString& caption,
                    const char* name, const QString& hint, int maxLength, const QString& deleteHint) {
        combo = new QComboBox(sheet);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setEditable(true);
        combo->setAccessibleName(caption);
        combo->lineEdit()->setAccessibleName(caption);
        combo->lineEdit()->setPlaceholderText(hint);
        combo->lineEdit()->setMaxLength(maxLength);
        label = new QLabel(caption, sheet);
        label->setBuddy(combo);
        del = button(tr("Delete"), (QByteArray(name) + "DeleteBttn").constData(), sheet);
        del->setToolTip(deleteHint);
        del->setAccessibleName(deleteHint);
    };
    list(AddressCombo, AddressLabel, DeleteAddressBttn, tr("IP Address:"), "AddressCombo",
         tr("Enter or select an IP address"), 15, tr("Delete IP Address from List"));
    list(PortCombo, PortLabel, DeletePortBttn, tr("Port:"), "PortCombo", tr("Enter or select a port number"),
         8, tr("Delete Port Number from List"));
    // Each Delete button acts on its own combo, with that combo's question.
    connect(DeleteAddressBttn, &QPushButton::clicked, this,
            [this] { deleteListEntry(AddressCombo, DeleteAddressBttn, tr("Delete IP Address %1?")); });
    connect(DeletePortBttn, &QPushButton::clicked, this,
            [this] { deleteListEntry(PortCombo, DeletePortBttn, tr("Delete Port Number %1?")); });
    auto* connection = new QGridLayout;
    connection->addWidget(AddressLabel, 0, 0);
    connection->addWidget(AddressCombo, 0, 1);
    connection->addWidget(DeleteAddressBttn, 0, 2);
    connection->addWidget(PortLabel, 1, 0);
    connection->addWidget(PortCombo, 1, 1);
    connection->addWidget(DeletePortBttn, 1, 2);

    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(UpdatesGroup);
    layout->addWidget(ConfigureGroup);
    layout->addWidget(ReadOnlyPanel);
    layout->addWidget(ConnectionTypeGroup);
    layout->addLayout(connection);
    layout->addStretch();
    return sheet;
}

// --- creation ---

void TVaduSettingsForm::fillFromOptions()
{
    // Type 0 checks the USB radio; any other value checks the network radio.
    const TAppOptions& o = m_options;
    (o.torvikConnectionType == 0 ? UsbConnectionRadio : NetworkConnectionRadio)->setChecked(true);
    AddressCombo->addItems(o.ipAddressList);
    // A saved index past the list's end selects nothing. For example, index 3 with two items gives
    // -1.
    AddressCombo->setCurrentIndex(o.ipAddressSelection < AddressCombo->count() ? o.ipAddressSelection : -1);
    PortCombo->addItems(o.portNumberList);
    PortCombo->setCurrentIndex(o.portNumberSelection < PortCombo->count() ? o.portNumberSelection : -1);

    SaveLocationEdit->setText(o.vaduStorage);
    showFreeSpace();
    // Values outside the three qualities are clamped. For example, 5 selects "High" (2) and -1
    // selects "Low".
    QualityCombo->setCurrentIndex(std::clamp(o.vaduQuality, 0, 2));
    fillAudioInputs();

    // A local copy; the saved rules change only when OK copies this copy back.
    m_rules = o.namingRules;
    refreshGrid(std::nullopt);

    PromptCheck->setChecked(o.vaduPromptForRecordingName);
    RecordHotKeyEdit->setShortcutText(o.recordHotKey);
    StopHotKeyEdit->setShortcutText(o.stopHotKey);
    WebLinkEdit->setText(o.webLink);
    SoftwareUpdatesCheck->setChecked(o.checkForSoftwareUpdates);
    DeviceUpdatesCheck->setChecked(o.checkForTorvikUpdates);
    // Runs after the combos are filled, because the Delete buttons' state depends on their counts.
    applyAdvancedLock();
}

void TVaduSettingsForm::fillAudioInputs()
{
    AudioInputCombo->clear();
    ETrelmResult error = Result_OK;
    // On failure the list stays empty, so no device is selected and OK refuses with NoAudioInput.
    if (!TTrelmManager::getAudioDevices(error) || error != Result_OK) {
        showErrorBox(
            tr("There was an error getting a list of the audio inputs on your computer. Please restart "
               "the Velunor Podeska application and edit the Recording Settings again."));
    } else {
        // Only controllable devices are listed. Each item's data holds the device id as a 64-bit
        // integer, which is what `findData` and `ConfigureBttnClick` read back.
        for (const auto& [id, device] : TTrelmManager::audioDeviceList()) {
            if (device.controllable)
                AudioInputCombo->addItem(device.name, QVariant::fromValue(qint64(id)));
        }
    }
    // -1 when the saved device is not in the list. `reject` goes back to this index.
    m_startAudioIndex = AudioInputCombo->findData(QVariant::fromValue(qint64(m_options.vaduAudioDeviceId)));
    AudioInputCombo->setCurrentIndex(m_startAudioIndex);
    // Called directly, so the Configure button matches the selection even when setting the index
    // emitted no change.
    AudioInputComboChange();
}

// --- "Recording" ---

void TVaduSettingsForm::showFreeSpace()
{
    const qint64 bytes = m_hooks.freeBytes(SaveLocationEdit->text().trimmed());
    FreeSpaceLabel->setText(gigabytesText(bytes) + QStringLiteral("  (") + megabytesText(bytes) +
                            QStringLiteral(")"));
}

void TVaduSettingsForm::BrowseBttnClick()
{
    // The dialog opens at the folder currently typed, trimmed.
    QFileDialog browser(this, tr("Select the Save Location"), SaveLocationEdit->text().trimmed());
    browser.setObjectName(QStringLiteral("SaveLocationBrowser"));
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    if (browser.exec() == QDialog::Accepted && !browser.selectedFiles().isEmpty()) {
        const QString folder = QDir::cleanPath(browser.selectedFiles().constFirst());
        // A relative result is refused with an error, and the field is left unchanged.
        if (!QDir::isAbsolutePath(folder)) {
            showErrorBox(tr("You must select a mapped drive - a path that begins with a drive letter."));
        } else {
            bool take = true;
            // A removable or network drive is taken only after the user says yes. Every other kind
            // is taken without a question.
            switch (m_hooks.driveKind(folder)) {
            case EDriveKind::Removable:
                take = askYesNo(withNewlines(tr(
                    "You have selected a removable drive. We recommend that you select a fixed disk for the "
                    "Recording Save Location.\rAre you sure you want to use the location you selected?")));
                break;
            case EDriveKind::Network:
                take = askYesNo(withNewlines(
                    tr("You have selected a network drive. We recommend that you select a fixed disk for the "
                       "Recording Save Location.\rAre you sure you want to use the location you selected?")));
                break;
            default:
                break;
            }
            if (take)
                SaveLocationEdit->setText(QDir::toNativeSeparators(folder));
        }
    }
    // The label is refreshed whether or not a folder was taken.
    showFreeSpace();
}

void TVaduSettingsForm::ConfigureBttnClick()
{
    const QVariant id = AudioInputCombo->currentData();
    // No selection means no item data, so there is nothing to configure.
    if (!id.isValid())
        return;
    ETrelmResult error = Result_OK;
    if (!TTrelmManager::openAudioInputControl(std::uint32_t(id.toLongLong()), error) || error != Result_OK)
        showErrorBox(tr("This audio device is no longer available, or cannot be configured."));
}

void TVaduSettingsForm::AudioInputComboChange()
{
    ConfigureBttn->setEnabled(AudioInputCombo->currentIndex() >= 0);
}

// --- "Recording Name" ---

void TVaduSettingsForm::refreshGrid(const std::optional<TNamingRule>& select)
{
    // The rules are sorted before the lookup, so the row found is the rule's row in the new order.
    // A rule that is not found (-1) leaves nothing selected.
    sortNamingRules(m_rules);
    const int row = select ? int(m_rules.indexOf(*select)) : -1;
    RuleGrid->showRules(m_rules, row);
    updateRuleButtons();
}

void TVaduSettingsForm::updateRuleButtons()
{
    const int row = RuleGrid->selectedRuleRow();
    AddBttn->setEnabled(true);
    EditBttn->setEnabled(row >= 0);
    DuplicateBttn->setEnabled(row >= 0);
    // Delete needs a selected row above 0.
    DeleteBttn->setEnabled(row > 0); // the default rule stays
}

std::optional<TNamingRule> TVaduSettingsForm::selectedRule() const
{
    const int row = RuleGrid->selectedRuleRow();
    if (row < 0 || row >= m_rules.size())
        return std::nullopt;
    // A copy, so it can reselect the same rule after the list is sorted again.
    return m_rules[row];
}

void TVaduSettingsForm::AddBttnClick()
{
    TEditNamingRuleForm editor(this);
    // The editor is given the whole rule list as well as the rule it edits.
    editor.setRules(m_rules);
    if (editor.exec() == QDialog::Accepted) {
        m_rules.append(editor.editedRule());
        refreshGrid(editor.editedRule());
    } else {
        // On cancel the grid is still rebuilt, keeping the rule that was selected selected.
        refreshGrid(selectedRule());
    }
}

void TVaduSettingsForm::EditBttnClick()
{
    const int row = RuleGrid->selectedRuleRow();
    if (row < 0 || row >= m_rules.size())
        return;
    TEditNamingRuleForm editor(this);
    editor.setRules(m_rules);
    // Passing the row tells the editor which existing rule is being changed.
    editor.setEditedRule(m_rules[row], row);
    if (editor.exec() != QDialog::Accepted)
        return;
    // Replaced in place; `refreshGrid` sorts it into its new position and selects it.
    m_rules[row] = editor.editedRule();
    refreshGrid(editor.editedRule());
}

void TVaduSettingsForm::DuplicateBttnClick()
{
    const int row = RuleGrid->selectedRuleRow();
    if (row < 0 || row >= m_rules.size())
        return;
    TEditNamingRuleForm editor(this);
    editor.setRules(m_rules);
    // Row -1 makes the editor treat the copy as a new rule; on accept it is appended, not
    // replaced.
    editor.setEditedRule(m_rules[row], -1);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_rules.append(editor.editedRule());
    refreshGrid(editor.editedRule());
}

void TVaduSettingsForm::DeleteBttnClick()
{
    const int row = RuleGrid->selectedRuleRow();
    // Row 0 is refused here too, not only by the disabled button, because the Delete key reaches
    // this method through `eventFilter`.
    if (row <= 0 || row >= m_rules.size())
        return;
    if (!askYesNo(tr("Are you sure you want to delete this entry?")))
        return;
    m_rules.removeAt(row);
    // After a deletion no row is selected.
    refreshGrid(std::nullopt);
}

bool TVaduSettingsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RuleGrid) {
        // While the grid has the focus, Enter edits the rule rather than pressing OK.
        if (event->type() == QEvent::FocusIn)
            OKBttn->setDefault(false);
        else if (event->type() == QEvent::FocusOut)
            OKBttn->setDefault(true);
        else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Combinations with Ctrl or Alt are passed on untouched, so mnemonics and other
            // shortcuts keep working.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                return TBaseForm::eventFilter(watched, event);
            QPushButton* command = key->key() == Qt::Key_Insert                                  ? AddBttn
                                   : key->key() == Qt::Key_Delete                                ? DeleteBttn
                                   : key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ? EditBttn
                                                                                                 : nullptr;
            // The key is consumed even when its button is disabled. For example, Delete on row 0
            // does nothing and goes no further.
            if (command) {
                if (command->isEnabled())
                    command->click();
                return true;
            }
        }
    }
    return TBaseForm::eventFilter(watched, event);
}

void TVaduSettingsForm::showEvent(QShowEvent* event)
{
    TBaseForm::showEvent(event);
    // Only a show started by the program, not one coming from the window system, puts the grid's
    // captions and widths back to the start layout.
    if (!event->spontaneous())
        RuleGrid->layOutHeader();
}

// --- "Advanced" ---

void TVaduSettingsForm::applyAdvancedLock()
{
    // The lock comes from the options alone, so any change to `advancedSettingsReadOnly` shows up
    // on the next call.
    const bool locked = m_options.advancedSettingsReadOnly;
    ReadOnlyPanel->setVisible(locked);
    for (QWidget* w : std::initializer_list<QWidget*>{UpdatesGroup, SoftwareUpdatesCheck, CheckNowBttn,
                                                      DeviceUpdatesCheck, ConnectionTypeGroup, ConfigureGroup,
                                                      DiagnosticsBttn, PasswordBttn, AddressCombo})
        w->setEnabled(!locked);
    // A Delete button is also disabled while its list is empty.
    DeleteAddressBttn->setEnabled(!locked && AddressCombo->count() > 0);
    DeletePortBttn->setEnabled(!locked && PortCombo->count() > 0);
    // Visibility is set afterwards and depends only on the connection type, not on the lock.
    updateConnectionControls();
}

void TVaduSettingsForm::updateConnectionControls()
{
    // The address and port rows are shown only for a non-zero (network) connection type.
    const bool shown = m_options.torvikConnectionType != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{AddressLabel, AddressCombo, DeleteAddressBttn,
                                                      PortLabel, PortCombo, DeletePortBttn})
        w->setVisible(shown);
}

void TVaduSettingsForm::ConnectionTypeClick(int type)
{
    m_options.torvikConnectionType = type; // at once, also when the dialog is cancelled
    updateConnectionControls();
}

void TVaduSettingsForm::deleteListEntry(QComboBox* list, QPushButton* button, const QString& question)
{
    const QString text = list->currentText();
    // Only text that matches an item exactly, case included, can be deleted. Text typed that is
    // not in the list does nothing.
    const int index = list->findText(text);
    if (index < 0 || !askOkCancel(question.arg(text)))
        return;
    list->removeItem(index);
    list->clearEditText();
    // The button stays enabled while any entry remains.
    button->setEnabled(list->count() > 0);
}

void TVaduSettingsForm::CheckNowBttnClick()
{
    // Without a hook, the button does nothing.
    if (m_hooks.checkSoftwareUpdateNow)
        m_hooks.checkSoftwareUpdateNow();
}

void TVaduSettingsForm::DiagnosticsBttnClick()
{
    // The options are saved at once, outside OK, when the hook reports a change.
    if (m_hooks.editDiagnostics && m_hooks.editDiagnostics(this))
        m_options.save();
}

void TVaduSettingsForm::PasswordBttnClick()
{
    // The form is told whether a password already exists.
    TSetPasswordForm2 form(PasswordLock::isPasswordSet(m_options), this);
    if (form.exec() != QDialog::Accepted)
        return;
    if (form.PasswordRequired())
        PasswordLock::setPassword(m_options, form.Getpassword()); // locks at once
    else
        PasswordLock::clearPassword(m_options);
    // Runs so the page shows the lock state that the password change has just set.
    applyAdvancedLock();
}

void TVaduSettingsForm::EnableEditBttnClick()
{
    // Without a password, Enable Edit unlocks at once, without asking.
    if (PasswordLock::isPasswordSet(m_options)) {
        switch (askForPassword(this, m_options)) {
        case EPasswordEntry::Cancelled:
            return;
        case EPasswordEntry::Wrong:
            showErrorBox(tr("The password you entered is not valid."));
            return;
        case EPasswordEntry::Right:
            break;
        }
    }
    m_options.advancedSettingsReadOnly = false; // for the rest of the run
    applyAdvancedLock();
}

// --- OK and Cancel ---

void TVaduSettingsForm::changeToPage(int page)
{
    QWidget* const pages[] = {RecordingSheet, NamingSheet, WebLinkSheet, KeyboardSheet};
    // Pages 1–3 are Recording Name, Web Link and Keyboard Control; any other value, 0 included,
    // opens Recording. For example, 2 opens Web Link and 4 opens Recording, so Advanced is never
    // opened this way.
    PageControl->setCurrentWidget(page >= 1 && page <= 3 ? pages[page] : RecordingSheet);
}

void TVaduSettingsForm::OKBttnClick()
{
    TSettingsEntries entries;
    entries.saveLocation = SaveLocationEdit->text().trimmed();
    entries.audioInputSelected = AudioInputCombo->currentIndex() >= 0;
    entries.recordHotKey = RecordHotKeyEdit->shortcutText();
    entries.stopHotKey = StopHotKeyEdit->shortcutText();
    const ESettingsProblem problem = firstSettingsProblem(entries, m_hooks.freeBytes);
    // Only a missing save location is shown at its field; every other problem gets a message box.
    // On any problem nothing is stored and the dialog stays open.
    if (problem == ESettingsProblem::SaveLocationMissing) {
        showErrorAtControl(settingsProblemText(problem), SaveLocationEdit);
        return;
    }
    if (problem != ESettingsProblem::None) {
        showErrorBox(settingsProblemText(problem));
        return;
    }

    TAppOptions& o = m_options;
    o.vaduStorage = entries.saveLocation;
    o.vaduAudioDeviceId = int(AudioInputCombo->currentData().toLongLong());
    o.vaduAudioDeviceName = AudioInputCombo->currentText();
    o.vaduQuality = QualityCombo->currentIndex();
    o.recordHotKey = entries.recordHotKey;
    o.stopHotKey = entries.stopHotKey;
    o.webLink = WebLinkEdit->text().trimmed();
    cloneNamingRules(o.namingRules, m_rules);
    o.vaduPromptForRecordingName = PromptCheck->isChecked();
    o.checkForSoftwareUpdates = SoftwareUpdatesCheck->isChecked();
    const bool deviceChecks = DeviceUpdatesCheck->isChecked();
    // The hook is called only when the setting actually changes.
    const bool deviceChecksChanged = deviceChecks != o.checkForTorvikUpdates;
    o.checkForTorvikUpdates = deviceChecks;
    if (deviceChecksChanged && m_hooks.deviceUpdateChecksChanged)
        m_hooks.deviceUpdateChecksChanged(deviceChecks);
    o.ipAddressSelection = AddressCombo->currentIndex();
    // The lists are rebuilt from the combos' current items, so deletions made in the dialog are
    // saved.
    o.ipAddressList.clear();
    for (int i = 0; i < AddressCombo->count(); ++i)
        o.ipAddressList << AddressCombo->itemText(i);
    o.portNumberSelection = PortCombo->currentIndex();
    o.portNumberList.clear();
    for (int i = 0; i < PortCombo->count(); ++i)
        o.portNumberList << PortCombo->itemText(i);
    // Saved before closing the dialog.
    o.save();
    accept();
}

void TVaduSettingsForm::reject()
{
    // The start values are put back before the question, so it judges what will remain after
    // Cancel, not the edits. If the user then declines, the dialog stays open with those values
    // restored.
    SaveLocationEdit->setText(m_options.vaduStorage);
    AudioInputCombo->setCurrentIndex(m_startAudioIndex);
    showFreeSpace();
    const QString question = cancelQuestion(m_options.vaduStorage, AudioInputCombo->currentIndex() >= 0);
    if (!question.isEmpty() && !askYesNo(withNewlines(question)))
        return;
    TBaseForm::reject();
}

void TVaduSettingsForm::closeWithoutChecks()
{
    // Calls `QDialog::done` directly, which skips this class's `reject`: no reset and no question.
    QDialog::done(QDialog::Rejected);
}
