// The "Edit Action" and "Edit Shortcut" dialogs: their checks in order, and how an action goes in
// and comes out.
#include "EditActionFrm.h"
#include "EditMacroFrm.h"
#include "MacroList.h"
#include "ModalDriver.h"
#include "TestUtils.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The combo indexes used below follow this order: 0 is "Hall Server", 1 is "Port" and 2 is "Room".
const QStringList kSettings = {QStringLiteral("Hall Server"), QStringLiteral("Port"), QStringLiteral("Room")};

const char* const kServer = "Please select the Global Setting that contains the server address.";
const char* const kCaller = "Please select the Global Setting that contains the calling device address.";
const char* const kDevice =
    "Please select the Global Setting that contains the device address the event is sent to.";
const char* const kPort = "Please select the Global Setting that contains the port number for the device.";

using Fix = std::function<void(TEditActionForm&)>;
// Clicking OK should show message. fix then changes the form so that the next click gets past that
// check.
struct Step
{
    const char* message; // shown by OK before the fix
    Fix fix;
};

// The combo is reached through a pointer to member, so a single case table can name any combo of
// the form.
Fix pick(QComboBox* TEditActionForm::*combo, int index)
{
    return [combo, index](TEditActionForm& f) { (f.*combo)->setCurrentIndex(index); };
}
// text is kept as a raw pointer inside the fix, so only string literals, which outlive the fix,
// are passed.
Fix type(QLineEdit* TEditActionForm::*edit, const char* text)
{
    return [edit, text](TEditActionForm& f) { (f.*edit)->setText(QString::fromUtf8(text)); };
}

// OK shows each message in turn until the entries are complete.
TEST(EditActionForm, ChecksInOrderForEveryKind)
{
    using F = TEditActionForm;
    struct Case
    {
        EActionKind kind;
        std::vector<Step> steps;
    };
    // Lists each kind's own checks in the order OK runs them. Trigger's first name "   " brings
    // the same message again, which shows the name is trimmed before the check. Serial and socket
    // texts are accepted with spaces around them.
    const Case cases[] = {
        {EActionKind::ButtonEvent, {{kDevice, pick(&F::EventAddressCombo, 0)}}},
        {EActionKind::HalvexCall,
         {{kServer, pick(&F::CallServerCombo, 0)}, {kCaller, pick(&F::CallCallerCombo, 2)}}},
        {EActionKind::HalvexAlert,
         {{kServer, pick(&F::AlertServerCombo, 0)}, {kCaller, pick(&F::AlertCallerCombo, 2)}}},
        {EActionKind::Trigger,
         {{kServer, pick(&F::TriggerServerCombo, 0)},
          {"Please enter the trigger name.", type(&F::TriggerNameEdit, "   ")},
          {"Please enter the trigger name.", type(&F::TriggerNameEdit, " Fire ")}}},
        {EActionKind::SerialTransmit,
         {{"Please enter the serial data to be transmitted.", type(&F::SerialTextEdit, " PWR1 ")},
          {kDevice, pick(&F::SerialAddressCombo, 2)},
          {kPort, pick(&F::SerialPortCombo, 1)}}},
        {EActionKind::Http,
         {{"Please enter the URL for the HTTP request.", type(&F::URLEdit, " http://x/ ")}}},
        {EActionKind::Socket,
         {{"Please enter the text to send.", type(&F::SocketTextEdit, "ON$0D")},
          {kDevice, pick(&F::SocketAddressCombo, 2)},
          {kPort, pick(&F::SocketPortCombo, 1)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // The driver answers each message box that OK opens with its default button and records
        // the box's text.
        ModalDriver driver;
        TEditActionForm form(kSettings);
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit Action"));
        // The type combo's index equals the EActionKind value, and the page shown is one further
        // on, at kind + 1.
        form.ActionTypeCombo->setCurrentIndex(int(c.kind));
        EXPECT_EQ(form.Pages->currentIndex(), int(c.kind) + 1);
        // Every kind first checks the description. Blank spaces are refused just like an empty
        // one, and a description with leading spaces passes.
        std::vector<Step> steps = {
            {"Please enter a description for the action.", type(&F::DescriptionEdit, "   ")},
            {"Please enter a description for the action.", type(&F::DescriptionEdit, "  Projector on")}};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        QStringList expected;
        for (const Step& s : steps) {
            // Each click must add exactly one message, in order, and leave the dialog not accepted
            // before the fix is applied.
            form.OKBttn->click();
            expected << QString::fromUtf8(s.message);
            ASSERT_TRUE(waitUntil([&] { return driver.messages.size() == expected.size(); }));
            ASSERT_NE(form.result(), QDialog::Accepted);
            s.fix(form);
        }
        // After the last fix, OK accepts without any further message.
        form.OKBttn->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(driver.messages, expected);
        const auto action = form.editedAction();
        ASSERT_TRUE(action);
        EXPECT_EQ(action->kind(), c.kind);
        EXPECT_EQ(action->name, QStringLiteral("  Projector on")); // stored as typed
    }
}

TEST(EditActionForm, BuildsTheFieldsTrimmedAndReadsThemBack)
{
    TEditActionForm form(kSettings);
    // editedAction gives nullptr until a kind is chosen.
    EXPECT_EQ(form.editedAction(), nullptr); // no kind chosen
    EXPECT_EQ(form.EventNumberEdit->value(), 1);
    EXPECT_EQ(form.SerialWaitEdit->value(), 400);
    EXPECT_EQ(form.SocketWaitEdit->value(), 200);
    EXPECT_EQ(form.TriggerTypeCombo->currentText(), QStringLiteral("Halvex"));
    EXPECT_EQ(form.EventNumberEdit->maximum(), 255);
    // The serial wait's maximum is 2147483647, the largest value an int can hold.
    EXPECT_EQ(form.SerialWaitEdit->maximum(), 2147483647);

    form.ActionTypeCombo->setCurrentIndex(int(EActionKind::Socket));
    form.DescriptionEdit->setText(QStringLiteral("Blinds"));
    form.SocketTextEdit->setText(QStringLiteral("  UP "));
    // Position 4 lies just after "  UP", which is where the reference is inserted.
    form.SocketTextEdit->setCursorPosition(4);
    // "Insert" puts a reference at the caret.
    const QList<QAction*> names = form.SocketInsertBttn->menu()->actions();
    ASSERT_EQ(names.size(), 3);
    names[2]->trigger();
    EXPECT_EQ(form.SocketTextEdit->text(), QStringLiteral("  UP[[Room]] "));
    form.SocketAddressCombo->setCurrentIndex(0);
    form.SocketPortCombo->setCurrentIndex(1);
    form.SocketWaitEdit->setValue(1500);
    auto built = form.editedAction();
    const auto& socket = static_cast<const VNSocketAction&>(*built);
    // The socket text comes out trimmed and the wait is stored as text. The combos give setting
    // names, not indexes.
    EXPECT_EQ(socket.socketText, QStringLiteral("UP[[Room]]"));
    EXPECT_EQ(socket.socketAddressMacro, QStringLiteral("Hall Server"));
    EXPECT_EQ(socket.socketPortMacro, QStringLiteral("Port"));
    EXPECT_EQ(socket.socketWaitTime, QStringLiteral("1500"));

    // Filling: the description trimmed, missing settings and bad numbers fall back.
    VNSerialTransmitAction serial;
    serial.name = QStringLiteral("  Power ");
    serial.text = QStringLiteral("PWR");
    serial.addressMacro = QStringLiteral("room"); // case differs: no such setting
    serial.portMacro = QStringLiteral("Port");
    serial.waitTime = QStringLiteral("soon");
    TEditActionForm filled(kSettings);
    // setAction trims the description. A setting name it cannot find leaves the combo at -1, and a
    // non-numeric wait falls back to 400.
    filled.setAction(serial);
    EXPECT_EQ(filled.DescriptionEdit->text(), QStringLiteral("Power"));
    EXPECT_EQ(filled.Pages->currentIndex(), int(EActionKind::SerialTransmit) + 1);
    EXPECT_EQ(filled.SerialAddressCombo->currentIndex(), -1);
    EXPECT_EQ(filled.SerialPortCombo->currentText(), QStringLiteral("Port"));
    EXPECT_EQ(filled.SerialWaitEdit->value(), 400);
    const auto rebuilt = filled.editedAction();
    const auto& s2 = static_cast<const VNSerialTransmitAction&>(*rebuilt);
    // An unselected combo yields an empty setting name, and the default wait comes back as "400".
    EXPECT_TRUE(s2.addressMacro.isEmpty());
    EXPECT_EQ(s2.waitTime, QStringLiteral("400"));

    VNButtonEventAction event;
    // An event number that is not a number falls back to 1.
    event.eventNumber = QStringLiteral("x");
    VNTriggerAction trigger;
    // triggerServerType 1 selects the second trigger type and survives the rebuild by
    // editedAction.
    trigger.triggerServerType = 1;
    trigger.triggerAddressMacro = QStringLiteral("Hall Server");
    TEditActionForm f2(kSettings);
    f2.setAction(event);
    EXPECT_EQ(f2.EventNumberEdit->value(), 1);
    f2.setAction(trigger);
    EXPECT_EQ(f2.TriggerTypeCombo->currentIndex(), 1);
    EXPECT_EQ(f2.TriggerServerCombo->currentText(), QStringLiteral("Hall Server"));
    EXPECT_EQ(static_cast<const VNTriggerAction&>(*f2.editedAction()).triggerServerType, 1);
}

TEST(EditMacroForm, RefusesBlankTakenAndUnstorableNames)
{
    VNMacroList settings;
    settings.add(QStringLiteral("Room"), QStringLiteral("12"));
    settings.add(QStringLiteral("Port"), QStringLiteral("7262"));
    struct Case
    {
        const char* name;
        const char* message; // nullptr: accepted
    };
    // The refusal text is compared with nameProblem's own message, not with a literal.
    const QString unstorable = VNMacroList::nameProblem(QStringLiteral("a=b"));
    ASSERT_FALSE(unstorable.isEmpty());
    // " Port " is trimmed and then clashes with "Port". " Room " is the name being edited, so it
    // is allowed.
    const Case cases[] = {
        {"   ", "The Global Setting name cannot be blank."},
        {" Port ",
         "There is already a Global Setting with this name. Every Global Setting must have a unique name."},
        {"a=b", nullptr /* checked below */},
        {" Room ", nullptr}, // its own name is always fine
        {"room", nullptr},   // names are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalDriver driver;
        // Each case edits the existing "Room" entry, whose value is "12".
        TEditMacroForm form(settings, QStringLiteral("Room"), QStringLiteral("12"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Edit Shortcut"));
        EXPECT_EQ(form.NameEdit->maxLength(), 255);
        form.show();
        form.NameEdit->setText(QString::fromUtf8(c.name));
        // The value " 14 " is trimmed, so macroValue returns "14".
        form.ValueEdit->setText(QStringLiteral(" 14 "));
        form.OKBttn->click();
        // A case counts as refused when it expects a message, or when its name is "a=b".
        const bool refused = c.message || QByteArray(c.name) == "a=b";
        if (refused) {
            ASSERT_TRUE(waitUntil([&] { return !driver.messages.isEmpty(); }));
            EXPECT_EQ(driver.messages.value(0), c.message ? QString::fromUtf8(c.message) : unstorable);
            EXPECT_NE(form.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(form.result(), QDialog::Accepted);
            EXPECT_EQ(form.macroName(), QString::fromUtf8(c.name).trimmed());
            EXPECT_EQ(form.macroValue(), QStringLiteral("14"));
        }
    }

    // A value pasted with a line break or a tab in it is refused at its own edit.
    ModalDriver driver;
    // The value contains CRLF followed by an INI section header.
    TEditMacroForm form(settings, QStringLiteral("Room"), QStringLiteral("12"));
    form.show();
    form.ValueEdit->setText(QStringLiteral("10.0.0.5\r\n[General]"));
    form.OKBttn->click();
    ASSERT_TRUE(waitUntil([&] { return !driver.messages.isEmpty(); }));
    // The expected text is valueProblem's message for a lone tab. The form shows that same wording
    // for this CRLF value.
    EXPECT_EQ(driver.messages.value(0), VNMacroList::valueProblem(QStringLiteral("\t")));
    EXPECT_NE(form.result(), QDialog::Accepted);
}

} // namespace
