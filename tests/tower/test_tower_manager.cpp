// The tower manager's lifecycle against simulated towers: real pseudo-terminals published under a
// private device root, found by the USB monitor, opened by the comms module.
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerSimulator.h"
#include "TowerTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own device root, log folder, USB monitor and recording listener. The
// simulators publish pseudo-terminals under that root, and the monitor finds them there.
class TowerManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { TLogger::openInFolder(logDir.path()); }

    // The manager is shut down and released before the simulators whose terminals it may still
    // hold open. The logger is closed last, after everything that could still write to it.
    void TearDown() override
    {
        if (manager)
            manager->shutdown();
        manager.reset();
        towers.clear();
        TLogger::close();
    }

    // A short responseTimeoutMs lets a test reach a silent tower's timeout quickly. The monitor is
    // borrowed, not owned. It is declared before manager, so it is destroyed after it.
    void start(int responseTimeoutMs = 15000)
    {
        TTowerManagerSettings settings;
        settings.responseTimeoutMs = responseTimeoutMs;
        manager = std::make_unique<TTowerManagerCore>(settings, &monitor);
        manager->addListener(&listener);
        manager->startup();
    }

    // firstIndex picks the tower's terminal and keeps its serial unique, so index 1 gives
    // "TV7314-1". A silent tower is built unplugged, made silent, and only then plugged in, so it
    // never answers even the first summary. The reference stays valid as the vector grows because
    // each simulator sits behind a unique_ptr.
    towersim::TowerSimulator& addTower(int firstIndex = 0, bool silent = false)
    {
        towersim::TowerConfig config;
        config.root = root.path().toStdString();
        config.firstIndex = firstIndex;
        config.identity.serial = "TV7314-" + std::to_string(firstIndex);
        config.plugIn = !silent;
        towers.push_back(std::make_unique<towersim::TowerSimulator>(config));
        if (silent) {
            towers.back()->setSilent(true);
            towers.back()->plug();
        }
        return *towers.back();
    }

    // Counts add up over the whole test unless listener.events is cleared, so a test waiting for a
    // second event passes count 2.
    bool waitFor(const QString& event, int count = 1, int timeoutMs = 5000)
    {
        return waitUntil([&] { return listener.count(event) >= count; }, timeoutMs);
    }

    bool waitForDetails(int count = 1)
    {
        return waitUntil([&] { return listener.detailsCalls().size() >= count; }, 5000);
    }

    // The names of every property in the store, as a first summary reports them.
    QStringList storeNames() const
    {
        QStringList names;
        // The flag entries are left out because the full details call does not list them. The
        // case-insensitive sort gives the order that call is expected to use.
        for (const auto& [name, property] : manager->properties()) {
            if (name != QLatin1String("sysflags") && name != QLatin1String("statflags") &&
                name != QLatin1String("batstat"))
                names.append(name);
        }
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        return names;
    }

    TScopedDeviceRoot root;
    QTemporaryDir logDir;
    TUSBSerialDeviceMonitor monitor;
    TRecordingListener listener;
    std::unique_ptr<TTowerManagerCore> manager;
    std::vector<std::unique_ptr<towersim::TowerSimulator>> towers;
};

TEST_F(TowerManagerTest, PluggingInConnectsAndReportsEveryPropertyOnce)
{
    start();
    towersim::TowerSimulator& tower = addTower();
    ASSERT_TRUE(waitFor(QStringLiteral("connected")));
    EXPECT_EQ(listener.events.first(), QStringLiteral("connected"));
    EXPECT_TRUE(manager->isTowerConnected());
    EXPECT_EQ(manager->devicePort(), tower.comPortNumber());
    ASSERT_TRUE(waitUntil([&] { return manager->isSummaryTimerActive(); }));

    // The trigger mode is announced on its own when decoded; then one call carries everything.
    const QStringList calls = listener.detailsCalls();
    // A connection gives two details calls: TriggerMode on its own, then one comma-joined list of
    // everything.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.first(), QStringLiteral("TriggerMode"));
    const QStringList all = calls.last().split(QLatin1Char(','));
    EXPECT_EQ(all, storeNames());
    // A set of the same size as the list means no property is reported twice.
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), all.size());
    EXPECT_EQ(manager->strValue(QStringLiteral("NAME")), QString::fromStdString(tower.item("NAME")));

    // The same summary again changes nothing.
    listener.events.clear();
    manager->getDeviceSummary();
    ASSERT_TRUE(waitUntil([&] { return manager->isSummaryTimerActive(); }));
    spinEvents(100);
    // A repeated summary with unchanged values must produce no listener event.
    EXPECT_TRUE(listener.events.isEmpty());

    tower.unplug();
    ASSERT_TRUE(waitFor(QStringLiteral("disconnected")));
    EXPECT_FALSE(manager->isTowerConnected());
    EXPECT_EQ(manager->devicePort(), -1);
}

TEST_F(TowerManagerTest, SecondTowerIsRefusedAndTheFirstKeepsWorking)
{
    start();
    towersim::TowerSimulator& first = addTower(0);
    ASSERT_TRUE(waitForDetails(2));
    towersim::TowerSimulator& second = addTower(1);
    ASSERT_TRUE(waitFor(QStringLiteral("error")));
    // The refused second tower still counts as attached.
    EXPECT_EQ(manager->numTowersConnected(), 2);

    second.unplug();
    ASSERT_TRUE(waitFor(QStringLiteral("disconnected")));
    EXPECT_TRUE(manager->isTowerConnected());
    bool done = false;
    // The callback reports success only after the tower answers. The value is checked both in the
    // store and on the simulated tower.
    ASSERT_TRUE(manager->setMasterVolume(17, [&](bool ok) { done = ok; }));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 17);
    EXPECT_EQ(first.item("MVOL"), "17");

    // Unplugging the open tower while another is attached does not open the other.
    addTower(1);
    ASSERT_TRUE(waitFor(QStringLiteral("error"), 2));
    first.unplug();
    ASSERT_TRUE(waitFor(QStringLiteral("disconnected"), 2));
    // The pause gives a wrongful connection to the other tower time to show up.
    spinEvents(500);
    EXPECT_FALSE(manager->isTowerConnected());
    EXPECT_EQ(listener.count(QStringLiteral("connected")), 1);
}

TEST_F(TowerManagerTest, SuspendAndResumeReconnectWithANewSummary)
{
    start();
    towersim::TowerSimulator& tower = addTower();
    ASSERT_TRUE(waitForDetails(2));
    listener.events.clear();
    tower.clearReceivedCommands();

    manager->suspend();
    EXPECT_FALSE(manager->isTowerConnected());
    // While suspended, callback commands are refused at once.
    EXPECT_FALSE(manager->setMute(true, [](bool) {}));
    tower.replug(); // comes and goes unheard while suspended
    spinEvents(600);
    EXPECT_TRUE(listener.events.isEmpty());

    manager->resume();
    ASSERT_TRUE(waitForDetails(2));
    // Resume reports a disconnect, then a new connect. The tower has received only "summary", so
    // nothing refused during suspension reached it.
    EXPECT_EQ(listener.events.mid(0, 2),
              (QStringList{QStringLiteral("disconnected"), QStringLiteral("connected")}));
    EXPECT_EQ(tower.receivedCommands(), std::vector<std::string>{"summary"});
    EXPECT_TRUE(manager->isTowerConnected());
}

TEST_F(TowerManagerTest, SilentTowerGivesOneErrorAndBlocksCallbackCommandsUntilItAnswers)
{
    start(300);
    towersim::TowerSimulator& tower = addTower(0, true);
    ASSERT_TRUE(waitFor(QStringLiteral("connected")));
    ASSERT_TRUE(waitFor(QStringLiteral("error")));
    spinEvents(500);
    // The wait makes sure a silent tower raises one error, not one per retry.
    EXPECT_EQ(listener.count(QStringLiteral("error")), 1);
    EXPECT_TRUE(listener.detailsCalls().isEmpty());

    tower.setSilent(false);
    manager->getDeviceSummary();
    ASSERT_TRUE(waitForDetails(2));

    tower.setSilent(true);
    bool done = false;
    ASSERT_TRUE(manager->setMasterVolume(25, [&](bool ok) { done = ok; }));
    ASSERT_TRUE(waitFor(QStringLiteral("error"), 2));
    spinEvents(500);
    EXPECT_EQ(listener.count(QStringLiteral("error")), 2);
    // After a timeout, callback commands and the record command stay refused until the late answer
    // comes in.
    EXPECT_FALSE(manager->setMute(true, [](bool) {}));
    EXPECT_FALSE(manager->sendRecordCommand());

    tower.sendRaw("25\r\n"); // the late answer
    // The late answer still completes the waiting callback and stores its value.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 25);
    tower.setSilent(false);
    bool muted = false;
    ASSERT_TRUE(manager->setMute(true, [&](bool ok) { muted = ok; }));
    ASSERT_TRUE(waitUntil([&] { return muted; }));
}

TEST_F(TowerManagerTest, VoiceCommandsAndPropertyNotificationsFromTheTower)
{
    start();
    towersim::TowerSimulator& tower = addTower();
    ASSERT_TRUE(waitForDetails(2));
    // With the same object as recording listener, REQRECORD shows up as "begin" in the same event
    // list, ahead of details:MVOL.
    manager->addRecordingListener(&listener);
    listener.events.clear();
    const int volume = manager->intValue(QStringLiteral("MVOL"));
    tower.sendNotification("REQRECORD");
    // The notification names "mvol" in lower case, and MVOL is still updated.
    tower.sendNotification("mvol", std::to_string(manager->intValue(QStringLiteral("MVOL")) + 3));
    ASSERT_TRUE(waitForDetails(1)) << listener.events.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(listener.events, (QStringList{QStringLiteral("begin"), QStringLiteral("details:MVOL")}));
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), volume + 3);
    manager->removeRecordingListener(&listener);
}

} // namespace
