#pragma once

#include "SerialEnd.h"
#include "TowerSimulator.h"

#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One simulated tower under a private device root, with every delay short, and the PC's end of
// its line already open. What the tower logs is kept, so a test can wait for what it did (a stay
// off the bus may be too short for a poll of the device entries to catch).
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
        towersim::TowerConfig c = config();
        c.logSink = [this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
            m_logChanged.notify_all();
        };
        tower = std::make_unique<towersim::TowerSimulator>(c);
        ASSERT_EQ(tower->devicePath(), root() + "/dev/ttyACM0") << tower->lastError();
        line = std::make_unique<SerialEnd>(tower->devicePath());
        ASSERT_TRUE(line->isOpen());
    }

    std::string root() const { return m_root.path().toStdString(); }

    // The number of lines logged so far: a mark for loggedInOrder.
    std::size_t logMark()
    {
        std::lock_guard lock(m_logMutex);
        return m_log.size();
    }
    // Waits until lines containing each of `parts`, in this order, are logged after `mark`.
    bool loggedInOrder(std::size_t mark, const std::vector<std::string>& parts, int timeoutMs = 3000)
    {
        std::unique_lock lock(m_logMutex);
        return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            std::size_t next = 0;
            for (std::size_t i = mark; i < m_log.size() && next < parts.size(); ++i) {
                if (m_log[i].find(parts[next]) != std::string::npos)
                    ++next;
            }
            return next == parts.size();
        });
    }
    // Whether a line containing `part` has been logged after `mark`.
    bool loggedSince(std::size_t mark, const std::string& part) { return loggedInOrder(mark, {part}, 0); }

    std::mutex m_logMutex;
    std::condition_variable m_logChanged;
    std::vector<std::string> m_log;
    QTemporaryDir m_root;
    std::unique_ptr<towersim::TowerSimulator> tower;
    std::unique_ptr<SerialEnd> line;
};

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
