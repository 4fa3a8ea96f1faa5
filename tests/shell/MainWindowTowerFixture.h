#pragma once
// The main window against simulated towers: real pseudo-terminals under a private device root,
// found by the USB monitor and driven by the program's tower manager. The window runs without a
// recording module: start-up goes straight on to the tower link.
#include "AppOptions.h"
#include "MainFrm.h"
#include "ProcessInit.h"
#include "RecoveryFrm.h"
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "TowerTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class MainWindowTowerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TMainForm::startRecordingModule = false;
        ProcessInit::initialise();
        TTowerManager::create();
        form = std::make_unique<TMainForm>();
        form->settleDelayMs = 1000;
        // The device update window checks for updates when it opens: by default it asks a loopback
        // port where nothing listens.
        TAppOptions::instance().velunorServerURL =
            QStringLiteral("http://127.0.0.1:%1/").arg(noServer.port());

        QObject::connect(&recoveryWatch, &QTimer::timeout, [this] {
            TRecoveryForm* recovery = recoveryWindow();
            if (!recovery || recovery == lastRecoveryWindow.data())
                return;
            lastRecoveryWindow = recovery;
            ++recoveryWindowsSeen;
            if (onRecoveryWindow)
                onRecoveryWindow(recovery);
        });
        recoveryWatch.start(20);
    }

    void TearDown() override
    {
        recoveryWatch.stop();
        form.reset();
        TTowerManager::shutdown();
        TTowerManager::destroy();
        TUSBSerialDeviceMonitor::freeInstance();
        towers.clear();
        ProcessInit::finalise();
    }

    // Shows the window and passes the start-up gate that the recording module's first idle
    // report opens.
    void startUp()
    {
        bool completed = false;
        QObject::connect(form.get(), &TMainForm::startupCompleted, [&] { completed = true; });
        form->OnShown = {};
        form->show();
        form->registerTowerListeners();
        form->recordingModuleReady();
        ASSERT_TRUE(waitUntil([&] { return completed; }));
    }

    // `beforePlug` sets the tower up before the program can see it.
    towersim::TowerSimulator& addTower(int index, bool bricked = false,
                                       const std::function<void(towersim::TowerSimulator&)>& beforePlug = {})
    {
        return plugSimulatedTower(towers, root.path(), index, beforePlug, bricked);
    }

    bool deviceControlsShown() const
    {
        return !form->VolumeSlider->isHidden() && !form->MuteBttn->isHidden() &&
               !form->MixerBttn->isHidden() && form->DeviceMenu->menuAction()->isVisible();
    }

    // Controlling with the device controls, and the first summary decoded.
    bool controlling(towersim::TowerSimulator& tower, int timeoutMs = 5000)
    {
        return waitUntil(
            [&] {
                return form->appState == TMainForm::Controlling && deviceControlsShown() &&
                       TTowerManager::strValue(QStringLiteral("FWVERSION")) ==
                           QString::fromStdString(tower.item("FWVERSION"));
            },
            timeoutMs);
    }

    static bool received(const towersim::TowerSimulator& tower, const std::string& command)
    {
        for (const std::string& c : tower.receivedCommands())
            if (c == command)
                return true;
        return false;
    }

    static int receivedStartingWith(const towersim::TowerSimulator& tower, const std::string& prefix)
    {
        int n = 0;
        for (const std::string& c : tower.receivedCommands())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    // The device update window while it is the active modal window.
    static TRecoveryForm* recoveryWindow()
    {
        return qobject_cast<TRecoveryForm*>(QApplication::activeModalWidget());
    }

    // The device update window is modal: while it is open, the test goes on from the window's
    // event loop. `onRecoveryWindow` runs once for every device update window that opens (it must
    // not block: clicks that open further windows go through QTimer::singleShot).
    std::function<void(TRecoveryForm*)> onRecoveryWindow;
    int recoveryWindowsSeen = 0;

    ScopedDataHome home;
    TScopedDeviceRoot root;
    ReservedPort noServer;
    std::unique_ptr<TMainForm> form;
    std::vector<std::unique_ptr<towersim::TowerSimulator>> towers;

private:
    QTimer recoveryWatch;
    QPointer<TRecoveryForm> lastRecoveryWindow;
};
