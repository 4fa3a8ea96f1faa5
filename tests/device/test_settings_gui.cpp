// The device settings, rename and device names windows against a simulated tower over a real
// pseudo-terminal, found by the USB monitor under a private device root and driven by the
// program's tower manager.
#include "AccessibleNames.h"
#include "ChangeNameFrm.h"
#include "DeviceTowerFixture.h"
#include "EditDevicesFrm.h"
#include "ModalDriver.h"
#include "NameEdit.h"
#include "TowerSettingsFrm.h"
#include "TowerSettingsValues.h"
#include "TowerTestSupport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the settings window, the rename dialog and the device-names dialog against a simulated
// tower, checking both what they send and what they show. The fixture plugs the first tower and
// clears its command log. It opens the shared settings window only after that window has asked for
// the trigger mode and the manager has reported the refill that follows. Tests then act on
// controls and wait for the command in the simulator's log and the answered value in the manager.
// ModalDriver callbacks run while each modal dialog is open and record the titles and message
// texts shown, and kSupport is the address the not-saved messages embed.
const QString kSupport = QStringLiteral("https://support.example.test/");

class SettingsWindowsTest : public DeviceTowerTest
{
protected:
    void SetUp() override
    {
        DeviceTowerTest::SetUp();
        // The tests rebuild the expected not-saved text from this same value.
        options->velunorServerURL = kSupport;
        // The recording listener logs the manager's detail refills, which openSettings counts and
        // waits on.
        TTowerManager::addListener(&listener);
        // Counts beeps instead of sounding them, so key and paste filtering can be checked by
        // count. TearDown restores the real beep.
        TNameEdit::beep() = [this] { ++beeps; };
    }

    void TearDown() override
    {
        // Frees the shared window so it cannot carry into the next test. When no window is open,
        // the pointer is null and deleting it does nothing.
        delete TTowerSettingsForm::sharedInstance();
        TNameEdit::beep() = [] { QApplication::beep(); };
        // Undone in the reverse order of SetUp, before the base teardown.
        TTowerManager::removeListener(&listener);
        DeviceTowerTest::TearDown();
    }

    // The first tower, connected, with what the program sent it so far forgotten.
    towersim::TowerSimulator& plugTower(const TowerSetup& beforePlug = {})
    {
        towersim::TowerSimulator& tower = DeviceTowerTest::plugTower(0, beforePlug);
        // Clearing after the plug means later checks see only what the windows sent, not the
        // traffic of connecting.
        tower.clearReceivedCommands();
        return tower;
    }

    // The settings window, open and past its trigger-mode query and the refill that follows it.
    TTowerSettingsForm* openSettings(towersim::TowerSimulator& tower, bool rangeSwitch = false)
    {
        TTowerSettingsHooks hooks;
        // Gives each locale a predictable display name, so de-DE shows as "Name of de-DE".
        hooks.localeDisplayName = [](const QString& locale) { return QStringLiteral("Name of ") + locale; };
        // Records which widget owned the language change and whether it was enabled during the
        // call. The returned flag tells the window whether an update started.
        hooks.changeLanguage = [this](QWidget* owner) {
            languageOwner = owner;
            ownerEnabledDuringLanguage = owner->isEnabled();
            return languageStartsUpdate;
        };
        // Counted before opening, so the wait below passes only on a refill that came after the
        // window asked.
        const int details = int(listener.detailsCalls().size());
        TTowerSettingsForm* form = TTowerSettingsForm::openShared(nullptr, rangeSwitch, hooks);
        // The window's single opening query. The form is not returned until the simulator has
        // logged it.
        EXPECT_TRUE(waitUntil([&] { return received(tower, "ENABLETRIG"); }));
        EXPECT_TRUE(waitUntil([&] { return listener.detailsCalls().size() > details; }));
        return form;
    }

    static void press(QWidget* control, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Focus is given first, as a user's key press would have it.
        control->setFocus();
        QTest::keyClick(control, key, modifiers);
    }

    std::vector<std::string> commandsAfterQuiet(towersim::TowerSimulator& tower)
    {
        // Lets events run for 150 ms so a late command reaches the log before it is read; reading
        // at once could miss a stray command.
        spinEvents(150);
        return tower.receivedCommands();
    }

    TRecordingListener listener;
    int beeps = 0;
    // The language hook returns this; true makes the window treat the change as having started an
    // update.
    bool languageStartsUpdate = false;
    QWidget* languageOwner = nullptr;
    // Starts true, so a hook that never runs makes the disabled check fail.
    bool ownerEnabledDuringLanguage = true;
};

TEST_F(SettingsWindowsTest, OpeningAsksOnlyForTheTriggerModeAndShowsTheTower)
{
    towersim::TowerSimulator& tower = plugTower([](towersim::TowerSimulator& t) {
        t.setFlag("CommsModulePresent", 1);
        t.setFlag("ThreeChannelReceiverPresent", 1);
        t.setItem("LOCALE", "de-DE");
    });
    TTowerSettingsForm* form = openSettings(tower);
    // After the quiet wait, the opening query is still the only command: showing the tower's
    // values sends nothing.
    EXPECT_EQ(commandsAfterQuiet(tower), std::vector<std::string>{"ENABLETRIG"});

    EXPECT_EQ(form->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(form->PageControl->currentIndex(), 0);
    QStringList pages;
    for (int i = 0; i < form->PageControl->count(); ++i)
        pages << form->PageControl->tabText(i);
    EXPECT_EQ(pages, QStringList({"Information", "Clarivo", "Voxlead", "Voice Command", "Bivox"}));
    EXPECT_EQ(form->NameValue->text(), QStringLiteral("Torvik"));
    // The serial is whatever the simulator holds, so it is read back rather than written out.
    EXPECT_EQ(form->SerialValue->text(), QString::fromStdString(tower.item("SERIAL")));
    EXPECT_EQ(form->FirmwareValue->text(), QStringLiteral("1.45"));
    EXPECT_EQ(form->DSPValue->text(), QStringLiteral("3.02"));
    EXPECT_EQ(form->LocaleValue->text(), QStringLiteral("Name of de-DE"));
    QStringList modules;
    for (int i = 0; i < form->ModulesList->count(); ++i)
        modules << form->ModulesList->item(i)->text();
    // Only the two presence flags set before plugging produce entries.
    EXPECT_EQ(modules, QStringList({"Control / Network Module", "Channel Expansion Module"}));
    EXPECT_TRUE(form->ClarivoRadios[1]->isChecked()); // CLAR 2

    // Opening again brings the same window forward and asks nothing.
    EXPECT_EQ(TTowerSettingsForm::openShared(nullptr, false, {}), form);
    // Still one command, because the second openShared returned the existing window without a new
    // query.
    EXPECT_EQ(commandsAfterQuiet(tower), std::vector<std::string>{"ENABLETRIG"});

    // The refill follows the tower: a new name and a Clarivo level no button stands for.
    tower.sendNotification("NAME", "Room 4");
    tower.sendNotification("CLAR", "7");
    ASSERT_TRUE(waitUntil([&] { return form->NameValue->text() == QStringLiteral("Room 4"); }));
    // Waits on the manager rather than the window, because a level of 7 matches no radio button
    // and so shows nothing to wait on.
    ASSERT_TRUE(waitUntil([&] { return TTowerManager::intValue(QStringLiteral("CLAR")) == 7; }));
    for (QRadioButton* radio : form->ClarivoRadios)
        EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();
}

TEST_F(SettingsWindowsTest, EachControlSendsItsCommandAndTheTowersAnswerShows)
{
    towersim::TowerSimulator& tower =
        plugTower([](towersim::TowerSimulator& t) { t.setItem("AAARELEASE", "4000"); });
    TTowerSettingsForm* form = openSettings(tower, true);
    // A stored fade-up time no choice stands for shows as Fast.
    EXPECT_TRUE(form->FadeUpRadios[0]->isChecked());
    // The tower's starting threshold for the third range slider; one Up key in the cases below
    // moves it from 5 to 6.
    EXPECT_EQ(form->RangeSliders[2]->value(), 5);

    struct Case
    {
        const char* what;
        QWidget* page;
        std::function<void()> act;
        std::string command;
        const char* property;
        int value;
    };
    // The cases share one window and run in order, so each starts where the last left off. The
    // Fastest key press moves right from Faster, which the case before chose. The Voxlead off case
    // comes last because it disables the page's other controls.
    const Case cases[] = {
        {"Low", form->ClarivoPage, [&] { form->ClarivoRadios[0]->click(); }, "?CLAR=1", "CLAR", 1},
        {"Faster", form->VoxleadPage, [&] { form->FadeUpRadios[1]->click(); }, "?AAARelease=5000",
         "AAARELEASE", 5000},
        {"Fastest by key", form->VoxleadPage, [&] { press(form->FadeUpRadios[1], Qt::Key_Right); },
         "?AAARelease=3000", "AAARELEASE", 3000},
        {"Drop Down Level", form->VoxleadPage, [&] { press(form->DropDownSlider, Qt::Key_PageUp); },
         "?AAAMount=15", "AAAMOUNT", 15},
        {"Channel B", form->VoiceCommandPage, [&] { press(form->ChannelCombo, Qt::Key_Down); }, "COMCH 1",
         "CommandChannel", 1},
        {"Recognition Tolerance", form->VoiceCommandPage, [&] { press(form->ToleranceSlider, Qt::Key_Up); },
         "?SETKNOB=3", "KNOB", 3},
        {"Bivox", form->BivoxPage, [&] { form->BivoxEnabledCheck->click(); }, "BVX 1", "Bivox", 1},
        {"Range Extender C", form->RangeExtenderPage, [&] { press(form->RangeSliders[2], Qt::Key_Up); },
         "?SQCTHRESH=6", "SQCTHRESH", 6},
        {"Voxlead off", form->VoxleadPage, [&] { form->VoxleadEnabledCheck->click(); }, "AAA 0",
         "TeacherVoicePriOn", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the page current first, so the control is on screen when it is acted on.
        form->PageControl->setCurrentWidget(c.page);
        c.act();
        // The command in the log and the answered value in the manager are both awaited, so the
        // next case starts only after this one's answer.
        EXPECT_TRUE(waitUntil([&] { return received(tower, c.command); }));
        EXPECT_TRUE(waitUntil([&] { return TTowerManager::intValue(QLatin1String(c.property)) == c.value; }));
    }
    // Each answer refilled its page: the Fastest choice, and Voxlead off disables its controls.
    ASSERT_TRUE(waitUntil([&] { return !form->DropDownSlider->isEnabled(); }));
    EXPECT_TRUE(form->FadeUpRadios[2]->isChecked());
    EXPECT_FALSE(form->FadeUpGroup->isEnabled());
    EXPECT_TRUE(form->ClarivoRadios[0]->isChecked());
    // The drop level's value label shows the level and hides itself a second after the change.
    EXPECT_EQ(form->DropDownValueLabel->text(), QStringLiteral("15"));
    // Allows up to 3000 ms, well past the one-second hide delay, so timing jitter does not fail
    // the check.
    EXPECT_TRUE(waitUntil([&] { return form->DropDownValueLabel->isHidden(); }, 3000));
}

TEST_F(SettingsWindowsTest, TriggerModeDisablesTheVoiceCommandControlsUntilTheTowerLeavesIt)
{
    towersim::TowerSimulator& tower =
        plugTower([](towersim::TowerSimulator& t) { t.setFlag("TriggerMode", 1); });
    TTowerSettingsForm* form = openSettings(tower);
    const QList<QWidget*> controls = {form->ChannelLabel,    form->ChannelCombo, form->ToleranceSlider,
                                      form->StrictLabel,     form->LenientLabel, form->ToleranceLabel,
                                      form->VoiceCommandText};
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isEnabled()) << w->metaObject()->className();
    // A status flags value of 0 clears the trigger mode, and the window must re-enable from that
    // notification alone, without reopening.
    tower.sendNotification("statflags", "0");
    // Waits on one control and then checks them all, since a single refill enables them together.
    ASSERT_TRUE(waitUntil([&] { return form->ChannelCombo->isEnabled(); }));
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
}

TEST_F(SettingsWindowsTest, AMovedToleranceSliderSurvivesTheNextRefill)
{
    towersim::TowerSimulator& tower = plugTower();
    TTowerSettingsForm* form = openSettings(tower);
    form->PageControl->setCurrentWidget(form->VoiceCommandPage);
    // The tower's KNOB value before the slider is moved.
    ASSERT_EQ(form->ToleranceSlider->value(), 2);

    // With the answer withheld, the next refill has a stale 2 to write back, and the window must
    // skip it once.
    tower.silenceNext(1); // the program keeps KNOB 2 for now
    press(form->ToleranceSlider, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return received(tower, "?SETKNOB=1"); }));
    // A CLAR change causes a refill. Waiting for its radio proves the refill ran before the slider
    // is read.
    tower.sendNotification("CLAR", "3");
    ASSERT_TRUE(waitUntil([&] { return form->ClarivoRadios[2]->isChecked(); }));
    EXPECT_EQ(form->ToleranceSlider->value(), 1);
    // Only the first refill leaves it: the one after shows what the program knows again.
    tower.sendNotification("CLAR", "1");
    ASSERT_TRUE(waitUntil([&] { return form->ClarivoRadios[0]->isChecked(); }));
    EXPECT_EQ(form->ToleranceSlider->value(), 2);
}

TEST_F(SettingsWindowsTest, RefusedCommandsAreToldAndRestoreDefaultsAsksFirst)
{
    towersim::TowerSimulator& tower = plugTower();
    TTowerSettingsForm* form = openSettings(tower);
    ModalDriver driver;
    // Each call leaves an unanswered mute command before acting, so the control's own command is
    // refused and the not-saved message appears. The wait then lets the mute answer arrive, so the
    // next call starts with nothing outstanding.
    const auto refused = [&](bool mute, const std::function<void()>& act) {
        // A command awaiting its answer makes the manager refuse the next one.
        ASSERT_TRUE(TTowerManager::setMute(mute, [](bool) {}));
        act();
        ASSERT_TRUE(waitUntil([&] { return TTowerManager::boolValue(QStringLiteral("Mute")) == mute; }));
    };
    refused(true, [&] { form->ClarivoRadios[2]->click(); });
    refused(false, [&] { form->BivoxEnabledCheck->click(); });
    // The first restore click is answered No and sends nothing; the second is answered Yes.
    driver.then([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::No)->click(); });
    form->RestoreDefaultsBttn->click();
    driver.answer(QMessageBox::Yes);
    form->RestoreDefaultsBttn->click();
    ASSERT_TRUE(waitUntil([&] { return received(tower, "SetDefaults"); }));

    const QString notSaved = TowerSettingsValues::settingNotSavedText(kSupport);
    EXPECT_EQ(driver.messages,
              QStringList({notSaved, notSaved,
                           "Are you sure you want to reset the device settings back to their defaults?"}));
    const auto sent = tower.receivedCommands();
    // Exactly one SetDefaults proves that the No answer sent nothing.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "SetDefaults"), 1);
    // The commands of the refused controls never reached the tower.
    EXPECT_FALSE(received(tower, "?CLAR=3"));
    EXPECT_FALSE(received(tower, "BVX 1"));
}

TEST_F(SettingsWindowsTest, ChangeNameRefusesBlanksAndFiltersKeysThenRenamesTheTower)
{
    towersim::TowerSimulator& tower = plugTower();
    TTowerSettingsForm* form = openSettings(tower);
    ModalDriver driver;
    QString counterAtStart;
    QString typed;
    // Runs while the rename dialog is modal: it reads the counter, types, tries a blank name, and
    // then confirms a padded one.
    driver.then([&](QWidget* modal) {
        auto* rename = qobject_cast<TChangeNameForm*>(modal);
        ASSERT_NE(rename, nullptr);
        counterAtStart = rename->RemainingLabel->text();
        rename->NameEdit->clear();
        // The quote keys are dropped as typed, so the field reads Room 7.
        QTest::keyClicks(rename->NameEdit, QStringLiteral("Room \"7\""));
        typed = rename->NameEdit->text();
        rename->NameEdit->setText(QStringLiteral("   "));
        rename->OKBttn->click(); // a blank name: the message, and the window stays
        rename->NameEdit->setText(QStringLiteral(" Room 7 "));
        rename->OKBttn->click();
    });
    form->ChangeNameBttn->click();
    EXPECT_EQ(driver.titles.first(), QStringLiteral("Change Device Name"));
    // The current name Torvik has six characters, which leaves 6 of the 12 allowed.
    EXPECT_EQ(counterAtStart, QStringLiteral("6 Characters Remaining"));
    EXPECT_EQ(typed, QStringLiteral("Room 7"));
    EXPECT_EQ(beeps, 0); // the rename window drops keys silently
    EXPECT_EQ(driver.messages,
              QStringList{"The device name cannot be blank. Please enter a valid device name."});
    EXPECT_EQ(form->NameValue->text(), QStringLiteral("Room 7")); // at once
    EXPECT_TRUE(waitUntil([&] { return received(tower, "RENAME MVOL Room 7"); }));

    // A name the manager refuses.
    ASSERT_TRUE(waitUntil(
        [] { return TTowerManager::strValue(QStringLiteral("NAME")) == QStringLiteral("Room 7"); }));
    driver.then([](QWidget* modal) { qobject_cast<TChangeNameForm*>(modal)->OKBttn->click(); });
    tower.silenceNext(1); // the command stays outstanding while the window is open
    // Left unanswered, this mute makes the manager refuse the rename when OK is clicked.
    ASSERT_TRUE(TTowerManager::setMute(true, [](bool) {}));
    form->ChangeNameBttn->click();
    EXPECT_EQ(driver.messages.last(), QStringLiteral("The device name could not be saved."));
}

TEST_F(SettingsWindowsTest, CounterCountsDownToOneCharacter)
{
    TChangeNameForm rename;
    EXPECT_EQ(rename.RemainingLabel->text(), QStringLiteral("12 characters remaining"));
    QTest::keyClicks(rename.NameEdit, QStringLiteral("Eleven char"));
    EXPECT_EQ(rename.RemainingLabel->text(), QStringLiteral("1 Character Remaining"));
    // "Eleven char" plus s fills all 12 characters, so the X is not taken.
    QTest::keyClicks(rename.NameEdit, QStringLiteral("sX"));
    EXPECT_EQ(rename.NameEdit->text(), QStringLiteral("Eleven chars"));
    EXPECT_EQ(rename.RemainingLabel->text(), QStringLiteral("0 Characters Remaining"));
    // setTowerName trims the surrounding spaces.
    rename.setTowerName(QStringLiteral("  Hall  "));
    EXPECT_EQ(rename.towerName(), QStringLiteral("Hall"));
}

TEST_F(SettingsWindowsTest, UnpluggingTheTowerEndsTheRenameWindowAndClosesTheSettings)
{
    towersim::TowerSimulator& tower = plugTower();
    // The QPointer turns null when the window is deleted, which is how its closing is detected.
    QPointer<TTowerSettingsForm> form = openSettings(tower);
    ModalDriver driver;
    int result = -1;
    driver.then([&](QWidget* modal) {
        auto* rename = qobject_cast<TChangeNameForm*>(modal);
        QObject::connect(rename, &QDialog::finished, [&](int r) { result = r; });
        rename->NameEdit->setText(QStringLiteral("Gone"));
        // Unplugging while the rename dialog is modal must end that dialog with Aborted and delete
        // the settings window.
        tower.unplug();
    });
    form->ChangeNameBttn->click();
    EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
    EXPECT_EQ(result, TChangeNameForm::Aborted);
    EXPECT_EQ(TTowerSettingsForm::sharedInstance(), nullptr);
    // The typed name was never sent, because the dialog ended without OK.
    EXPECT_FALSE(received(tower, "RENAME MVOL Gone"));
}

TEST_F(SettingsWindowsTest, ASecondTowerClosesTheSettingsWindow)
{
    towersim::TowerSimulator& tower = plugTower();
    QPointer<TTowerSettingsForm> form = openSettings(tower);
    // Plugging a second tower, index 1, must close the window on its own.
    DeviceTowerTest::plugTower(1);
    EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
    EXPECT_EQ(TTowerSettingsForm::sharedInstance(), nullptr);
}

TEST_F(SettingsWindowsTest, ChangeLanguageRunsWithTheWindowDisabledAndClosesItWhenAnUpdateStarted)
{
    towersim::TowerSimulator& tower = plugTower();
    // Each pass opens a fresh window, since the update pass ends with its window freed.
    for (const bool update : {false, true}) {
        SCOPED_TRACE(update ? "update started" : "no update");
        languageStartsUpdate = update;
        QPointer<TTowerSettingsForm> form = openSettings(tower);
        form->ChangeLanguageBttn->click();
        EXPECT_EQ(languageOwner, form.data());
        EXPECT_FALSE(ownerEnabledDuringLanguage);
        if (update) {
            EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
        } else {
            ASSERT_FALSE(form.isNull());
            EXPECT_TRUE(form->isEnabled());
            QTest::keyClick(form, Qt::Key_Escape); // closes and frees the window
            EXPECT_TRUE(waitUntil([&] { return form.isNull(); }));
        }
    }
}

TEST_F(SettingsWindowsTest, DeviceNameFieldsBeepOnRefusedKeysAndFilterPastes)
{
    plugTower();
    TEditDevicesForm form;
    form.show();
    // The second device field, whose stored name is DVD.
    TNameEdit* edit = form.NameEdits[1];
    EXPECT_EQ(edit->text(), QStringLiteral("DVD"));
    edit->setFocus();
    edit->end(false);
    // The quote is refused twice with a beep each time, while the space and the 1 pass, giving
    // "DVD 1".
    QTest::keyClicks(edit, QStringLiteral(" \"1\""));
    EXPECT_EQ(edit->text(), QStringLiteral("DVD 1"));
    EXPECT_EQ(beeps, 2);

    edit->clear();
    // The quotes and the tab are dropped from the paste, but the paste beeps only once, so the
    // count goes from 2 to 3.
    QGuiApplication::clipboard()->setText(QStringLiteral("TV \"2\"\t"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("TV 2"));
    EXPECT_EQ(beeps, 3);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier); // select all still works
    EXPECT_EQ(edit->selectedText(), QStringLiteral("TV 2"));
    EXPECT_EQ(beeps, 3);
}

TEST_F(SettingsWindowsTest, DeviceNamesWindowRefusesABlankName)
{
    towersim::TowerSimulator& tower = plugTower();
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        auto* form = qobject_cast<TEditDevicesForm*>(modal);
        form->NameEdits[3]->setText(QStringLiteral("   "));
        form->OKBttn->click();
        // Cancel closes the dialog after the blank-name message kept it open.
        form->CancelBttn->click();
    });
    EXPECT_EQ(TEditDevicesForm::editDeviceNames(nullptr), QDialog::Rejected);
    EXPECT_EQ(driver.titles.first(), QStringLiteral("Edit Device Names"));
    EXPECT_EQ(driver.messages, QStringList{"A device name cannot be blank. Please set all device names."});
    // Nothing was written, because the blank name stopped OK and the dialog was then cancelled.
    EXPECT_TRUE(commandsAfterQuiet(tower).empty());
}

TEST_F(SettingsWindowsTest, BoxUnitShowsThreeDevicesAndWritesFourInOrder)
{
    towersim::TowerSimulator& tower = plugTower([](towersim::TowerSimulator& t) {
        t.setFlag("TorvikBoxPresent", 1);
        t.setItem("AUX3ICON", "radio"); // unknown: the default entry
        t.setItem("AUX4NAME", "Hidden");
    });
    ModalDriver driver;
    driver.then([&](QWidget* modal) {
        auto* form = qobject_cast<TEditDevicesForm*>(modal);
        // A box unit shows three devices, so the fourth name field and its icon are hidden.
        EXPECT_FALSE(form->NameEdits[2]->isHidden());
        EXPECT_TRUE(form->NameEdits[3]->isHidden());
        EXPECT_TRUE(form->IconCombos[3]->isHidden());
        EXPECT_EQ(form->IconCombos[0]->currentIndex(), 5); // COMPUTER
        EXPECT_EQ(form->IconCombos[2]->currentIndex(), 0);
        form->NameEdits[0]->setText(QStringLiteral(" Laptop "));
        form->IconCombos[1]->setCurrentIndex(4);
        form->OKBttn->click();
    });
    EXPECT_EQ(TEditDevicesForm::editDeviceNames(nullptr), QDialog::Accepted);
    // Names are trimmed, and name and icon alternate device by device. The hidden fourth device is
    // written with its default name instead of the stored "Hidden", and index 4 of the second
    // combo is written as TV.
    const std::vector<std::string> expected = {
        "rename aAvol Laptop",   "icon aAvol COMPUTER", "rename aBvol DVD",      "icon aBvol TV",
        "rename aCvol Device 3", "icon aCvol DEFAULT",  "rename aDvol Device 4", "icon aDvol DEFAULT",
    };
    EXPECT_EQ(commandsAfterQuiet(tower), expected);
    // The manager now holds the default name for the hidden device as well.
    EXPECT_EQ(TTowerManager::strValue(QStringLiteral("AUX4NAME")), QStringLiteral("Device 4"));
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join('|').toStdString();
}

// The window posts each next write to itself; a command slipped in before that post is handled,
// once the tower has taken the first name, makes the manager refuse the write.
class RefuseNextWrite : public QObject
{
public:
    // Set on the first injection, so only one write is refused.
    bool injected = false;

protected:
    // Acts on a queued meta-call once the tower holds the first new name. Sending a mute then
    // leaves a command outstanding, which makes the manager refuse the next write. Returning false
    // still lets the event through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!injected && event->type() == QEvent::MetaCall &&
            TTowerManager::strValue(QStringLiteral("AUX1NAME")) == QStringLiteral("Projector")) {
            injected = true;
            TTowerManager::setMute(false, [](bool) {});
        }
        return false;
    }
};

TEST_F(SettingsWindowsTest, ARefusedWriteStopsTheChainWithTheMessageAndRefillsTheFields)
{
    towersim::TowerSimulator& tower = plugTower();
    ModalDriver driver;
    RefuseNextWrite refuse;
    QString iconAfter;
    QString nameAfter;
    bool stillOpen = false;
    driver.then([&](QWidget* modal) {
        auto* form = qobject_cast<TEditDevicesForm*>(modal);
        // Installed before OK, so the filter sees the first posted write.
        form->installEventFilter(&refuse);
        form->NameEdits[0]->setText(QStringLiteral("Projector"));
        form->NameEdits[2]->setText(QStringLiteral("Not sent"));
        form->IconCombos[0]->setCurrentIndex(1);
        form->OKBttn->click();
        // Queued so it runs inside the modal loop after OK starts the chain. It waits for the
        // message, reads the fields and then cancels.
        QTimer::singleShot(0, &refuse, [&, form] {
            waitUntil([&] { return driver.messages.size() == 1; });
            nameAfter = form->NameEdits[2]->text();
            iconAfter = form->IconCombos[0]->currentText();
            stillOpen = form->isVisible();
            form->CancelBttn->click();
        });
    });
    EXPECT_EQ(TEditDevicesForm::editDeviceNames(nullptr), QDialog::Rejected);
    EXPECT_TRUE(refuse.injected);
    EXPECT_EQ(driver.messages, QStringList{TowerSettingsValues::settingNotSavedText(kSupport)});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(nameAfter, QStringLiteral("Device 3")); // refilled from the tower
    EXPECT_EQ(iconAfter, QStringLiteral("Computer"));
    // Only the first rename and the injected mute reached the tower: the refused icon write and
    // every later name were not sent.
    EXPECT_EQ(commandsAfterQuiet(tower), (std::vector<std::string>{"rename aAvol Projector", "MUTE 0"}));
}

TEST_F(SettingsWindowsTest, EveryControlHasAnAccessibleName)
{
    towersim::TowerSimulator& tower = plugTower();
    TTowerSettingsForm* form = openSettings(tower, true);
    for (int i = 0; i < form->PageControl->count(); ++i) {
        form->PageControl->setCurrentIndex(i);
        const TAccessibleNamesReport report = checkAccessibleNames(form);
        // More than two controls per page ensures the check did not pass on an empty page.
        EXPECT_GT(report.controls, 2) << i;
        EXPECT_TRUE(report.unnamed.isEmpty())
            << form->PageControl->tabText(i).toStdString() << ": " << report.unnamed.join(", ").toStdString();
    }
    TChangeNameForm rename;
    rename.show();
    TEditDevicesForm devices;
    devices.show();
    // The two dialogs are checked standalone, without a tower command in flight.
    for (QWidget* window : {static_cast<QWidget*>(&rename), static_cast<QWidget*>(&devices)}) {
        const TAccessibleNamesReport report = checkAccessibleNames(window);
        EXPECT_GT(report.controls, 2);
        EXPECT_TRUE(report.unnamed.isEmpty()) << report.unnamed.join(", ").toStdString();
    }
}

// Pictures for the documentation, saved only when PODESKA_CAPTURE_SHOTS names a folder.
TEST_F(SettingsWindowsTest, Pictures)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    // Without the variable the test is skipped, so normal runs write no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    // Creates any missing parent folders as well.
    QDir().mkpath(folder);
    const auto save = [&](QWidget* window, const char* name) {
        // Waits until the window is on screen before grabbing it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(window->grab().save(QDir(folder).filePath(QString::fromLatin1(name)))) << name;
    };
    towersim::TowerSimulator& tower = plugTower([](towersim::TowerSimulator& t) {
        t.setFlag("CommsModulePresent", 1);
        t.setFlag("ExternaPASpeakerPresent", 1);
    });
    save(openSettings(tower), "settings.png");
    TChangeNameForm rename;
    rename.setTowerName(QStringLiteral("Torvik"));
    rename.show();
    save(&rename, "change-name.png");
    TEditDevicesForm devices;
    devices.show();
    save(&devices, "device-names.png");
}

} // namespace
