// The main window against simulated towers: real pseudo-terminals under a private device root,
// found by the USB monitor and driven by the program's tower manager.
#include "ErrorFrm.h"
#include "MainWindowTowerFixture.h"
#include "MicrophonesFrm.h"
#include "MixerFrm.h"
#include "TowerSettingsFrm.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

namespace {

using MainWindowTest = MainWindowTowerTest;

TEST_F(MainWindowTest, OneTowerControlsASecondShowsMultipleDevicesAndUnpluggingKeepsThatPage)
{
    startUp();
    EXPECT_EQ(form->PageControl->currentWidget(), form->ControlSheet);
    EXPECT_FALSE(deviceControlsShown());

    towersim::TowerSimulator& first = addTower(0);
    ASSERT_TRUE(controlling(first));
    // close() returns false here, and the test then checks that the window stays on the control
    // page.
    EXPECT_FALSE(form->close()); // within 2 s of entering Controlling
    EXPECT_EQ(form->PageControl->currentWidget(), form->ControlSheet);
    for (QWidget* w : std::initializer_list<QWidget*>{form->MixerBttn, form->LockBttn, form->MicsBttn})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->MixerItem->isEnabled());
    // The fixed place of the capture panel while device controls are shown; compare the centred
    // place after unplugging in the next test.
    EXPECT_EQ(form->CapturePanel->pos(), QPoint(196, 88));
    // Gaps of 8 pixels after the web link and Control buttons, and 2 pixels between Mixer, Lock
    // and Mics: with Control at x 100 and width 80, Mixer starts at 188.
    EXPECT_EQ(form->ControlBttn->x(), form->WebLinkBttn->x() + form->WebLinkBttn->width() + 8);
    EXPECT_EQ(form->MixerBttn->x(), form->ControlBttn->x() + form->ControlBttn->width() + 8);
    EXPECT_EQ(form->LockBttn->x(), form->MixerBttn->x() + form->MixerBttn->width() + 2);
    EXPECT_EQ(form->MicsBttn->x(), form->LockBttn->x() + form->LockBttn->width() + 2);
    // The logo is shown only after some event processing, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return !form->TorvikLogo->isHidden(); }));
    EXPECT_TRUE(form->NalboLogo->isHidden());
    // The slider starts at the simulator's MVOL item; stoi throws if that item is not a number.
    EXPECT_EQ(form->VolumeSlider->value(), std::stoi(first.item("MVOL")));

    addTower(1);
    // The page changes only once the second tower has been found, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return form->PageControl->currentWidget() == form->MultipleTowersSheet; }));
    EXPECT_EQ(form->appState, TMainForm::MultipleTowers);
    for (QWidget* w : std::initializer_list<QWidget*>{form->MixerBttn, form->LockBttn, form->MicsBttn})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->MixerItem->isEnabled());
    EXPECT_FALSE(form->MicrophonesItem->isEnabled());

    towers.back()->unplug();
    ASSERT_TRUE(waitUntil([&] { return TTowerManager::numTowersConnected() == 1; }));
    // Leaves time for any page change; with one tower left, the page stays on multiple towers.
    spinEvents(300);
    EXPECT_EQ(form->PageControl->currentWidget(), form->MultipleTowersSheet);
}

TEST_F(MainWindowTest, TwoTowersAtStartShowTheMultipleDevicesPageAfterStartUp)
{
    addTower(0);
    addTower(1);
    // Both towers are present before start-up, so the multiple-towers state comes from start-up
    // itself.
    startUp();
    ASSERT_TRUE(waitUntil([&] { return form->appState == TMainForm::MultipleTowers; }));
    spinEvents(300);
    EXPECT_EQ(form->PageControl->currentWidget(), form->MultipleTowersSheet);
    EXPECT_FALSE(form->MixerBttn->isEnabled());
}

TEST_F(MainWindowTest, UnpluggingTheOnlyTowerHidesTheDeviceControlsAndCentresTheCapturePanel)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));
    ASSERT_TRUE(waitUntil([&] { return !form->TorvikLogo->isHidden(); }));

    tower.unplug();
    ASSERT_TRUE(waitUntil([&] { return form->VolumeSlider->isHidden(); }));
    EXPECT_EQ(form->appState, TMainForm::Controlling);
    EXPECT_EQ(form->PageControl->currentWidget(), form->ControlSheet);
    EXPECT_FALSE(deviceControlsShown());
    EXPECT_TRUE(form->LockBttn->isHidden());
    EXPECT_TRUE(form->TorvikLogo->isHidden());
    EXPECT_TRUE(form->VaduLabel->isHidden());
    const int pageWidth = form->CapturePanel->parentWidget()->width();
    // Centred horizontally on its page at a top of 60: with a page width of 800 and a panel width
    // of 300, x is 400 − 150 = 250.
    EXPECT_EQ(form->CapturePanel->pos(), QPoint(pageWidth / 2 - form->CapturePanel->width() / 2, 60));
    // Checked against the form, not the screen, so a window that is off screen does not affect the
    // result.
    EXPECT_TRUE(form->RecordBttn->isVisibleTo(form.get())); // recording stays possible
    EXPECT_TRUE(form->VaduMenu->menuAction()->isEnabled());
}

TEST_F(MainWindowTest, VolumeReachesTheTowerOnlyAfterTheRecordingModuleWasFirstIdle)
{
    // show() runs with no OnShown handler, and the tower listeners and manager are started by
    // hand, so recordingModuleReady has not been called yet.
    form->OnShown = {};
    form->show();
    form->registerTowerListeners();
    TTowerManager::startup(); // the tower link runs, but the recording module has not reported yet
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));
    tower.clearReceivedCommands();
    const QString shownBefore = form->VolumeValueLabel->text();
    // Picks a value that differs from the current one, so the slider always changes.
    form->VolumeSlider->setValue(form->VolumeSlider->value() == 25 ? 24 : 25);
    spinEvents(400);
    // Neither a volume command nor a new label text comes out before the recording module is
    // ready.
    EXPECT_EQ(receivedStartingWith(tower, "?MVOL="), 0);
    EXPECT_EQ(form->VolumeValueLabel->text(), shownBefore);

    // The recording module's first idle report starts the tower link again, now for good.
    tower.unplug();
    ASSERT_TRUE(waitUntil([&] { return form->VolumeSlider->isHidden(); }));
    TTowerManager::shutdown();
    TUSBSerialDeviceMonitor::instance()->startEnumeration(); // a shut-down manager leaves it paused
    tower.plug();
    form->recordingModuleReady();
    // The flag is already set when recordingModuleReady returns.
    EXPECT_TRUE(form->checkedTrelmSettings);
    ASSERT_TRUE(controlling(tower));
    spinEvents(200);
    tower.clearReceivedCommands();
    // 12, or 13 if the slider is already at 12, so that setValue always changes the slider.
    const int wanted = form->VolumeSlider->value() == 12 ? 13 : 12;
    form->VolumeSlider->setValue(wanted);
    ASSERT_TRUE(waitUntil([&] { return received(tower, "?MVOL=" + std::to_string(wanted)); }));
    EXPECT_EQ(form->VolumeValueLabel->text(), QString::number(wanted));
    ASSERT_TRUE(waitUntil([&] { return tower.item("MVOL") == std::to_string(wanted); }));

    // "Volume Up" (Ctrl+Up) moves one step; releasing Ctrl+plus or Ctrl+minus of the main
    // keyboard does too, the keypad's keys do not.
    form->VolumeUpItem->trigger();
    // One step up from wanted.
    EXPECT_EQ(form->VolumeSlider->value(), wanted + 1);
    QTest::keyRelease(form.get(), Qt::Key_Minus, Qt::ControlModifier);
    // Two Ctrl+minus releases bring wanted + 1 down to wanted − 1.
    QTest::keyRelease(form.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(form->VolumeSlider->value(), wanted - 1);
    QTest::keyRelease(form.get(), Qt::Key_Plus, Qt::ControlModifier);
    // Only the first of these three releases counts: the keypad one and the one without Ctrl leave
    // the value at wanted.
    QTest::keyRelease(form.get(), Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyRelease(form.get(), Qt::Key_Plus, Qt::NoModifier);
    EXPECT_EQ(form->VolumeSlider->value(), wanted);
}

TEST_F(MainWindowTest, AQuickDragEndsAtTheLastPositionEvenWhileTheTowerIsStillAnswering)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));
    form->recordingModuleReady();
    // The drag starts on an idle link: no sensory query may make the tower busy at another moment.
    form->SensoryTimer->stop();
    // Waits until no answer is pending, so the first value goes out on an idle link.
    ASSERT_TRUE(waitUntil([] { return !TTowerManager::instance()->isResponseTimerActive(); }));
    // The tower answers 300 ms late, so the later values are set while the first is still
    // unanswered.
    tower.setAnswerDelay(300);
    tower.clearReceivedCommands();
    // Set in a row with no event processing in between, as a quick drag would.
    for (int v : {5, 6, 7, 8})
        form->VolumeSlider->setValue(v);
    // Only the first value (5) and the last one (8) are checked; 6 and 7 may be sent or skipped.
    ASSERT_TRUE(waitUntil([&] { return tower.item("MVOL") == "8"; }, 5000));
    EXPECT_TRUE(received(tower, "?MVOL=5"));
    EXPECT_EQ(form->VolumeValueLabel->text(), QStringLiteral("8"));
}

TEST_F(MainWindowTest, MuteSendsTheInverseAndFollowsTheTowersAnswer)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));
    ASSERT_FALSE(form->MuteBttn->isChecked());
    tower.setAnswerDelay(300);
    tower.clearReceivedCommands();
    // Sends the inverse of the shown state; the button and menu item stay disabled until the tower
    // answers.
    form->MuteBttn->click();
    // Until the tower answers the button shows the tower's state and waits.
    EXPECT_FALSE(form->MuteBttn->isChecked());
    EXPECT_FALSE(form->MuteBttn->isEnabled());
    EXPECT_FALSE(form->MuteItem->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return form->MuteBttn->isEnabled(); }));
    // Unchecked before the click, so the command is "MUTE 1", and the button is then checked from
    // the tower's answer.
    EXPECT_TRUE(received(tower, "MUTE 1"));
    EXPECT_TRUE(form->MuteBttn->isChecked());
    EXPECT_TRUE(form->MuteItem->isChecked());
    EXPECT_EQ(tower.flag("Mute"), 1);

    // The menu item takes the same path in the other direction, giving "MUTE 0".
    form->MuteItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return received(tower, "MUTE 0") && form->MuteBttn->isEnabled(); }));
    EXPECT_FALSE(form->MuteBttn->isChecked());
}

TEST_F(MainWindowTest, TheDeviceCommandsOpenOneWindowEach)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));
    form->MicsBttn->click();
    // Opened on demand and reached through a shared instance; the menu item returns the same
    // window instead of opening a second one.
    TMicrophonesForm* window = TMicrophonesForm::sharedInstance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    form->MicrophonesItem->trigger();
    EXPECT_EQ(TMicrophonesForm::sharedInstance(), window);
    window->close();
    // The shared instance becomes null some time after the close, so the test waits for it.
    ASSERT_TRUE(waitUntil([] { return TMicrophonesForm::sharedInstance() == nullptr; }));

    // The mixer and the device settings window, one of each.
    form->MixerBttn->click();
    TMixerForm* mixer = TMixerForm::sharedInstance();
    ASSERT_NE(mixer, nullptr);
    form->MixerItem->trigger();
    EXPECT_EQ(TMixerForm::sharedInstance(), mixer);
    form->DeviceSettingsItem->trigger();
    TTowerSettingsForm* settings = TTowerSettingsForm::sharedInstance();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    mixer->close();
    settings->close();
    ASSERT_TRUE(waitUntil([] {
        return TMixerForm::sharedInstance() == nullptr && TTowerSettingsForm::sharedInstance() == nullptr;
    }));
}

TEST_F(MainWindowTest, LockFollowsTheTowerAndATowerBoxHasNoLockButton)
{
    startUp();
    towersim::TowerSimulator& tower = addTower(0);
    ASSERT_TRUE(controlling(tower));
    form->LockBttn->click();
    // Checked only once the tower has answered, so the test waits; the button text then offers the
    // opposite action.
    ASSERT_TRUE(waitUntil([&] { return form->LockBttn->isChecked(); }));
    EXPECT_TRUE(received(tower, "LOCK 1"));
    EXPECT_EQ(form->LockBttn->text(), QStringLiteral("Unlock"));
    EXPECT_TRUE(form->LockLCDItem->isChecked());
    form->LockLCDItem->trigger();
    ASSERT_TRUE(waitUntil([&] { return received(tower, "LOCK 0") && !form->LockBttn->isChecked(); }));
    EXPECT_EQ(form->LockBttn->text(), QStringLiteral("Lock"));

    // Changed only in the simulator; the summary request makes the program read the new flag.
    tower.setFlag("TorvikBoxPresent", 1);
    TTowerManager::getDeviceSummary();
    ASSERT_TRUE(waitUntil([&] { return !form->NalboLogo->isHidden(); }));
    EXPECT_TRUE(form->TorvikLogo->isHidden());
    EXPECT_TRUE(form->LockBttn->isHidden());
    // The tower box hides the lock button and its menu item along with the other logo.
    EXPECT_FALSE(form->LockLCDItem->isVisible());
}

TEST_F(MainWindowTest, SerialConsoleKeyOnlyInManufacturingOrDebugMode)
{
    startUp();
    // Makes the form the active window, so that the key clicks reach its shortcuts.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    auto consoleShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("TSerialDebugForm") && w->isVisible())
                return true;
        return false;
    };
    // Ctrl+Alt+Shift+D opens the serial console only in debug mode; the first click, made before
    // DbgMode is set, must open nothing.
    const auto keys = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    QTest::keyClick(form.get(), Qt::Key_D, keys);
    spinEvents(100);
    EXPECT_FALSE(consoleShown());
    TAppOptions::instance().DbgMode = true;
    QTest::keyClick(form.get(), Qt::Key_D, keys);
    EXPECT_TRUE(waitUntil(consoleShown));
}

TEST_F(MainWindowTest, FirmwareStatusPagesAndProgress)
{
    startUp();
    struct Case
    {
        const char* message;
        EAppState state;
        QWidget* page;
        // 0: progress bar hidden, 1: shown with position and maximum, -1: not checked.
        int barShown; // -1: not looked at
        int position, maximum;
    };
    // "Block->12/340" and a bare "12/340" both give 12 of 340; " COMPLETE " returns to the control
    // page.
    const Case cases[] = {
        {" REBOOT ", EAppState::UpdatingAndRestarting, form->updateSheet, 0, 0, 0},
        {"Block->12/340", EAppState::UpdatingAndRestarting, form->updateSheet, 1, 12, 340},
        {"Erasing", EAppState::UpdatingAndRestarting, form->updateSheet, 0, 0, 0},
        {"12/340", EAppState::UpdatingAndRestarting, form->updateSheet, 1, 12, 340},
        {" COMPLETE ", EAppState::Controlling, form->ControlSheet, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        form->firmwareUpdateStatus(QString::fromLatin1(c.message));
        EXPECT_EQ(form->appState, c.state);
        EXPECT_EQ(form->PageControl->currentWidget(), c.page);
        if (c.barShown >= 0) {
            EXPECT_EQ(form->dspUpdateProgressBar->isHidden(), c.barShown == 0);
        }
        if (c.barShown == 1) {
            EXPECT_EQ(form->dspUpdateProgressBar->value(), c.position);
            EXPECT_EQ(form->dspUpdateProgressBar->maximum(), c.maximum);
        }
    }
    // The window stays on the update page and only the top label changes.
    form->firmwareUpdateCompleting();
    EXPECT_EQ(form->PageControl->currentWidget(), form->updateSheet);
    EXPECT_EQ(form->updateTopLabel->text(),
              QStringLiteral("The device is restarting to complete the update."));
}

TEST_F(MainWindowTest, RebootMessagesFromTheTower)
{
    startUp();
    // The third argument changes the simulator before it is plugged in: here the firmware version
    // is left empty.
    towersim::TowerSimulator& tower = addTower(
        0, false, [](towersim::TowerSimulator& t) { t.setItem("FWVERSION", ""); }); // version unknown
    ASSERT_TRUE(controlling(tower));

    // Progress through the real notification path.
    tower.sendNotification("DSPUPDATE", std::string("Block->12/340"));
    ASSERT_TRUE(waitUntil([&] { return !form->dspUpdateProgressBar->isHidden(); }));
    EXPECT_EQ(form->PageControl->currentWidget(), form->updateSheet);
    EXPECT_EQ(form->dspUpdateProgressBar->value(), 12);

    // Version unknown: the first REBOOT asks for a summary, the 30 001st in a row gives Repower.
    tower.clearReceivedCommands();
    // Reset to zero so that the REBOOT count starts fresh.
    form->dsp_update_state = 0;
    tower.sendNotification("DSPUPDATE", std::string("REBOOT"));
    ASSERT_TRUE(waitUntil([&] { return received(tower, "summary"); }));
    EXPECT_EQ(form->dsp_update_state, 1);
    // Its answer is in once the periodic summary runs again. The summary asked for below must not
    // overlap it: asked for while this answer was still on its way, its values were lost under load.
    ASSERT_TRUE(waitUntil([] { return TTowerManager::instance()->isSummaryTimerActive(); }));
    // From kRebootPatience − 1, one more REBOOT keeps the update state and the next gives Repower,
    // with the count back at 0.
    form->dsp_update_state = kRebootPatience - 1; // as after 29 999 messages
    form->firmwareUpdateStatus(QStringLiteral("REBOOT"));
    EXPECT_EQ(form->appState, TMainForm::UpdatingAndRestarting);
    form->firmwareUpdateStatus(QStringLiteral("REBOOT"));
    EXPECT_EQ(form->appState, TMainForm::Repower);
    EXPECT_EQ(form->PageControl->currentWidget(), form->RepowerSheet);
    EXPECT_EQ(form->dsp_update_state, 0);

    // A newer tower box is halted and given the reboot time to come back.
    tower.setItem("FWVERSION", "2.76");
    tower.setFlag("TorvikBoxPresent", 1);
    TTowerManager::getDeviceSummary();
    // The values have to reach the tower manager before the next REBOOT can pick the halt path.
    ASSERT_TRUE(waitUntil([&] {
        return TTowerManager::intValue(QStringLiteral("TorvikBoxPresent")) == 1 &&
               TTowerManager::strValue(QStringLiteral("FWVERSION")) == QStringLiteral("2.76");
    }));
    tower.clearReceivedCommands();
    // Shortened, so that the wait for Repower below finishes quickly.
    form->RebootTimer->setInterval(300);
    form->firmwareUpdateStatus(QStringLiteral("REBOOT"));
    EXPECT_EQ(form->appState, TMainForm::UpdatingAndRestarting);
    EXPECT_TRUE(form->RebootTimer->isActive());
    // The count is -1 while the reboot timer runs and 0 again once Repower is reached.
    EXPECT_EQ(form->dsp_update_state, -1);
    ASSERT_TRUE(waitUntil([&] { return received(tower, "HALTSYSTEM"); }));
    ASSERT_TRUE(waitUntil([&] { return form->appState == TMainForm::Repower; }));
    EXPECT_EQ(form->dsp_update_state, 0);
}

// While the window it opens is up, what the boot loader asks again opens no other; "Exit
// Application" closes the program.
TEST_F(MainWindowTest, BrickedTowerWaitsForAVersionOrManufacturingModeThenRecovers)
{
    startUp();
    // The second argument makes the tower run only its boot loader.
    addTower(0, true);
    // No firmware version known yet, not in manufacturing mode: the check timer waits.
    ASSERT_TRUE(waitUntil([&] { return form->RecoveryCheckTimer->isActive(); }));
    spinEvents(1500); // further requests of the boot loader change nothing
    // While no version is known and manufacturing mode is off, no recovery window opens.
    EXPECT_EQ(recoveryWindowsSeen, 0);
    EXPECT_NE(form->appState, TMainForm::UpdatingAndRestarting);

    EAppState stateWhileOpen = EAppState::Startup;
    QWidget* pageWhileOpen = nullptr;
    bool checkTimerWhileOpen = true;
    QString title;
    // Records the window's state when the recovery window first opens, then presses its exit
    // button 1.5 s later; meanwhile the boot loader's repeated requests must open no second
    // window.
    onRecoveryWindow = [&](TRecoveryForm* recovery) {
        stateWhileOpen = form->appState;
        pageWhileOpen = form->PageControl->currentWidget();
        checkTimerWhileOpen = form->RecoveryCheckTimer->isActive();
        title = recovery->windowTitle();
        QTimer::singleShot(1500, recovery->exitBttn, &QPushButton::click); // the boot loader asks again
    };
    TAppOptions::instance().MfgMode = true;
    // A short check interval, so that the recovery starts soon after manufacturing mode is turned
    // on.
    form->RecoveryCheckTimer->setInterval(50);
    // Exit Application closes the main window; the test allows up to 10 s.
    ASSERT_TRUE(waitUntil([&] { return !form->isVisible(); }, 10000));
    EXPECT_EQ(recoveryWindowsSeen, 1);
    EXPECT_EQ(title, QStringLiteral("Tower Update"));
    EXPECT_EQ(stateWhileOpen, EAppState::UpdatingAndRestarting);
    EXPECT_EQ(pageWhileOpen, form->updateSheet);
    EXPECT_FALSE(checkTimerWhileOpen);
    EXPECT_EQ(recoveryWindow(), nullptr);
}

// A tower that runs only its boot loader never gets device controls: the recovery waits on the
// control page without them, then shows the device update window once. Unplugging the tower
// closes that window and the program keeps running.
TEST_F(MainWindowTest, ATowerWithoutFirmwareNeverGetsTheDeviceControls)
{
    // Added before startUp, so the tower is found while start-up settles.
    towersim::TowerSimulator& tower = addTower(0, true); // found while start-up settles
    startUp();
    ASSERT_TRUE(waitUntil([&] { return form->RecoveryCheckTimer->isActive(); }));
    EXPECT_EQ(form->appState, TMainForm::Controlling);
    EXPECT_FALSE(deviceControlsShown());

    bool controlsWhileOpen = true;
    onRecoveryWindow = [&](TRecoveryForm*) {
        // After 1.5 s, records whether device controls were shown while the window was up, then
        // unplugs the tower, which should close the window.
        QTimer::singleShot(1500, [&] { // the boot loader keeps asking meanwhile
            controlsWhileOpen = deviceControlsShown();
            tower.unplug();
        });
    };
    TAppOptions::instance().MfgMode = true;
    form->RecoveryCheckTimer->setInterval(50);
    ASSERT_TRUE(waitUntil([&] { return recoveryWindowsSeen == 1 && !tower.isPlugged() && !recoveryWindow(); },
                          10000));
    spinEvents(200);
    EXPECT_EQ(recoveryWindowsSeen, 1);
    EXPECT_FALSE(controlsWhileOpen);
    EXPECT_TRUE(form->isVisible());
    // The program keeps running in the update state after the tower is gone, still without device
    // controls.
    EXPECT_EQ(form->appState, TMainForm::UpdatingAndRestarting);
    EXPECT_FALSE(deviceControlsShown());
}

TEST_F(MainWindowTest, SensoryFlagsShowTheErrorWindowAndRestartTheTower)
{
    // Set before startUp, so the shorter interval is in place from the start.
    form->SensoryTimer->setInterval(100);
    startUp();
    QStringList captions;
    // The error window is modal: answer it from a timer while it is open.
    QTimer answer;
    // Polls every 20 ms for a modal error window, records its title and answers it with Restart.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* error = qobject_cast<TErrorForm*>(QApplication::activeModalWidget())) {
            captions.append(error->windowTitle());
            error->RestartBttn->click();
        }
    });
    answer.start(20);

    struct Case
    {
        int flags;
        const char* caption; // empty: no window
    };
    // Flags 0 open no window; flags 10 give a caption ending in its hex form 0x0A.
    for (const Case& c : {Case{0, ""}, Case{10, "Sensory Initialization Error 0x0A"}}) {
        SCOPED_TRACE(c.flags);
        captions.clear();
        // Each case starts with no tower connected and a fresh simulator.
        towers.clear();
        ASSERT_TRUE(waitUntil([&] { return TTowerManager::numTowersConnected() == 0; }));
        towersim::TowerSimulator& tower = addTower(0);
        tower.setSensoryInitFlags(c.flags);
        ASSERT_TRUE(controlling(tower));
        ASSERT_TRUE(waitUntil([&] { return received(tower, "SENSORYINIT"); }));
        // A non-empty caption means an error window is expected.
        if (*c.caption) {
            ASSERT_TRUE(waitUntil([&] { return !captions.isEmpty(); }));
            EXPECT_EQ(captions, QStringList{QString::fromLatin1(c.caption)});
            // The Restart answer must make the program send REBOOTSYSTEM to the tower.
            ASSERT_TRUE(waitUntil([&] { return received(tower, "REBOOTSYSTEM"); }));
        } else {
            // Waits 400 ms to make sure no error window appears for flags 0.
            spinEvents(400);
            EXPECT_TRUE(captions.isEmpty());
        }
    }
}

} // namespace
