#pragma once

#include "SerialEnd.h"
#include "TowerSimulator.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// One simulated tower under a private device root, with every delay short, and the PC's end of
// its line already open.
class SimFixture : public ::testing::Test
{
protected:
    static towersim::TowerTiming quickTiming()
    {
        towersim::TowerTiming t;
        t.rebootDelayMs = 150;
        t.bootLoaderDelayMs = 150;
        t.bootRequestIntervalMs = 100;
        t.bootLoaderRetryMs = 50;
        t.dspUpdateDelayMs = 50;
        t.dspUpdateGapMs = 10;
        t.dspUpdateSteps = 3;
        return t;
    }

    towersim::TowerConfig config() const
    {
        towersim::TowerConfig c;
        c.root = m_root.path().toStdString();
        c.timing = quickTiming();
        return c;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        tower = std::make_unique<towersim::TowerSimulator>(config());
        ASSERT_EQ(tower->devicePath(), root() + "/dev/ttyACM0") << tower->lastError();
        line = std::make_unique<SerialEnd>(tower->devicePath());
        ASSERT_TRUE(line->isOpen());
    }

    std::string root() const { return m_root.path().toStdString(); }

    QTemporaryDir m_root;
    std::unique_ptr<towersim::TowerSimulator> tower;
    std::unique_ptr<SerialEnd> line;
};

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
