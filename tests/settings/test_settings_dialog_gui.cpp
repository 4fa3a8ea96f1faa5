// The "Options" dialog, offscreen, with the recording module's answers from a scripted server on
// loopback, the real password windows and options on disk in a private data folder.
#include "AccessibleNames.h"
#include "AppOptions.h"
#include "EditNamingRuleFrm.h"
#include "ModalDriver.h"
#include "NamingRuleGrid.h"
#include "PasswordLock.h"
#include "RequestPasswordFrm.h"
#include "ScriptedModule.h"
#include "SetPasswordFrm.h"
#include "ShortcutEdit.h"
#include "TestUtils.h"
#include "TrelmManager.h"
#include "VaduSettingsFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

// Readable texts in failure messages.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Bytes in one MiB (2^20), the unit for free-space cases: the OK check passes at 100 * kMiB =
// 104857600 bytes and fails at one byte fewer.
constexpr qint64 kMiB = 1048576;

// Default answer to GetAudioDevices: three devices, where ids 1 and 3 are marked controllable "Y"
// and id 2 "no". The dialog lists only the two controllable ones, Line In then USB Microphone, so
// the fixture's stored id 3 can be selected and id 2 never can.
const QByteArray kTwoInputs = ScriptedModule::ok("<audio-devices>"
                                                 "<audio-device><id>1</id><name>Line In</name>"
                                                 "<controllable>Y</controllable></audio-device>"
                                                 "<audio-device><id>2</id><name>Stereo Mix</name>"
                                                 "<controllable>no</controllable></audio-device>"
                                                 "<audio-device><id>3</id><name>USB Microphone</name>"
                                                 "<controllable>Y</controllable></audio-device>"
                                                 "</audio-devices>");

// Builds a naming rule whose start and end are fractions of a day, as the grid shows them: 13.5 /
// 24 appears as "1:30 pm" and 9.0 / 24 as "9:00 am". Days are left as TNamingRule sets them, and
// tests that need days assign them afterwards.
TNamingRule rule(const QString& name, double start, double end, bool isDefault = false)
{
    TNamingRule r;
    r.baseName = name;
    r.startTime = start;
    r.endTime = end;
    r.isDefault = isDefault;
    return r;
}

// A step for a modal window once it is on top and active (keys and focus reach only the active
// window; under load the activation comes a moment after the show).
ModalDriver::Step whenActive(std::function<void(QWidget*)> step)
{
    // Each call starts its own parentless timer, which deletes itself once it stops. Polling every
    // 10 ms, it waits while the window exists but is not yet active; the QPointer lets it notice a
    // window that was destroyed meanwhile.
    return [step](QWidget* modal) {
        auto* poll = new QTimer;
        QPointer<QWidget> target(modal);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, target, step] {
            // A window that is gone falls through this check, so the poll still ends but the step
            // never receives a null window.
            if (target && !target->isActiveWindow())
                return;
            poll->stop();
            poll->deleteLater();
            if (target)
                step(target);
        });
        // Polls every 10 ms.
        poll->start(10);
    };
}

// Fixture: a scripted recording module on loopback, a private data home and save folder, and
// options that pass the OK checks as they stand, so each test changes only what it examines.
class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PasswordLock::setIterations(1000);
        TTrelmSettings s;
        // Points the manager at the scripted module's port with 2-second connect and read limits,
        // so the dialog's requests reach the script.
        s.port = module.port();
        s.connectTimeoutMs = 2000;
        s.readTimeoutMs = 2000;
        TTrelmManager::setSettings(s);
        // Default answers. A test may replace them with module.answer before opening the dialog,
        // because the input list is fetched while the dialog opens: the failed-list test sees its
        // message during openDialog.
        module.answer(QStringLiteral("GetAudioDevices"), kTwoInputs);
        module.answer(QStringLiteral("OpenAudioInputControl"), ScriptedModule::ok());

        ASSERT_TRUE(folder.isValid());
        // The file sits inside the private data home and is not yet written. The Cancel test
        // relies on it still being absent afterwards, and other tests reread it through a fresh
        // TAppOptions.
        optionsFile = QDir(home.path()).filePath(QStringLiteral("Options.ini"));
        options = std::make_unique<TAppOptions>(optionsFile);
        // A fresh writable temporary folder, so the Save Location checks pass unless a case
        // replaces it.
        options->vaduStorage = folder.path();
        // Id 3 and its name match the USB Microphone entry of kTwoInputs, so that input comes up
        // selected.
        options->vaduAudioDeviceId = 3;
        options->vaduAudioDeviceName = QStringLiteral("USB Microphone");
        // The record and stop keys differ (stop is empty), so the same-keys check stays quiet by
        // default.
        options->recordHotKey = QStringLiteral("Ctrl+F12");
        options->stopHotKey.clear();
        // One default rule over the whole day; the grid always lists it first.
        options->namingRules = {rule(QStringLiteral("Teacher"), 0.0, kNamingRuleEndOfDay, true)};
        // Reads the fixture member at call time, so a case may change freeBytes after the dialog
        // is open and still steer the OK check.
        hooks.freeBytes = [this](const QString&) { return freeBytes; };
        // Records every call. After OK with Device Updates ticked, the list must be exactly
        // {true}.
        hooks.deviceUpdateChecksChanged = [this](bool on) { deviceChecks << on; };
    }
    // Restores default manager settings so the next test does not aim at this test's module port.
    void TearDown() override { TTrelmManager::setSettings(TTrelmSettings()); }

    // Builds the dialog on the fixture's options and hooks, so hooks must be set before this call.
    // changeToPage accepts only 0 to 3; any other number, including 4, 7 and -1, leaves the
    // Recording page shown.
    std::unique_ptr<TVaduSettingsForm> openDialog(int page = 0)
    {
        auto form = std::make_unique<TVaduSettingsForm>(*options, hooks);
        form->changeToPage(page);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    QString currentPage(const TVaduSettingsForm& form) const
    {
        // Identifies the page by its tab caption, the same text the cases compare.
        return form.PageControl->tabText(form.PageControl->currentIndex());
    }

    // Declared first, so it is built before every later member, including options, and destroyed
    // after all of them.
    ScopedDataHome home;
    QTemporaryDir folder;
    ScriptedModule module;
    QString optionsFile;
    std::unique_ptr<TAppOptions> options;
    TSettingsFormHooks hooks;
    // 1024 MiB, well above the 100 MiB the OK check demands; OkValidation resets it before each
    // case.
    qint64 freeBytes = 1024 * kMiB;
    QList<bool> deviceChecks;
};

TEST_F(SettingsDialogTest, PageNumbers)
{
    // Pages 0 to 3 each show their own tab. 4 is not the Advanced tab's number here, and like 7
    // and -1 it falls back to Recording.
    const struct
    {
        int page;
        const char* shown;
    } cases[] = {{0, "Recording"}, {1, "Recording Name"}, {2, "Web Link"},  {3, "Keyboard Control"},
                 {4, "Recording"}, {7, "Recording"},      {-1, "Recording"}};
    for (const auto& c : cases) {
        auto form = openDialog(c.page);
        EXPECT_EQ(currentPage(*form), QString::fromLatin1(c.shown)) << c.page;
    }
}

// OK's checks, each through the dialog: the first failing check keeps the dialog open with its
// message; the rest are accepted.
TEST_F(SettingsDialogTest, OkValidation)
{
    // Never created, so it names a folder that does not exist.
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("gone"));
    const QString unwritable = QStringLiteral("/proc/self"); // no one may create files there
    const QString noInput = QString();
    // Holds only the uncontrollable device, so the input list comes up empty and the no-input
    // check fires.
    const QByteArray noInputs = ScriptedModule::ok(
        "<audio-devices><audio-device><id>2</id><name>Stereo Mix</name><controllable>no</controllable>"
        "</audio-device></audio-devices>");
    const QString missingText = QStringLiteral("The defined Save Location does not exist, or is invalid. "
                                               "Please enter or select a new Save Location.");
    const QString unwritableText = QStringLiteral(
        "The Save Location does not allow writing of files. Please select a new Save Location.");
    const QString noInputText = QStringLiteral("You must select an audio device to use for recording.");
    const QString spaceText =
        QStringLiteral("The location you have chosen has insufficient storage space available for current "
                       "application requirements. Please choose a different location.");
    const QString sameText =
        QStringLiteral("The Record/Pause and Stop keyboard control key combinations cannot be the same.");

    // One OK attempt: what to enter, the single message expected (empty when OK must close the
    // dialog), the page shown afterwards, and the module's device list.
    struct Case
    {
        const char* name;
        std::function<void(TVaduSettingsForm&)> enter;
        QString message; // empty: accepted
        const char* pageAfter;
        QByteArray devices = kTwoInputs;
    };
    // A missing or blank folder brings the Recording page back, even from page 2. An unwritable
    // folder is reported ahead of the empty input list and leaves page 3 shown. Free space passes
    // at exactly 104857600 bytes but fails at 104857599 and at -1. Two empty shortcuts do not
    // count as the same keys.
    const std::vector<Case> cases = {
        {"missing folder, from another page",
         [&](TVaduSettingsForm& f) {
             f.SaveLocationEdit->setText(missing);
             f.changeToPage(2);
         },
         missingText, "Recording"},
        {"blank folder", [&](TVaduSettingsForm& f) { f.SaveLocationEdit->setText(QStringLiteral("   ")); },
         missingText, "Recording"},
        {"unwritable folder, before the missing input",
         [&](TVaduSettingsForm& f) {
             f.SaveLocationEdit->setText(unwritable);
             f.changeToPage(3);
         },
         unwritableText, "Keyboard Control", noInputs},
        {"no audio input", [](TVaduSettingsForm&) {}, noInputText, "Recording", noInputs},
        {"100 MiB - 1 byte free", [&](TVaduSettingsForm&) { freeBytes = 100 * kMiB - 1; }, spaceText,
         "Recording"},
        {"free space unknown", [&](TVaduSettingsForm&) { freeBytes = -1; }, spaceText, "Recording"},
        {"exactly 100 MiB free", [&](TVaduSettingsForm&) { freeBytes = 100 * kMiB; }, QString(), "Recording"},
        {"both shortcuts empty",
         [](TVaduSettingsForm& f) {
             f.RecordHotKeyEdit->setShortcutText(QString());
             f.StopHotKeyEdit->setShortcutText(QString());
         },
         QString(), "Recording"},
        {"both shortcuts Ctrl+Alt+R",
         [](TVaduSettingsForm& f) {
             f.RecordHotKeyEdit->setShortcutText(QStringLiteral("Ctrl+Alt+R"));
             f.StopHotKeyEdit->setShortcutText(QStringLiteral("Ctrl+Alt+R"));
             f.changeToPage(3);
         },
         sameText, "Keyboard Control"},
        {"folder with blanks around it",
         [&](TVaduSettingsForm& f) {
             f.SaveLocationEdit->setText(QStringLiteral("  ") + folder.path() + QStringLiteral(" "));
         },
         QString(), "Recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change freeBytes through their lambdas, so each case starts again from 1024 MiB.
        freeBytes = 1024 * kMiB;
        // Set before the dialog opens, because the list is fetched then.
        module.answer(QStringLiteral("GetAudioDevices"), c.devices);
        auto form = openDialog();
        c.enter(*form);
        // Made after the entries and before OK, so driver.messages holds only what OK raises.
        ModalDriver driver;
        form->OKBttn->click();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(form->result(), QDialog::Accepted);
            EXPECT_FALSE(form->isVisible());
        } else {
            EXPECT_EQ(driver.messages, QStringList{c.message});
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(currentPage(*form), QString::fromLatin1(c.pageAfter));
        }
    }
    // The blanks were trimmed before storing.
    EXPECT_EQ(options->vaduStorage, folder.path());
}

TEST_F(SettingsDialogTest, MissingFolderFocusesTheSaveLocation)
{
    // Opened on page 1. The missing folder must put focus back in the Save Location field across
    // pages, after exactly one message.
    auto form = openDialog(1);
    form->SaveLocationEdit->setText(QStringLiteral("/no/such/folder"));
    ModalDriver driver;
    form->OKBttn->click();
    EXPECT_EQ(driver.messages.size(), 1);
    EXPECT_EQ(form->focusWidget(), form->SaveLocationEdit);
}

TEST_F(SettingsDialogTest, OkWritesEveryOptionAndTheFileRoundTrips)
{
    // Two addresses, so that choosing index 1 in the dialog shows up as ipAddressSelection 1 after
    // OK.
    options->ipAddressList = {QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")};
    options->ipAddressSelection = 0;
    options->portNumberList = {QStringLiteral("4001")};
    options->portNumberSelection = 0;
    // A second writable folder, so the stored location visibly changes.
    QTemporaryDir other;
    auto form = openDialog();
    form->SaveLocationEdit->setText(other.path());
    form->AudioInputCombo->setCurrentIndex(form->AudioInputCombo->findText(QStringLiteral("Line In")));
    form->QualityCombo->setCurrentIndex(2);
    form->PromptCheck->setChecked(true);
    // Blanks around the link must be trimmed before storing.
    form->WebLinkEdit->setText(QStringLiteral(" https://drive.example.com/class7 "));
    form->RecordHotKeyEdit->setShortcutText(QStringLiteral("Ctrl+Alt+R"));
    form->StopHotKeyEdit->setShortcutText(QStringLiteral("Ctrl+Alt+S"));
    form->SoftwareUpdatesCheck->setChecked(true);
    form->DeviceUpdatesCheck->setChecked(true);
    form->AddressCombo->setCurrentIndex(1);

    ModalDriver driver;
    // Queued before Add is clicked. The editor is modal, so this step runs from the poll timer
    // inside the editor's own event loop. Ticking day checks 0 and 2 yields days {true, false,
    // true, false, false, false, false}.
    driver.then(whenActive([](QWidget* modal) {
        auto* editor = qobject_cast<TEditNamingRuleForm*>(modal);
        ASSERT_NE(editor, nullptr);
        editor->TitleEdit->setText(QStringLiteral("Algebra"));
        editor->StartTimePicker->setTime(QTime(9, 0));
        editor->EndTimePicker->setTime(QTime(9, 50));
        for (std::size_t d = 0; d < 7; ++d)
            editor->DayChecks[d]->setChecked(d == 0 || d == 2);
        editor->OKBttn->click();
    }));
    form->AddBttn->click();
    ASSERT_TRUE(driver.done());
    form->OKBttn->click();
    ASSERT_EQ(form->result(), QDialog::Accepted) << driver.messages.join(QLatin1Char('|')).toStdString();
    // Ticking Device Updates reports one change through the hook, with true.
    EXPECT_EQ(deviceChecks, QList<bool>{true});

    // A second TAppOptions read from the same file; each value must match both in memory and after
    // the round trip.
    const TAppOptions reread(optionsFile);
    for (const TAppOptions* o : {static_cast<const TAppOptions*>(options.get()), &reread}) {
        EXPECT_EQ(o->vaduStorage, other.path());
        EXPECT_EQ(o->vaduAudioDeviceId, 1);
        EXPECT_EQ(o->vaduAudioDeviceName, QStringLiteral("Line In"));
        EXPECT_EQ(o->vaduQuality, 2);
        EXPECT_TRUE(o->vaduPromptForRecordingName);
        EXPECT_EQ(o->webLink, QStringLiteral("https://drive.example.com/class7"));
        EXPECT_EQ(o->recordHotKey, QStringLiteral("Ctrl+Alt+R"));
        EXPECT_EQ(o->stopHotKey, QStringLiteral("Ctrl+Alt+S"));
        EXPECT_TRUE(o->checkForSoftwareUpdates);
        EXPECT_TRUE(o->checkForTorvikUpdates);
        EXPECT_EQ(o->ipAddressList, (QStringList{QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")}));
        EXPECT_EQ(o->ipAddressSelection, 1);
        EXPECT_EQ(o->portNumberList, QStringList{QStringLiteral("4001")});
        EXPECT_EQ(o->portNumberSelection, 0);
        // The new rule follows the default one.
        ASSERT_EQ(o->namingRules.size(), 2);
        EXPECT_TRUE(o->namingRules[0].isDefault);
        EXPECT_EQ(o->namingRules[1].baseName, QStringLiteral("Algebra"));
        EXPECT_EQ(o->namingRules[1].days,
                  (std::array<bool, 7>{true, false, true, false, false, false, false}));
    }
}

TEST_F(SettingsDialogTest, CancelPutsTheStartBackAndAsksWhenTheFolderBecameInvalid)
{
    // Removed after the dialog opens, so the folder becomes invalid while editing.
    QTemporaryDir doomed;
    options->vaduStorage = doomed.path();
    auto form = openDialog();
    form->AudioInputCombo->setCurrentIndex(form->AudioInputCombo->findText(QStringLiteral("Line In")));
    form->WebLinkEdit->setText(QStringLiteral("https://changed.example.com"));
    ASSERT_TRUE(doomed.remove());

    ModalDriver driver;
    // No keeps the dialog open. The combo already shows the starting input again, so Cancel
    // restores the start before it asks.
    driver.answer(QMessageBox::No);
    form->CancelBttn->click();
    EXPECT_EQ(driver.messages,
              QStringList{QStringLiteral(
                  "The defined Save Location does not exist. If you cancel this dialog you may "
                  "be unable to make recordings.\nAre you sure you want to cancel?")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->AudioInputCombo->currentText(), QStringLiteral("USB Microphone")); // the start's input

    // Yes closes the dialog as rejected. The edited link never reaches the options, and no file is
    // written.
    driver.answer(QMessageBox::Yes);
    form->CancelBttn->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(options->webLink.isEmpty());
    EXPECT_FALSE(QFile::exists(optionsFile)); // nothing saved
}

TEST_F(SettingsDialogTest, CancelQuestionsInTheirOrder)
{
    // Each case has exactly one fault or none. Yes is queued once, and a case with a question must
    // raise only that one.
    const struct
    {
        const char* name;
        QString storage;
        int deviceId;
        const char* question; // null: closes without asking
    } cases[] = {
        {"all valid", folder.path(), 3, nullptr},
        {"unwritable", QStringLiteral("/proc/self"), -1,
         "The Save Location does not allow writing of files. If you cancel this dialog you may be unable to "
         "make "
         "recordings.\nAre you sure you want to cancel?"},
        {"no input", folder.path(), 2,
         "You have not selected an audio device in the Audio Input field. If you cancel this dialog you will "
         "be "
         "unable to record using the Velunor Podeska.\nAre you sure you want to cancel?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options->vaduStorage = c.storage;
        options->vaduAudioDeviceId = c.deviceId; // 2 is not controllable, so not listed
        auto form = openDialog();
        ModalDriver driver;
        driver.answer(QMessageBox::Yes);
        form->CancelBttn->click();
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(driver.messages, c.question ? QStringList{QString::fromUtf8(c.question)} : QStringList{});
    }
}

TEST_F(SettingsDialogTest, AudioInputsAndConfigure)
{
    // Opening fetches the list from the module. The stored id 3 picks USB Microphone, the second
    // of the two controllable entries.
    auto form = openDialog();
    // Controllable inputs only, in the module's order, the stored one selected.
    ASSERT_EQ(form->AudioInputCombo->count(), 2);
    EXPECT_EQ(form->AudioInputCombo->itemText(0), QStringLiteral("Line In"));
    EXPECT_EQ(form->AudioInputCombo->currentText(), QStringLiteral("USB Microphone"));
    EXPECT_TRUE(form->ConfigureBttn->isEnabled());

    // Configure sends OpenAudioInputControl for the selected device, id 3. A successful answer
    // raises no message; an AUDIO_DEVICE_UNAVAILABLE code raises one.
    ModalDriver driver;
    form->ConfigureBttn->click();
    EXPECT_TRUE(driver.messages.isEmpty());
    EXPECT_TRUE(module.lastRequest(QStringLiteral("OpenAudioInputControl")).contains("audioDeviceId=3"));

    module.answer(QStringLiteral("OpenAudioInputControl"), ScriptedModule::code("AUDIO_DEVICE_UNAVAILABLE"));
    form->ConfigureBttn->click();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral(
                                   "This audio device is no longer available, or cannot be configured.")});

    // With no selection there is nothing to configure, so the button is disabled.
    form->AudioInputCombo->setCurrentIndex(-1);
    EXPECT_FALSE(form->ConfigureBttn->isEnabled());
}

TEST_F(SettingsDialogTest, FailedInputListIsToldAndLeavesTheListEmpty)
{
    // A failing answer, set before opening. The message comes up during openDialog, which is why
    // the driver is made first.
    module.answer(QStringLiteral("GetAudioDevices"), ScriptedModule::code("EXCEPTION"));
    ModalDriver driver;
    auto form = openDialog();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral(
                                   "There was an error getting a list of the audio inputs on your computer. "
                                   "Please restart the Velunor Podeska application and edit the Recording "
                                   "Settings again.")});
    // The combo stays empty, and OK then refuses with the no-input message.
    EXPECT_EQ(form->AudioInputCombo->count(), 0);
    EXPECT_FALSE(form->ConfigureBttn->isEnabled());
    form->OKBttn->click();
    EXPECT_EQ(driver.messages.last(),
              QStringLiteral("You must select an audio device to use for recording."));
}

TEST_F(SettingsDialogTest, FreeSpaceText)
{
    // Fixes '.' as the decimal sign for the expected text; the default locale is put back at the
    // end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 12.34 GiB in bytes, truncated to 13249974108. Divided by 1073741824 this shows as 12.34 GB,
    // and divided by 1048576 it gives 12636.16 MB (12.34 * 1024).
    freeBytes = qint64(12.34 * 1073741824.0);
    auto form = openDialog();
    EXPECT_EQ(form->FreeSpaceLabel->text(), QStringLiteral("12.34 GB  (12636.16 MB)"));
    QLocale::setDefault(QLocale::system());
}

// The folder browser: a removable or network drive is taken only after Yes.
TEST_F(SettingsDialogTest, ChosenFolderOnRemovableOrNetworkDriveAsks)
{
    // The folder the browser accepts in every case.
    QTemporaryDir chosen;
    const struct
    {
        EDriveKind kind;
        QMessageBox::StandardButton answer;
        const char* question; // null: no question
        bool taken;
    } cases[] = {
        {EDriveKind::Fixed, QMessageBox::NoButton, nullptr, true},
        {EDriveKind::Removable, QMessageBox::No,
         "You have selected a removable drive. We recommend that you select a fixed disk for the Recording "
         "Save "
         "Location.\nAre you sure you want to use the location you selected?",
         false},
        {EDriveKind::Network, QMessageBox::Yes,
         "You have selected a network drive. We recommend that you select a fixed disk for the Recording "
         "Save "
         "Location.\nAre you sure you want to use the location you selected?",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // Replaced per case before openDialog, so each dialog sees that case's drive kind for any
        // chosen folder.
        hooks.driveKind = [&c](const QString&) { return c.kind; };
        auto form = openDialog();
        ModalDriver driver;
        // Once the browser is active, picks the folder and accepts it from inside the browser's
        // modal loop.
        driver.then(whenActive([&](QWidget* modal) {
            auto* browser = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(browser, nullptr);
            EXPECT_EQ(browser->windowTitle(), QStringLiteral("Select the Save Location"));
            browser->setDirectory(chosen.path());
            static_cast<QDialog*>(browser)->accept(); // the file dialog's own, through the public slot
        }));
        // An answer is queued only when a question is expected; a Fixed drive must raise none.
        if (c.question)
            driver.answer(c.answer);
        form->BrowseBttn->click();
        EXPECT_EQ(driver.messages, c.question ? QStringList{QString::fromUtf8(c.question)} : QStringList{});
        // When refused with No, the field keeps the fixture's folder.
        EXPECT_EQ(form->SaveLocationEdit->text(), c.taken ? chosen.path() : folder.path());
    }
}

TEST_F(SettingsDialogTest, RuleGridCommands)
{
    // Early runs 8:00 to 9:00 and Late 13:30 to 14:00, as fractions of a day, next to the
    // whole-day default rule.
    options->namingRules = {rule(QStringLiteral("Teacher"), 0.0, kNamingRuleEndOfDay, true),
                            rule(QStringLiteral("Early"), 8.0 / 24, 9.0 / 24),
                            rule(QStringLiteral("Late"), 13.5 / 24, 14.0 / 24)};
    // Only the first day is set; the grid shows it in column 5 as a tick icon.
    options->namingRules[1].days = {true, false, false, false, false, false, false};
    auto form = openDialog(1);
    TNamingRuleGrid* grid = form->RuleGrid;

    // Sorted: the default rule first, then the later start first.
    ASSERT_EQ(grid->rowCount(), 3);
    // Columns as checked here: 0 is the default marker "*", 1 the name, 3 the start, 4 the end,
    // and 5 onwards the days. Late (13:30) sorts above Early (8:00).
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("*"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Late"));
    EXPECT_EQ(grid->item(1, 3)->text(), QStringLiteral("1:30 pm"));
    EXPECT_EQ(grid->item(2, 4)->text(), QStringLiteral("9:00 am"));
    EXPECT_FALSE(grid->item(2, 5)->data(Qt::DecorationRole).isNull()); // Early: Monday ticked
    EXPECT_TRUE(grid->item(2, 6)->data(Qt::DecorationRole).isNull());  // ... Tuesday not
    // Column 0 holds only the marker and comes up 15 wide.
    EXPECT_EQ(grid->columnWidth(0), 15);

    // Nothing selected: only Add.
    EXPECT_TRUE(form->AddBttn->isEnabled());
    EXPECT_FALSE(form->EditBttn->isEnabled());
    EXPECT_FALSE(form->DeleteBttn->isEnabled());

    // The default rule row is never deletable, not even by its key.
    grid->setFocus();
    // Waits for focus to arrive, because the default-button change follows it.
    EXPECT_TRUE(waitUntil([&] { return grid->hasFocus(); }));
    EXPECT_FALSE(form->OKBttn->isDefault()); // Enter belongs to the grid now
    // Row 0 is the default rule: Edit and Duplicate work on it, but Delete is disabled.
    grid->setCurrentCell(0, 1);
    EXPECT_TRUE(form->EditBttn->isEnabled());
    EXPECT_TRUE(form->DuplicateBttn->isEnabled());
    EXPECT_FALSE(form->DeleteBttn->isEnabled());
    ModalDriver driver;
    // Delete on the default row raises no question and removes nothing.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(driver.messages.isEmpty());
    EXPECT_EQ(grid->rowCount(), 3);

    // A user's column width survives a refresh.
    grid->setColumnWidth(1, 211);
    grid->setCurrentCell(1, 1);
    EXPECT_TRUE(form->DeleteBttn->isEnabled());
    // Yes to the one question: Late at row 1 goes, and Early moves up into its place.
    driver.answer(QMessageBox::Yes);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Are you sure you want to delete this entry?")});
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Early"));
    EXPECT_EQ(grid->columnWidth(1), 211);

    // Enter edits the selected rule, which stays selected after the change.
    grid->setCurrentCell(1, 1);
    // The editor opens with the selected rule's title, which shows that Enter reached the grid's
    // edit and not OK.
    driver.then(whenActive([](QWidget* modal) {
        auto* editor = qobject_cast<TEditNamingRuleForm*>(modal);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->TitleEdit->text(), QStringLiteral("Early"));
        editor->TitleEdit->setText(QStringLiteral("Earlier"));
        editor->OKBttn->click();
    }));
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(driver.done());
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("Earlier"));
    // The renamed rule stays selected at row 1.
    EXPECT_EQ(grid->selectedRuleRow(), 1);
    EXPECT_TRUE(form->isVisible()); // Enter did not press OK

    // Insert adds; a cancelled editor changes nothing.
    driver.then(whenActive([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }));
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_TRUE(driver.done());
    EXPECT_EQ(grid->rowCount(), 2);
    // The options still hold the three rules given at the start, though the grid shows two.
    EXPECT_TRUE(options->namingRules.size() == 3); // the dialog works on a copy

    // Once focus leaves the grid, OK takes Enter back as the default button.
    form->OKBttn->setFocus();
    EXPECT_TRUE(waitUntil([&] { return form->OKBttn->isDefault(); }));
}

TEST_F(SettingsDialogTest, ShortcutEditorTakesKeysWithCtrlAltRule)
{
    // Page 3 holds the shortcut editors; the same page must still be showing after all the keys.
    auto form = openDialog(3);
    TShortcutEdit* edit = form->RecordHotKeyEdit;
    edit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));
    // Cases run in order on the same editor, each replacing the last. No modifier, Shift alone or
    // Alt alone becomes Ctrl+Alt plus the key, with Shift dropped. A key with Ctrl, or with two
    // modifiers, keeps them as pressed. Backspace clears the editor.
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* text;
    } cases[] = {
        {Qt::Key_R, Qt::NoModifier, "Ctrl+Alt+R"},
        {Qt::Key_R, Qt::ShiftModifier, "Ctrl+Alt+R"},
        {Qt::Key_R, Qt::AltModifier, "Ctrl+Alt+R"},
        {Qt::Key_F9, Qt::NoModifier, "Ctrl+Alt+F9"},
        {Qt::Key_R, Qt::ControlModifier, "Ctrl+R"},
        {Qt::Key_R, Qt::ShiftModifier | Qt::AltModifier, "Alt+Shift+R"},
        {Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+F12"},
        {Qt::Key_A, Qt::AltModifier, "Ctrl+Alt+A"}, // not the "&Add" button's mnemonic
        {Qt::Key_Backspace, Qt::NoModifier, ""},
    };
    for (const auto& c : cases) {
        QTest::keyClick(edit, c.key, c.mods);
        EXPECT_EQ(edit->shortcutText(), QString::fromLatin1(c.text)) << c.text;
    }
    EXPECT_EQ(form->PageControl->currentWidget(), form->KeyboardSheet);
}

// Adds helpers for the Advanced page's lock and for its Enable Edit password prompt.
class AdvancedPageTest : public SettingsDialogTest
{
protected:
    // The lock state is whether the read-only panel shows. On every call, the four lockable
    // controls must be disabled exactly while the panel shows.
    bool locked(const TVaduSettingsForm& f) const
    {
        const bool panel = !f.ReadOnlyPanel->isHidden();
        EXPECT_EQ(f.UpdatesGroup->isEnabled(), !panel);
        EXPECT_EQ(f.ConfigureGroup->isEnabled(), !panel);
        EXPECT_EQ(f.PasswordBttn->isEnabled(), !panel);
        EXPECT_EQ(f.AddressCombo->isEnabled(), !panel);
        return panel;
    }
    // "Enable Edit" answered with `entry` in the real password window.
    QStringList enableEdit(TVaduSettingsForm& form, const QString& entry)
    {
        // Runs Enable Edit, types entry into the password window once it is active and presses OK,
        // then returns the messages raised meanwhile.
        ModalDriver driver;
        driver.then(whenActive([entry](QWidget* modal) {
            auto* ask = qobject_cast<TRequestPasswordForm*>(modal);
            ASSERT_NE(ask, nullptr);
            ask->PasswordEdit->setText(entry);
            ask->OKBttn->click();
        }));
        form.EnableEditBttn->click();
        EXPECT_TRUE(driver.done());
        return driver.messages;
    }
};

TEST_F(AdvancedPageTest, LockedWithPasswordUntilTheRightOneIsEntered)
{
    // Setting a password also marks the Advanced settings read-only.
    ASSERT_TRUE(PasswordLock::setPassword(*options, QStringLiteral("secret")));
    ASSERT_TRUE(options->advancedSettingsReadOnly);
    {
        auto form = openDialog();
        form->PageControl->setCurrentWidget(form->AdvancedSheet);
        EXPECT_TRUE(locked(*form));
        EXPECT_EQ(enableEdit(*form, QStringLiteral("wrong")),
                  QStringList{QStringLiteral("The password you entered is not valid.")});
        EXPECT_TRUE(locked(*form));
        // Blanks around the right password are ignored, and no message is raised.
        EXPECT_TRUE(enableEdit(*form, QStringLiteral("  secret ")).isEmpty());
        EXPECT_FALSE(locked(*form));
    }
    // The unlock lasts for the run: a new dialog opens unlocked.
    auto again = openDialog();
    again->PageControl->setCurrentWidget(again->AdvancedSheet);
    EXPECT_FALSE(locked(*again));
}

TEST_F(AdvancedPageTest, SettingAPasswordLocksAtOnceAndRemovingItUnlocks)
{
    auto form = openDialog();
    form->PageControl->setCurrentWidget(form->AdvancedSheet);
    EXPECT_FALSE(locked(*form));

    ModalDriver driver;
    // With no password the window starts on Disable; choosing Enable with matching entries sets
    // the password.
    driver.then(whenActive([](QWidget* modal) {
        auto* set = qobject_cast<TSetPasswordForm2*>(modal);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->DisableRadio->isChecked());
        set->EnableRadio->click();
        set->NewPasswordEdit->setText(QStringLiteral("secret"));
        set->ConfirmPasswordEdit->setText(QStringLiteral("secret"));
        set->OKBttn->click();
    }));
    form->PasswordBttn->click();
    ASSERT_TRUE(driver.done());
    EXPECT_TRUE(locked(*form));
    // Read back from disk, not from the options in memory.
    EXPECT_TRUE(TAppOptions(optionsFile).advancedSettingsReadOnly); // saved at once

    // Unlocked again, "Password" with "Disable" removes it.
    EXPECT_TRUE(enableEdit(*form, QStringLiteral("secret")).isEmpty());
    // Now the window starts on Enable because a password exists; choosing Disable removes it.
    driver.then(whenActive([](QWidget* modal) {
        auto* set = qobject_cast<TSetPasswordForm2*>(modal);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->EnableRadio->isChecked());
        set->DisableRadio->click();
        set->OKBttn->click();
    }));
    form->PasswordBttn->click();
    ASSERT_TRUE(driver.done());
    EXPECT_FALSE(locked(*form));
    EXPECT_TRUE(TAppOptions(optionsFile).controlEditingPassword.isEmpty());
}

TEST_F(AdvancedPageTest, EnableEditWithoutPasswordUnlocksWithoutAsking)
{
    options->advancedSettingsReadOnly = true; // the password line was removed from the file by hand
    auto form = openDialog();
    form->PageControl->setCurrentWidget(form->AdvancedSheet);
    EXPECT_TRUE(locked(*form));
    ModalDriver driver;
    form->EnableEditBttn->click();
    // No window of any kind appears, and the flag is cleared in the options themselves.
    EXPECT_TRUE(driver.titles.isEmpty());
    EXPECT_FALSE(locked(*form));
    EXPECT_FALSE(options->advancedSettingsReadOnly);
}

TEST_F(AdvancedPageTest, ConnectionControlsAndHooks)
{
    options->ipAddressList = {QStringLiteral("10.0.0.5")};
    options->ipAddressSelection = 0;
    int checks = 0;
    int diagnostics = 0;
    // Counting hooks. editDiagnostics receives the dialog as its owner and returns true, and the
    // file check below expects a save to follow.
    hooks.checkSoftwareUpdateNow = [&] { ++checks; };
    hooks.editDiagnostics = [&](QWidget* owner) {
        ++diagnostics;
        EXPECT_NE(owner, nullptr);
        return true;
    };
    auto form = openDialog();
    form->PageControl->setCurrentWidget(form->AdvancedSheet);
    // The connection type group stays hidden on this page.
    EXPECT_TRUE(form->ConnectionTypeGroup->isHidden());
    EXPECT_TRUE(form->AddressCombo->isHidden()); // USB control: no address

    // Choosing network writes type 1 into the options at once and shows the address combo with its
    // single entry. The port list is empty, so its Delete button is disabled.
    form->NetworkConnectionRadio->click();
    EXPECT_EQ(options->torvikConnectionType, 1); // at once
    EXPECT_FALSE(form->AddressCombo->isHidden());
    EXPECT_TRUE(form->DeleteAddressBttn->isEnabled());
    EXPECT_FALSE(form->DeletePortBttn->isEnabled()); // an empty list

    ModalDriver driver;
    // Ok to the one delete question, which names the address.
    driver.answer(QMessageBox::Ok);
    form->DeleteAddressBttn->click();
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("Delete IP Address 10.0.0.5?")});
    EXPECT_EQ(form->AddressCombo->count(), 0);
    EXPECT_FALSE(form->DeleteAddressBttn->isEnabled());

    form->CheckNowBttn->click();
    form->DiagnosticsBttn->click();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(diagnostics, 1);
    EXPECT_TRUE(QFile::exists(optionsFile)); // diagnostics OK saves at once

    // Cancel keeps the connection type that was chosen.
    form->CancelBttn->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // After Cancel, the chosen type stays at 1 but the deleted address is back.
    EXPECT_EQ(options->torvikConnectionType, 1);
    EXPECT_EQ(options->ipAddressList, QStringList{QStringLiteral("10.0.0.5")});
}

TEST_F(AdvancedPageTest, EveryPageHasNamedControls)
{
    // Network connection, so the address and port controls are shown and must be named too.
    options->torvikConnectionType = 1;
    auto form = openDialog();
    // Each page in turn must have more than three controls and none without an accessible name; a
    // failure reports the page index.
    for (int i = 0; i < form->PageControl->count(); ++i) {
        form->PageControl->setCurrentIndex(i);
        const TAccessibleNamesReport report = checkAccessibleNames(form.get());
        EXPECT_GT(report.controls, 3) << i;
        EXPECT_TRUE(report.unnamed.isEmpty()) << i << ": " << report.unnamed.join(", ").toStdString();
    }
}

// Pictures for the documentation, saved only when PODESKA_CAPTURE_SHOTS names a folder.
TEST_F(AdvancedPageTest, Pictures)
{
    // Reads the target folder; with none set, the test is skipped and normal runs write nothing.
    const QString shots = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (shots.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    QDir().mkpath(shots);
    // Grabs a window only after it is exposed and saves it under the given file name in the shots
    // folder.
    const auto save = [&](QWidget* window, const char* name) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(window->grab().save(QDir(shots).filePath(QString::fromLatin1(name)))) << name;
    };
    // A second rule from 9:00 to 9:50 (50 / 1440 of a day is 50 minutes) on days 0 and 2, so the
    // name page shows more than the default row.
    options->namingRules << rule(QStringLiteral("Algebra"), 9.0 / 24, 9.0 / 24 + 50.0 / 1440);
    options->namingRules.last().days = {true, false, true, false, false, false, false};
    options->webLink = QStringLiteral("https://drive.example.com/class7");
    // A password is set, so the Advanced page is pictured locked.
    ASSERT_TRUE(PasswordLock::setPassword(*options, QStringLiteral("secret")));
    auto form = openDialog();
    const char* names[] = {"options-recording.png", "options-name.png", "options-weblink.png",
                           "options-keyboard.png", "options-advanced.png"};
    // The five tabs in order. Events are processed so each page is drawn before it is grabbed.
    for (int i = 0; i < 5; ++i) {
        form->PageControl->setCurrentIndex(i);
        QApplication::processEvents();
        save(form.get(), names[i]);
    }
    // The two password windows are pictured on their own, each owned by the dialog.
    TSetPasswordForm2 set(true, form.get());
    set.show();
    save(&set, "set-password.png");
    set.close();
    TRequestPasswordForm ask(form.get());
    ask.show();
    save(&ask, "request-password.png");
}

} // namespace
