// The Control Editor: changes reach the selected button at once, actions are added, replaced and
// deleted, the Shortcuts list edits the global settings (a rename follows into the actions), and
// the password menu.
#include "ButtonIcons.h"
#include "EditActionFrm.h"
#include "EditControlFrm.h"
#include "EditMacroFrm.h"
#include "ModalDriver.h"
#include "MoveableBttn.h"
#include "PanelFixture.h"
#include "SetPasswordFrm.h"
#include "ShortcutsList.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace {

class EditorTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // Eight default buttons are built and only button 1 gets a title and two actions: a button
        // event action whose address is the Room setting, and an HTTP action whose URL names Room
        // in double brackets. The tests below rely on these two actions sitting at indexes 0 and
        // 1.
        QList<ButtonSpec> buttons(8);
        buttons[1].title = QStringLiteral("Screen");
        buttons[1].actionsXml =
            QStringLiteral("<buttoneventaction><actionname>Down</actionname><eventnumber>3</eventnumber>"
                           "<eventaddress>Room</eventaddress></buttoneventaction>") +
            httpActionXml(QStringLiteral("Log"), QStringLiteral("http://[[Room]]/log"));
        // The layout also carries exactly two global settings, Room and Port, which the Shortcuts
        // test counts on as its starting list.
        ASSERT_TRUE(
            writeUserLayout(buttons, QStringLiteral("<macro><name>Room</name><value>10.0.0.9</value></macro>"
                                                    "<macro><name>Port</name><value>7262</value></macro>")));
        panel = openPanel();
        // Entering edit mode is what creates the shared editor; if it were not created,
        // sharedInstance returns null and the assertion stops the test before any test body runs.
        panel->EditBttnClick();
        editor = TEditControlForm::sharedInstance();
        ASSERT_NE(editor, nullptr);
    }

    // Both pointers are filled in by SetUp and used by every test in this fixture.
    TControlPanelForm* panel = nullptr;
    TEditControlForm* editor = nullptr;
};

// Each edit on button 1 is checked at once against the panel's layout in memory and the drawn
// control, before any save, and only at the end against the file.
TEST_F(EditorTest, ChangesApplyAtOnce)
{
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Control Editor"));
    panel->selectButton(1);
    EXPECT_EQ(editor->TitleEdit->text(), QStringLiteral("Screen"));
    // The two actions come from the fixture's XML for button 1.
    EXPECT_EQ(editor->ActionList->count(), 2);
    EXPECT_EQ(editor->TitleEdit->maxLength(), 25);
    EXPECT_FALSE(editor->RepeatCheck->isVisible());

    // Selecting all first makes the typed text replace "Screen" instead of being appended to it.
    editor->TitleEdit->selectAll();
    QTest::keyClicks(editor->TitleEdit, QStringLiteral("Projector"));
    EXPECT_EQ(panel->layout().buttons[1].title, QStringLiteral("Projector"));
    EXPECT_EQ(panel->control(1)->text(), QStringLiteral("Projector"));
    // In edit mode an unchecked button stays shown but is drawn disabled; it only disappears once
    // edit mode ends, which is checked after Save below.
    editor->VisibleCheck->click();
    EXPECT_FALSE(panel->layout().buttons[1].visible);
    EXPECT_TRUE(panel->control(1)->drawnDisabled());
    EXPECT_TRUE(panel->control(1)->isVisible());
    // The combo row and the stored index are expected to differ by one: row 3 is stored as
    // imageIndex 2.
    editor->IconCombo->setCurrentIndex(3);
    EXPECT_EQ(panel->layout().buttons[1].imageIndex, 2);
    EXPECT_FALSE(panel->control(1)->icon().isNull());
    editor->AskCheck->click();
    EXPECT_TRUE(panel->layout().buttons[1].askBeforeRunning);

    // Showing another button changes nothing on the first.
    panel->selectButton(2);
    // Button 2 has no title in the fixture, so it shows the default a ButtonSpec writes, "B", and
    // the editor's fields show that button's values instead of button 1's.
    EXPECT_EQ(editor->TitleEdit->text(), QStringLiteral("B"));
    EXPECT_EQ(panel->layout().buttons[1].title, QStringLiteral("Projector"));
    EXPECT_TRUE(editor->VisibleCheck->isChecked());
    EXPECT_EQ(editor->IconCombo->currentIndex(), 0);

    // With no button selected (-1), every per-button control must be disabled; the streamed object
    // name says which widget failed.
    TEditControlForm::setSelectedButton(-1);
    for (QWidget* w :
         {static_cast<QWidget*>(editor->TitleEdit), static_cast<QWidget*>(editor->VisibleCheck),
          static_cast<QWidget*>(editor->IconCombo), static_cast<QWidget*>(editor->AddActionBttn),
          static_cast<QWidget*>(editor->DeleteActionBttn), static_cast<QWidget*>(editor->TestBttn)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // The editor's Save leaves edit mode; the file has the changes.
    editor->SaveBttn->click();
    // Leaving edit mode is what finally hides button 1, whose visible flag was cleared above.
    EXPECT_FALSE(panel->editMode());
    EXPECT_FALSE(panel->control(1)->isVisible());
    // Reading the file into a fresh layout with its own settings list proves that the edits
    // reached the disk, not only memory.
    TControlLayout reread;
    VNMacroList settings;
    ASSERT_TRUE(reread.load(TControlLayout::userLayoutPath(), ESettingsImport::AddMissing, settings));
    EXPECT_EQ(reread.buttons[1].title, QStringLiteral("Projector"));
    EXPECT_EQ(reread.buttons[1].imageIndex, 2);
    EXPECT_TRUE(reread.buttons[1].askBeforeRunning);
}

TEST_F(EditorTest, AddReplaceAndDeleteActions)
{
    panel->selectButton(1);
    // A handler is queued with then() before each step that opens a dialog; the handler receives
    // that dialog as a widget and drives it.
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TEditActionForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->DescriptionEdit->text().isEmpty());
        form->DescriptionEdit->setText(QStringLiteral("Bell"));
        // The type is chosen by casting the EActionKind value, so the combo's row order is
        // expected to match the enum's order.
        form->ActionTypeCombo->setCurrentIndex(int(EActionKind::Http));
        form->URLEdit->setText(QStringLiteral("http://x/"));
        form->OKBttn->click();
    });
    editor->AddActionBttn->click();
    // The new action is appended after the two fixture actions, at index 2, and becomes the
    // current row.
    ASSERT_EQ(editor->ActionList->count(), 3);
    EXPECT_EQ(editor->ActionList->currentRow(), 2);
    EXPECT_EQ(panel->layout().buttons[1].actions[2]->name, QStringLiteral("Bell"));

    // Editing the first: the dialog shows it, the new action takes its place.
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TEditActionForm*>(w);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->DescriptionEdit->text(), QStringLiteral("Down"));
        EXPECT_EQ(form->EventNumberEdit->value(), 3);
        EXPECT_EQ(form->EventAddressCombo->currentText(), QStringLiteral("Room"));
        form->EventNumberEdit->setValue(4);
        form->OKBttn->click();
    });
    // Row 0 must be current before editSelectedAction, because that method edits whichever row is
    // selected; the edited action replaces the old one in place, so the count stays 3.
    editor->ActionList->setCurrentRow(0);
    editor->editSelectedAction();
    const auto& event = static_cast<const VNButtonEventAction&>(*panel->layout().buttons[1].actions[0]);
    // The spin box holds an int, but the action stores the event number as the string "4".
    EXPECT_EQ(event.eventNumber, QStringLiteral("4"));
    EXPECT_EQ(panel->layout().buttons[1].actions.size(), 3u);

    // Cancel leaves the list alone.
    driver.then([](QWidget* w) { qobject_cast<TEditActionForm*>(w)->CancelBttn->click(); });
    editor->AddActionBttn->click();
    EXPECT_EQ(panel->layout().buttons[1].actions.size(), 3u);

    // Deleting row 1, the HTTP "Log" action, moves Bell from index 2 to index 1.
    editor->ActionList->setCurrentRow(1);
    ASSERT_TRUE(editor->DeleteActionBttn->isEnabled());
    editor->DeleteActionBttn->click();
    ASSERT_EQ(panel->layout().buttons[1].actions.size(), 2u);
    EXPECT_EQ(panel->layout().buttons[1].actions[1]->name, QStringLiteral("Bell"));
    // No message box appeared during any of these steps.
    EXPECT_TRUE(driver.messages.isEmpty());
}

TEST_F(EditorTest, ShortcutsAddRenameAndDelete)
{
    TShortcutsList* list = editor->Shortcuts;
    // The list starts with one top-level item for each of the fixture's two settings.
    ASSERT_EQ(list->List->topLevelItemCount(), 2);
    ModalDriver driver;
    // Add, then cancel: the new setting goes again.
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TEditMacroForm*>(w);
        ASSERT_NE(form, nullptr);
        // Add proposes the name "New 1"; a cancel must remove that entry again from both the
        // options and the list.
        EXPECT_EQ(form->NameEdit->text(), QStringLiteral("New 1"));
        form->CancelBttn->click();
    });
    list->AddBttn->click();
    EXPECT_FALSE(options->macros.exists(QStringLiteral("New 1")));
    EXPECT_EQ(list->List->topLevelItemCount(), 2);
    // Add, named and valued.
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TEditMacroForm*>(w);
        form->NameEdit->setText(QStringLiteral("Hall"));
        form->ValueEdit->setText(QStringLiteral("10.0.0.20"));
        form->OKBttn->click();
    });
    list->AddBttn->click();
    // names() is expected in alphabetical order, so Hall comes first even though it was added
    // last.
    EXPECT_EQ(options->macros.names(),
              (QStringList{QStringLiteral("Hall"), QStringLiteral("Port"), QStringLiteral("Room")}));
    EXPECT_EQ(options->macros.expand(QStringLiteral("Hall")), QStringLiteral("10.0.0.20"));
    EXPECT_EQ(list->selectedName(), QStringLiteral("Hall"));

    // Renaming Room follows into the actions that name it.
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TEditMacroForm*>(w);
        EXPECT_EQ(form->ValueEdit->text(), QStringLiteral("10.0.0.9"));
        form->NameEdit->setText(QStringLiteral("Lobby"));
        form->OKBttn->click();
    });
    // refresh with a name selects that entry, so editSelected then opens the dialog on Room.
    list->refresh(QStringLiteral("Room"));
    ASSERT_TRUE(list->editSelected());
    EXPECT_FALSE(options->macros.exists(QStringLiteral("Room")));
    EXPECT_EQ(options->macros.expand(QStringLiteral("Lobby")), QStringLiteral("10.0.0.9"));
    const auto& actions = panel->layout().buttons[1].actions;
    // The rename reaches both the event address and the bracketed reference inside the HTTP URL.
    EXPECT_EQ(static_cast<const VNButtonEventAction&>(*actions[0]).eventAddressMacro,
              QStringLiteral("Lobby"));
    EXPECT_EQ(static_cast<const VNHTTPAction&>(*actions[1]).actionURL,
              QStringLiteral("http://[[Lobby]]/log"));

    // Deleting leaves the actions as they are.
    list->refresh(QStringLiteral("Lobby"));
    list->DeleteBttn->click();
    EXPECT_FALSE(options->macros.exists(QStringLiteral("Lobby")));
    EXPECT_EQ(static_cast<const VNButtonEventAction&>(*actions[0]).eventAddressMacro,
              QStringLiteral("Lobby"));
    EXPECT_FALSE(list->DeleteBttn->isEnabled());
    EXPECT_TRUE(driver.messages.isEmpty());
}

TEST_F(EditorTest, PasswordMenu)
{
    ModalDriver driver;
    driver.then([](QWidget* w) {
        auto* form = qobject_cast<TSetPasswordForm*>(w);
        ASSERT_NE(form, nullptr);
        // The new password is typed with surrounding spaces and the confirmation without them; the
        // match below on "pw" expects the spaces to be trimmed before the two are compared and the
        // value is stored.
        form->NewPasswordEdit->setText(QStringLiteral(" pw "));
        form->ConfirmPasswordEdit->setText(QStringLiteral("pw"));
        form->OKBttn->click();
    });
    editor->EnablePasswordItem->trigger();
    // A fresh TAppOptions read from the file path checks what was written to disk, not what is in
    // memory.
    const TAppOptions saved(options->filePath());
    EXPECT_TRUE(saved.controlEditingPassword.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_TRUE(PasswordLock::matches(QStringLiteral("pw"), saved.controlEditingPassword));
    // Disabling must empty the stored value in the file.
    editor->DisablePasswordItem->trigger();
    EXPECT_TRUE(TAppOptions(options->filePath()).controlEditingPassword.isEmpty());
}

// Every control a keyboard can reach says what it is to a screen reader.
TEST_F(EditorTest, EveryControlHasAnAccessibleName)
{
    ModalDriver driver;
    // The dialogs are built directly instead of through exec, so their child widgets can be
    // inspected without opening them modally.
    std::unique_ptr<TEditActionForm> actionForm = std::make_unique<TEditActionForm>(options->macros.names());
    std::unique_ptr<TEditMacroForm> macroForm =
        std::make_unique<TEditMacroForm>(options->macros, QStringLiteral("Room"), QString());
    std::unique_ptr<TSetPasswordForm2> passwordForm = std::make_unique<TSetPasswordForm2>(false);
    for (QWidget* window : std::initializer_list<QWidget*>{panel, editor, actionForm.get(), macroForm.get(),
                                                           passwordForm.get()}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Widgets that never take focus, and child windows, are outside what a keyboard user
            // tabs through.
            if (w->focusPolicy() == Qt::NoFocus || w->isWindow())
                continue;
            // Parts of a composite control (a spin box's text, a list's viewport) are named by it.
            if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
                w->inherits("QComboBoxPrivateContainer") || w->window() != window)
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            // Ampersands are removed first so that a caption made of only a mnemonic marker does
            // not count as a name.
            EXPECT_FALSE(a->text(QAccessible::Name).remove(QLatin1Char('&')).trimmed().isEmpty())
                << window->objectName().toStdString() << " " << w->metaObject()->className() << " "
                << w->objectName().toStdString();
        }
    }
}

} // namespace
