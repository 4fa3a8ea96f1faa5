// The main window and its settings dialog, against a simulated tower, with the recording
// module's answers from a scripted server on loopback.
#include "DiagnosticOptionsFrm.h"
#include "MainWindowTowerFixture.h"
#include "ModalDriver.h"
#include "ScriptedModule.h"
#include "TrelmManager.h"
#include "VaduSettingsFrm.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>

namespace {

// Builds on the tower fixture and adds a scripted recording module on loopback, so the settings
// dialog is backed by canned answers. The answer to GetAudioDevices lists one audio device: id 1,
// named Line In, marked controllable.
class SettingsFromMainWindowTest : public MainWindowTowerTest
{
protected:
    void SetUp() override
    {
        MainWindowTowerTest::SetUp();
        TTrelmSettings s;
        // The recording manager is pointed at the scripted module's port, so its requests from
        // this test reach that module and not another process.
        s.port = module.port();
        TTrelmManager::setSettings(s);
        module.answer(QStringLiteral("GetAudioDevices"),
                      ScriptedModule::ok("<audio-devices><audio-device><id>1</id><name>Line In</name>"
                                         "<controllable>Y</controllable></audio-device></audio-devices>"));
    }
    void TearDown() override
    {
        MainWindowTowerTest::TearDown();
        // The settings are reset after the base tear-down, so the next test does not inherit this
        // fixture's port.
        TTrelmManager::setSettings(TTrelmSettings());
    }

    ScriptedModule module;
};

TEST_F(SettingsFromMainWindowTest, OptionsOpensTheDialogModallyAndUnpluggingTheTowerClosesIt)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0);
    // The tower must reach the controlling state before Options is opened, so that unplugging it
    // inside the dialog removes a tower the window is actually driving.
    ASSERT_TRUE(controlling(tower));

    bool openSeen = false;
    QString page;
    ModalDriver driver;
    // This handler runs inside the dialog's modal loop, while trigger() below is still blocked.
    driver.then([&](QWidget* modal) {
        auto* dialog = qobject_cast<TVaduSettingsForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Both views of "open" must agree: the window's flag is set, and the dialog's
        // open-instance pointer is this same widget.
        openSeen = form->settingsDialogOpen && TVaduSettingsForm::openInstance() == dialog;
        page = dialog->PageControl->tabText(dialog->PageControl->currentIndex());
        tower.unplug(); // no Cancel question follows, although no save location is valid here
    });
    form->OptionsItem->trigger(); // returns when the dialog has closed
    EXPECT_TRUE(openSeen);
    // The dialog must open on its Recording tab.
    EXPECT_EQ(page, QStringLiteral("Recording"));
    EXPECT_FALSE(form->settingsDialogOpen);
    EXPECT_EQ(TVaduSettingsForm::openInstance(), nullptr);
    // The driver records each message box it meets, and none is expected here; on failure the
    // joined texts show which boxes appeared.
    EXPECT_TRUE(driver.messages.isEmpty()) << driver.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsFromMainWindowTest, DiagnosticsButtonOpensTheDiagnosticsWindowOverTheDialog)
{
    startUp();
    QString owner;
    ModalDriver driver;
    // The first handler takes the settings dialog and the second the diagnostics window, which
    // opens while the first handler is still inside click().
    driver.then([](QWidget* modal) {
        auto* dialog = qobject_cast<TVaduSettingsForm*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->PageControl->setCurrentWidget(dialog->AdvancedSheet);
        dialog->DiagnosticsBttn->click(); // returns when the diagnostics window has closed
        dialog->closeWithoutChecks();
    });
    driver.then([&](QWidget* modal) {
        auto* diagnostics = qobject_cast<TDiagnosticOptionsForm*>(modal);
        ASSERT_NE(diagnostics, nullptr);
        // The diagnostics window's parent is identified by its title: "Options" shows the window
        // opened over the settings dialog and not over the main window.
        owner = diagnostics->parentWidget() ? diagnostics->parentWidget()->windowTitle() : QString();
        diagnostics->reject();
    });
    form->OptionsItem->trigger();
    // done() confirms that both queued handlers ran.
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(owner, QStringLiteral("Options"));
}

} // namespace
