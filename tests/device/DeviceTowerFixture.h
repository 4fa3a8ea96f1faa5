#pragma once
// The device windows over the program's tower manager, against simulated towers on
// pseudo-terminals under a private device root, with options of their own.
#include "AppOptions.h"
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "TowerTestSupport.h"
#include "USBSerialDeviceMonitor.h"

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class DeviceTowerTest : public ::testing::Test
{
protected:
    using TowerSetup = std::function<void(towersim::TowerSimulator&)>;

    void SetUp() override
    {
        options = std::make_unique<TAppOptions>(home.path() + QStringLiteral("/Options.ini"));
        TAppOptions::setInstance(options.get());
        TTowerManager::create();
        TTowerManager::startup();
    }

    // Close the window under test first; freed windows are deleted here.
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TTowerManager::shutdown();
        TTowerManager::destroy();
        TUSBSerialDeviceMonitor::freeInstance();
        towers.clear();
        TAppOptions::setInstance(nullptr);
    }

    // A tower set up by `beforePlug`, then plugged in.
    towersim::TowerSimulator& addTower(int index = 0, const TowerSetup& beforePlug = {})
    {
        return plugSimulatedTower(towers, root.path(), index, beforePlug);
    }

    // The first summary of `tower` is in the property store.
    static bool summaryRead(const towersim::TowerSimulator& tower)
    {
        return waitUntil([&] {
            return TTowerManager::isTowerConnected() && TTowerManager::strValue(QStringLiteral("SERIAL")) ==
                                                            QString::fromStdString(tower.item("SERIAL"));
        });
    }

    // addTower, then its first summary read.
    towersim::TowerSimulator& plugTower(int index = 0, const TowerSetup& beforePlug = {})
    {
        towersim::TowerSimulator& tower = addTower(index, beforePlug);
        EXPECT_TRUE(summaryRead(tower));
        return tower;
    }

    static bool received(const towersim::TowerSimulator& tower, const std::string& command)
    {
        const auto all = tower.receivedCommands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }

    ScopedDataHome home;
    TScopedDeviceRoot root;
    std::unique_ptr<TAppOptions> options;
    std::vector<std::unique_ptr<towersim::TowerSimulator>> towers;
};
