#include "FakeUsbDevice.h"
#include "Logger.h"
#include "TestUtils.h"
#include "USBSerialDeviceMonitor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

namespace {

const QString kTowerVid = QStringLiteral("VID_7A51");
const QString kTowerPid = QStringLiteral("PID_7314");

class Listener : public IUSBSerialDeviceEventListener
{
public:
    void deviceAdded(const TUSBSerialDeviceInfo& device) override
    {
        events << QLatin1Char('+') + device.name;
    }
    void deviceRemoved(const TUSBSerialDeviceInfo& device) override
    {
        events << QLatin1Char('-') + device.name;
    }
    QStringList events;
};

// The log of one test, read back after close() has written every queued line.
class ScopedLog
{
public:
    ScopedLog() { TLogger::openInFolder(m_dir.path()); }
    ~ScopedLog() { TLogger::close(); }
    int count(const QByteArray& text)
    {
        TLogger::close();
        QFile f(m_dir.filePath(QStringLiteral("diagnostic.log")));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(text)) : -1;
    }

private:
    QTemporaryDir m_dir;
};

// A simulated tower's USB device in a fake tree under a temporary device root; the tree itself
// is made by the first publish, after the monitor has started.
class FakeTreeTest : public ::testing::Test
{
protected:
    FakeTreeTest()
        : m_rootEnv("PODESKA_DEVICE_ROOT", m_root.path().toLocal8Bit()), m_modeEnv("PODESKA_DISCOVERY", {})
    {
        openpty(&m_master, &m_slave, m_slaveName, nullptr, nullptr);
    }
    ~FakeTreeTest() override
    {
        ::close(m_master);
        ::close(m_slave);
    }

    bool publish(int index)
    {
        std::string error;
        const bool ok = m_usb.publish(m_slaveName, index, index, error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

    QTemporaryDir m_root;
    ScopedEnv m_rootEnv;
    ScopedEnv m_modeEnv;
    int m_master = -1;
    int m_slave = -1;
    char m_slaveName[128] = {};
    towersim::FakeUsbDevice m_usb{m_root.path().toStdString(), towersim::UsbIdentity{}};
    Listener m_listener;
};

// Only events can wake the monitor here: its safety rescan is far beyond any wait below.
TEST_F(FakeTreeTest, EventsReportATowerThatComesAndGoesWithoutPolling)
{
    TUSBMonitorSettings settings;
    settings.safetyRescanMs = 600000;
    TUSBSerialDeviceMonitor monitor(settings);
    monitor.addListener(kTowerVid, kTowerPid, &m_listener);
    monitor.Start();
    EXPECT_EQ(monitor.discoveryMode(), EDiscoveryMode::FileEvents);

    // At rest, after its first scan, the thread does not wake.
    ASSERT_TRUE(waitUntil([&] { return monitor.scanCount() >= 1; }));
    spinEvents(3 * TUSBSerialDeviceMonitor::kCycleSleepMs);
    EXPECT_EQ(monitor.scanCount(), 1u);

    // The folders do not exist yet: the watch waits for them above.
    ASSERT_TRUE(publish(0));
    ASSERT_TRUE(waitUntil([&] { return m_listener.events.size() == 1; }));
    EXPECT_EQ(m_listener.events.front(), QStringLiteral("+Torvik (ttyACM0)"));

    m_usb.withdraw();
    ASSERT_TRUE(waitUntil([&] { return m_listener.events.size() == 2; }));
    EXPECT_EQ(m_listener.events.back(), QStringLiteral("-Torvik (ttyACM0)"));

    // The watched folders go away and come back: the watch follows them.
    ASSERT_TRUE(QDir(m_root.filePath(QStringLiteral("sys"))).removeRecursively());
    ASSERT_TRUE(QDir(m_root.filePath(QStringLiteral("dev"))).removeRecursively());
    ASSERT_TRUE(publish(2));
    ASSERT_TRUE(waitUntil([&] { return m_listener.events.size() == 3; }));
    EXPECT_EQ(m_listener.events.back(), QStringLiteral("+Torvik (ttyACM2)"));
    EXPECT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 1);
}

TEST_F(FakeTreeTest, ForcedScanFindsTowersUnderADeviceRoot)
{
    const struct
    {
        const char* name;
        bool setting;
        QByteArray env;
    } cases[] = {{"setting", true, {}}, {"environment", false, "scan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env("PODESKA_DISCOVERY", c.env);
        ScopedLog log;
        TUSBMonitorSettings settings;
        settings.forceScan = c.setting;
        settings.scanIntervalMs = 20;
        TUSBSerialDeviceMonitor monitor(settings);
        Listener listener;
        monitor.addListener(kTowerVid, kTowerPid, &listener);
        monitor.Start();
        EXPECT_EQ(monitor.discoveryMode(), EDiscoveryMode::Scan);

        ASSERT_TRUE(publish(1));
        ASSERT_TRUE(waitUntil([&] { return listener.events.size() == 1; }));
        m_usb.withdraw();
        ASSERT_TRUE(waitUntil([&] { return listener.events.size() == 2; }));
        EXPECT_EQ(listener.events,
                  QStringList({QStringLiteral("+Torvik (ttyACM1)"), QStringLiteral("-Torvik (ttyACM1)")}));
        monitor.shutdown();
        EXPECT_EQ(
            log.count("USB monitor: device events are turned off; looking for serial ports every 20 ms."), 1);
    }
}

// No device root and no udevd (the control file is missing): the scan, logged once however
// often it runs and however often the monitor starts.
TEST(UsbDiscoveryMode, WithoutUdevTheScanIsUsedAndLoggedOnce)
{
    ScopedEnv root("PODESKA_DEVICE_ROOT", {});
    ScopedEnv mode("PODESKA_DISCOVERY", {});
    QTemporaryDir run;
    ScopedLog log;
    TUSBMonitorSettings settings;
    settings.udevControlPath = run.filePath(QStringLiteral("control"));
    settings.scanIntervalMs = 5;
    TUSBSerialDeviceMonitor monitor(settings);
    EXPECT_EQ(monitor.discoveryMode(), EDiscoveryMode::NotStarted);
    for (int start = 0; start < 2; ++start) {
        monitor.Start();
        EXPECT_EQ(monitor.discoveryMode(), EDiscoveryMode::Scan);
        const quint64 scans = monitor.scanCount();
        ASSERT_TRUE(waitUntil([&] { return monitor.scanCount() >= scans + 5; }));
        monitor.shutdown();
    }
    EXPECT_EQ(log.count("USB monitor: udev is not running (no " + settings.udevControlPath.toUtf8() +
                        "); looking for serial ports every 5 ms."),
              1);
    EXPECT_EQ(log.count("USB monitor:"), 1);
}

// With udevd's control file present the udev monitor is used, and the owner still wakes the
// thread for a rescan at once (without udevd nothing else can wake it within the test).
TEST(UsbDiscoveryMode, WithUdevTheThreadWaitsForEventsAndIsWokenByItsOwner)
{
    ScopedEnv root("PODESKA_DEVICE_ROOT", {});
    ScopedEnv mode("PODESKA_DISCOVERY", {});
    QTemporaryDir run;
    QFile control(run.filePath(QStringLiteral("control")));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    TUSBMonitorSettings settings;
    settings.udevControlPath = control.fileName();
    settings.safetyRescanMs = 600000;
    TUSBSerialDeviceMonitor monitor(settings);
    monitor.Start();
    if (monitor.discoveryMode() == EDiscoveryMode::Scan)
        GTEST_SKIP() << "no netlink socket for udev events on this machine";
    EXPECT_EQ(monitor.discoveryMode(), EDiscoveryMode::UdevEvents);
    ASSERT_TRUE(waitUntil([&] { return monitor.scanCount() >= 1; }));
    const quint64 scans = monitor.scanCount();
    monitor.stopEnumeration();
    monitor.startEnumeration();
    ASSERT_TRUE(waitUntil([&] { return monitor.scanCount() > scans; }));
    monitor.shutdown();
}

} // namespace
