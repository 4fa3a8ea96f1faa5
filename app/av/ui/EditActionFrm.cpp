/*
 * Modal dialog that edits one button action: a description, a kind picked from a seven-item list,
 * and a stacked page of fields for that kind. The type list drives the page stack through
 * ActionTypeComboChange, where kind i shows page i + 1 and page 0 stays blank while nothing is
 * chosen. setAction loads an existing action into the widgets, problem() checks the entries when
 * OK is pressed, and editedAction() builds a fresh action from the current page only. Setting
 * fields list only the names passed to the constructor, so a stored name missing from that list
 * loads as unselected and must be picked again before OK succeeds.
 */
#include "EditActionFrm.h"

#include "MacroList.h"
#include "UtilsGui.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <limits>

namespace {

// Must equal the number of items in ActionTypeCombo and the number of kind pages built after the
// blank one; chosenKind and ActionTypeComboChange treat any index at or above it as no kind.
constexpr int kKindCount = 7;

// Returns an empty string for an unselected combo, so an action saved without a choice stores an
// empty setting name rather than whatever text the combo last showed.
QString settingOf(const QComboBox* combo)
{
    return combo->currentIndex() >= 0 ? combo->currentText() : QString();
}

// findText returns -1 when the name is absent, which clears the selection; problem() then reports
// that combo as unset. Matching is exact and case-sensitive, so "Port" does not select "port".
void selectSetting(QComboBox* combo, const QString& name)
{
    combo->setCurrentIndex(combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Adds one empty page to the stack and hands back its form layout through the reference, replacing
// whatever the caller's pointer held; pages are numbered in the order of these calls.
QWidget* page(QStackedWidget* pages, QFormLayout*& form)
{
    auto* w = new QWidget(pages);
    form = new QFormLayout(w);
    form->setContentsMargins(0, 0, 0, 0);
    pages->addWidget(w);
    return w;
}

// Puts the field and its button on one row; the stretch factor 1 lets the field take all spare
// width while the button keeps its natural size.
QWidget* withButton(QWidget* parent, QWidget* main, QWidget* side)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(main, 1);
    layout->addWidget(side);
    return row;
}

// setRange runs before setValue so the start value is not clamped against the spin box's default
// range of 0 to 99; a start of 400 set first would become 99.
QSpinBox* numberEdit(QWidget* parent, int low, int high, int start, const QString& accessibleName)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(start);
    spin->setAccessibleName(accessibleName);
    return spin;
}

} // namespace

TEditActionForm::TEditActionForm(const QStringList& settingNames, QWidget* parent)
    : TBaseForm(parent), m_settingNames(settingNames)
{
    setObjectName(QStringLiteral("EditActionForm"));
    setWindowTitle(tr("Edit Action"));
    setModal(true);

    DescriptionEdit = new QLineEdit(this);
    DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    DescriptionEdit->setAccessibleName(tr("Description"));
    ActionTypeCombo = new QComboBox(this);
    ActionTypeCombo->setObjectName(QStringLiteral("ActionTypeCombo"));
    ActionTypeCombo->setAccessibleName(tr("Action Type"));
    // The item order is the kind numbering: setAction selects int(action.kind()) and editedAction
    // casts the index back to EActionKind, so these items must follow that enum.
    ActionTypeCombo->addItems({tr("Controller Event"), tr("Halvex Call"), tr("Halvex Alert"),
                               tr("Halvex / Quendor Trigger"), tr("Controller Serial Transmit (#COM)"),
                               tr("HTTP GET Request"), tr("Raw Network Socket")});
    // Starts with no kind; this runs before the signal is connected, so the page is set by the
    // explicit call at the end of the constructor.
    ActionTypeCombo->setCurrentIndex(-1);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // Must run after Pages exists, since page() adds to it; the field widgets are created with
    // this dialog as parent and move onto their page when added to its form.
    buildPages();

    auto* top = new QFormLayout;
    auto* descriptionLabel = new QLabel(tr("&Description"), this);
    descriptionLabel->setBuddy(DescriptionEdit);
    auto* typeLabel = new QLabel(tr("Action &Type"), this);
    typeLabel->setBuddy(ActionTypeCombo);
    top->addRow(descriptionLabel, DescriptionEdit);
    top->addRow(typeLabel, ActionTypeCombo);
    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Pages);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumWidth(440);

    connect(ActionTypeCombo, &QComboBox::currentIndexChanged, this, &TEditActionForm::ActionTypeComboChange);
    connect(OKBttn, &QPushButton::clicked, this, &TEditActionForm::OKBttnClick);
    // Shows the blank page 0 until a kind is chosen or setAction selects one.
    ActionTypeComboChange(-1);
}

// Each setting combo starts unselected even when names exist, so the user must choose one
// explicitly; problem() rejects an unselected combo for required fields.
QComboBox* TEditActionForm::settingCombo(const QString& accessibleName)
{
    auto* combo = new QComboBox(this);
    combo->addItems(m_settingNames);
    combo->setCurrentIndex(-1);
    combo->setAccessibleName(accessibleName);
    return combo;
}

// Each menu entry inserts the name's delimited form at the line edit's cursor, replacing any
// selected text; the edit is passed as the context object, so the entry's connection ends with the
// edit. With no names, a single disabled entry tells the user there is nothing to insert.
QPushButton* TEditActionForm::insertButton(QLineEdit* edit, const QString& accessibleName)
{
    auto* button = new QPushButton(tr("Insert"), this);
    button->setAccessibleName(accessibleName);
    auto* menu = new QMenu(button);
    for (const QString& name : m_settingNames)
        menu->addAction(name, edit, [edit, name] { edit->insert(VNMacroList::delimited(name)); });
    if (m_settingNames.isEmpty())
        menu->addAction(tr("(no Global Settings)"))->setEnabled(false);
    button->setMenu(menu);
    return button;
}

void TEditActionForm::buildPages()
{
    // The wait spin boxes accept any non-negative int up to INT_MAX milliseconds.
    const int maxWait = std::numeric_limits<int>::max();
    QFormLayout* f = nullptr;

    // Page 0, shown while no kind is chosen; its layout is left empty.
    page(Pages, f); // no kind chosen yet

    page(Pages, f);
    // Event numbers are limited to 1 through 255 and start at 1.
    EventNumberEdit = numberEdit(this, 1, 255, 1, tr("Event Number"));
    EventAddressCombo = settingCombo(tr("Device Address"));
    f->addRow(tr("Event Number"), EventNumberEdit);
    f->addRow(tr("Device Address"), EventAddressCombo);

    page(Pages, f);
    CallServerCombo = settingCombo(tr("Server Address"));
    CallCallerCombo = settingCombo(tr("Caller Address"));
    f->addRow(tr("Server Address"), CallServerCombo);
    f->addRow(tr("Caller Address"), CallCallerCombo);

    page(Pages, f);
    AlertServerCombo = settingCombo(tr("Server Address"));
    AlertCallerCombo = settingCombo(tr("Caller Address"));
    AlertTextEdit = new QLineEdit(this);
    AlertTextEdit->setAccessibleName(tr("Text"));
    f->addRow(tr("Server Address"), AlertServerCombo);
    f->addRow(tr("Caller Address"), AlertCallerCombo);
    f->addRow(tr("Text"), AlertTextEdit);

    page(Pages, f);
    TriggerServerCombo = settingCombo(tr("Server Address"));
    TriggerNameEdit = new QLineEdit(this);
    TriggerNameEdit->setAccessibleName(tr("Trigger Name"));
    TriggerTypeCombo = new QComboBox(this);
    TriggerTypeCombo->addItems({tr("Halvex"), tr("Quendor")});
    TriggerTypeCombo->setAccessibleName(tr("Server Type"));
    f->addRow(tr("Server Address"), TriggerServerCombo);
    f->addRow(tr("Trigger Name"), TriggerNameEdit);
    f->addRow(tr("Server Type"), TriggerTypeCombo);

    page(Pages, f);
    SerialAddressCombo = settingCombo(tr("CM Address"));
    SerialTextEdit = new QLineEdit(this);
    SerialTextEdit->setAccessibleName(tr("Serial Text"));
    SerialInsertBttn = insertButton(SerialTextEdit, tr("Insert into Serial Text"));
    SerialPortCombo = settingCombo(tr("CM Port"));
    // New serial actions start with a 400 millisecond wait.
    SerialWaitEdit = numberEdit(this, 0, maxWait, 400, tr("Wait Time in milliseconds"));
    SerialWaitEdit->setSuffix(tr(" milliseconds"));
    f->addRow(tr("CM Address"), SerialAddressCombo);
    f->addRow(tr("Serial Text"), withButton(this, SerialTextEdit, SerialInsertBttn));
    f->addRow(tr("CM Port"), SerialPortCombo);
    f->addRow(tr("Wait Time"), SerialWaitEdit);

    page(Pages, f);
    URLEdit = new QLineEdit(this);
    URLEdit->setAccessibleName(tr("URL"));
    URLInsertBttn = insertButton(URLEdit, tr("Insert into URL"));
    f->addRow(tr("URL"), withButton(this, URLEdit, URLInsertBttn));

    page(Pages, f);
    SocketTextEdit = new QLineEdit(this);
    SocketTextEdit->setAccessibleName(tr("Action"));
    SocketInsertBttn = insertButton(SocketTextEdit, tr("Insert into Action"));
    SocketAddressCombo = settingCombo(tr("Address"));
    SocketPortCombo = settingCombo(tr("Port"));
    SocketWaitEdit = numberEdit(this, 0, maxWait, 200, tr("Wait Time in milliseconds"));
    SocketWaitEdit->setSuffix(tr(" milliseconds"));
    f->addRow(tr("Action"), withButton(this, SocketTextEdit, SocketInsertBttn));
    f->addRow(tr("Address"), SocketAddressCombo);
    f->addRow(tr("Port"), SocketPortCombo);
    f->addRow(tr("Wait Time"), SocketWaitEdit);
}

// Returns -1 both for nothing selected and for any index outside the kind range, so editedAction
// and problem never cast an out-of-range value to EActionKind.
int TEditActionForm::chosenKind() const
{
    const int i = ActionTypeCombo->currentIndex();
    return i >= 0 && i < kKindCount ? i : -1;
}

void TEditActionForm::ActionTypeComboChange(int index)
{
    // Shifts by one past the blank page: index 0 (Controller Event) shows page 1, index 6 (Raw
    // Network Socket) shows page 7, and -1 shows page 0.
    Pages->setCurrentIndex(index >= 0 && index < kKindCount ? index + 1 : 0);
}

// Selecting the type fires currentIndexChanged, which switches to the matching page before its
// fields are loaded. Only the chosen kind's page is filled; the other pages keep their defaults.
// Each case downcasts by kind, relying on the kind value matching the action's concrete class.
void TEditActionForm::setAction(const VNBaseAction& action)
{
    DescriptionEdit->setText(action.name.trimmed());
    ActionTypeCombo->setCurrentIndex(int(action.kind()));
    switch (action.kind()) {
    case EActionKind::ButtonEvent: {
        const auto& a = static_cast<const VNButtonEventAction&>(action);
        // The stored number is text and decimalOr is given 1 as the fallback; setValue then clamps
        // into 1 to 255, so a result of 300 would show as 255.
        EventNumberEdit->setValue(decimalOr(a.eventNumber, 1));
        selectSetting(EventAddressCombo, a.eventAddressMacro);
        break;
    }
    case EActionKind::HalvexCall: {
        const auto& a = static_cast<const VNHalvexCallAction&>(action);
        selectSetting(CallServerCombo, a.callServerMacro);
        selectSetting(CallCallerCombo, a.callCallerMacro);
        break;
    }
    case EActionKind::HalvexAlert: {
        const auto& a = static_cast<const VNHalvexAlertAction&>(action);
        selectSetting(AlertServerCombo, a.serverMacro);
        selectSetting(AlertCallerCombo, a.callerMacro);
        AlertTextEdit->setText(a.text);
        break;
    }
    case EActionKind::Trigger: {
        const auto& a = static_cast<const VNTriggerAction&>(action);
        selectSetting(TriggerServerCombo, a.triggerAddressMacro);
        TriggerNameEdit->setText(a.triggerName);
        // Any nonzero server type loads as the second entry, so a stored 5 shows as Quendor and is
        // saved back as 1.
        TriggerTypeCombo->setCurrentIndex(a.triggerServerType == 0 ? 0 : 1);
        break;
    }
    case EActionKind::SerialTransmit: {
        const auto& a = static_cast<const VNSerialTransmitAction&>(action);
        selectSetting(SerialAddressCombo, a.addressMacro);
        SerialTextEdit->setText(a.text);
        selectSetting(SerialPortCombo, a.portMacro);
        SerialWaitEdit->setValue(decimalOr(a.waitTime, 400));
        break;
    }
    case EActionKind::Http:
        URLEdit->setText(static_cast<const VNHTTPAction&>(action).actionURL);
        break;
    case EActionKind::Socket: {
        const auto& a = static_cast<const VNSocketAction&>(action);
        SocketTextEdit->setText(a.socketText);
        selectSetting(SocketAddressCombo, a.socketAddressMacro);
        selectSetting(SocketPortCombo, a.socketPortMacro);
        SocketWaitEdit->setValue(decimalOr(a.socketWaitTime, 400));
        break;
    }
    }
}

// Creates a new action of the chosen kind with newAction and copies in the fields of that kind's
// page only; no existing action is touched, so the caller decides whether to replace one. Numbers
// are stored back as decimal text, so a wait of 400 becomes "400". The description is copied as
// typed, while the other text fields are trimmed.
std::unique_ptr<VNBaseAction> TEditActionForm::editedAction() const
{
    const int kind = chosenKind();
    // problem() does not reject a missing kind, so OK can accept with no kind and the caller then
    // receives nullptr here.
    if (kind < 0)
        return nullptr;
    std::unique_ptr<VNBaseAction> action = newAction(EActionKind(kind));
    action->name = DescriptionEdit->text();
    switch (EActionKind(kind)) {
    case EActionKind::ButtonEvent: {
        auto& a = static_cast<VNButtonEventAction&>(*action);
        a.eventNumber = QString::number(EventNumberEdit->value());
        a.eventAddressMacro = settingOf(EventAddressCombo);
        break;
    }
    case EActionKind::HalvexCall: {
        auto& a = static_cast<VNHalvexCallAction&>(*action);
        a.callServerMacro = settingOf(CallServerCombo);
        a.callCallerMacro = settingOf(CallCallerCombo);
        break;
    }
    case EActionKind::HalvexAlert: {
        auto& a = static_cast<VNHalvexAlertAction&>(*action);
        a.serverMacro = settingOf(AlertServerCombo);
        a.callerMacro = settingOf(AlertCallerCombo);
        a.text = AlertTextEdit->text().trimmed();
        break;
    }
    case EActionKind::Trigger: {
        auto& a = static_cast<VNTriggerAction&>(*action);
        a.triggerAddressMacro = settingOf(TriggerServerCombo);
        a.triggerName = TriggerNameEdit->text().trimmed();
        // The index is stored directly: 0 for Halvex, 1 for Quendor.
        a.triggerServerType = TriggerTypeCombo->currentIndex();
        break;
    }
    case EActionKind::SerialTransmit: {
        auto& a = static_cast<VNSerialTransmitAction&>(*action);
        a.addressMacro = settingOf(SerialAddressCombo);
        a.text = SerialTextEdit->text().trimmed();
        a.portMacro = settingOf(SerialPortCombo);
        a.waitTime = QString::number(SerialWaitEdit->value());
        break;
    }
    case EActionKind::Http:
        static_cast<VNHTTPAction&>(*action).actionURL = URLEdit->text().trimmed();
        break;
    case EActionKind::Socket: {
        auto& a = static_cast<VNSocketAction&>(*action);
        a.socketText = SocketTextEdit->text().trimmed();
        a.socketAddressMacro = settingOf(SocketAddressCombo);
        a.socketPortMacro = settingOf(SocketPortCombo);
        a.socketWaitTime = QString::number(SocketWaitEdit->value());
        break;
    }
    }
    return action;
}

// Checks the description first, then the chosen kind's required fields in a fixed order, and
// returns at the first failure with its message, pointing *control at the widget to focus. On
// success it returns an empty string and leaves *control untouched, so control must be a valid
// pointer and the caller should initialise what it points to.
QString TEditActionForm::problem(QWidget** control) const
{
    auto fail = [control](QWidget* at, const QString& message) {
        *control = at;
        return message;
    };
    const QString serverMessage = tr("Please select the Global Setting that contains the server address.");
    const QString callerMessage =
        tr("Please select the Global Setting that contains the calling device address.");
    const QString deviceMessage =
        tr("Please select the Global Setting that contains the device address the event is sent to.");
    const QString portMessage =
        tr("Please select the Global Setting that contains the port number for the device.");
    // An unselected combo counts as unset; a line edit holding only spaces counts as blank.
    auto unset = [](const QComboBox* c) { return c->currentIndex() < 0; };
    auto blank = [](const QLineEdit* e) { return e->text().trimmed().isEmpty(); };

    if (blank(DescriptionEdit))
        return fail(DescriptionEdit, tr("Please enter a description for the action."));
    switch (chosenKind()) {
    case int(EActionKind::ButtonEvent):
        if (unset(EventAddressCombo))
            return fail(EventAddressCombo, deviceMessage);
        break;
    case int(EActionKind::HalvexCall):
        if (unset(CallServerCombo))
            return fail(CallServerCombo, serverMessage);
        if (unset(CallCallerCombo))
            return fail(CallCallerCombo, callerMessage);
        break;
    case int(EActionKind::HalvexAlert):
        if (unset(AlertServerCombo))
            return fail(AlertServerCombo, serverMessage);
        if (unset(AlertCallerCombo))
            return fail(AlertCallerCombo, callerMessage);
        break;
    case int(EActionKind::Trigger):
        if (unset(TriggerServerCombo))
            return fail(TriggerServerCombo, serverMessage);
        if (blank(TriggerNameEdit))
            return fail(TriggerNameEdit, tr("Please enter the trigger name."));
        break;
    case int(EActionKind::SerialTransmit):
        // Serial text is checked before the address even though the address row sits above it on
        // the page.
        if (blank(SerialTextEdit))
            return fail(SerialTextEdit, tr("Please enter the serial data to be transmitted."));
        if (unset(SerialAddressCombo))
            return fail(SerialAddressCombo, deviceMessage);
        if (unset(SerialPortCombo))
            return fail(SerialPortCombo, portMessage);
        break;
    case int(EActionKind::Http):
        if (blank(URLEdit))
            return fail(URLEdit, tr("Please enter the URL for the HTTP request."));
        break;
    case int(EActionKind::Socket):
        if (blank(SocketTextEdit))
            return fail(SocketTextEdit, tr("Please enter the text to send."));
        if (unset(SocketAddressCombo))
            return fail(SocketAddressCombo, deviceMessage);
        if (unset(SocketPortCombo))
            return fail(SocketPortCombo, portMessage);
        break;
    // No kind chosen: only the description is required.
    default:
        break;
    }
    return QString();
}

void TEditActionForm::OKBttnClick()
{
    QWidget* control = nullptr;
    const QString message = problem(&control);
    // accept() runs only when nothing is wrong; otherwise the dialog stays open and the message is
    // shown at the failing control.
    if (message.isEmpty()) {
        accept();
        return;
    }
    showErrorAtControl(message, control);
}
