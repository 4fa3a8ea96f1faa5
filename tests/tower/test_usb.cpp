/*
 * Tests the USB serial device info record, the parsing of USB identity strings, the listing of
 * serial ports from a kernel device tree, and the monitor that reports ports coming and going to
 * listeners registered by vendor and product. FakeSysfs builds a kernel-like tty tree in a
 * temporary folder and points PODESKA_DEVICE_ROOT at it, so tests add or remove ports by making or
 * deleting links. RecordingListener turns each report into a "+" or "-" line and notes whether it
 * arrived off the UI thread. The UsbMonitorTest fixture declares the tree before the monitor, so
 * the root is set before the monitor is built and restored only after it is destroyed.
 */
#include "Logger.h"
#include "SysfsSerialPorts.h"
#include "TestUtils.h"
#include "USBSerialDeviceMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// Registration strings in the upper-case "VID_xxxx" form; matching is case-sensitive, so
// "VID_7a51" counts no devices.
const QString kTowerVid = QStringLiteral("VID_7A51");
const QString kTowerPid = QStringLiteral("PID_7314");

// A kernel device tree in a temporary folder, published as PODESKA_DEVICE_ROOT and laid out as
// the kernel does: /sys/class/tty/<tty> links (relatively) to the tty folder below its device,
// whose "device" link leads back up to the USB interface (or a usb-serial port folder below it).
class FakeSysfs
{
public:
    // Keeps the previous root so the destructor can put it back.
    FakeSysfs() : m_oldRoot(qgetenv("PODESKA_DEVICE_ROOT"))
    {
        qputenv("PODESKA_DEVICE_ROOT", m_dir.path().toLocal8Bit());
        // The class folder exists from the start, so a listing of an empty tree finds a folder
        // with no entries.
        QDir(m_dir.path()).mkpath(QStringLiteral("sys/class/tty"));
    }
    ~FakeSysfs() { qputenv("PODESKA_DEVICE_ROOT", m_oldRoot); }

    // With `viaPortDir` the tty hangs below a port folder of the interface, as usb-serial does.
    void addUsbTty(const QString& tty, const QString& vid, const QString& pid, const QString& product,
                   const QString& serial, const QString& usbPath, bool viaPortDir = false)
    {
        // The USB device folder, e.g. usbPath "1-1" gives ".../usb1/1-1", holding the idVendor and
        // idProduct attributes.
        const QString dev = path(QStringLiteral("sys/devices/pci0000:00/usb1/") + usbPath);
        QDir().mkpath(dev);
        write(dev + QStringLiteral("/idVendor"), vid);
        write(dev + QStringLiteral("/idProduct"), pid);
        // Product and serial are left out when empty; the ttyUSB3 case shows the display name then
        // falls back to the tty name and the identity's instance to the USB path.
        if (!product.isEmpty())
            write(dev + QStringLiteral("/product"), product);
        if (!serial.isEmpty())
            write(dev + QStringLiteral("/serial"), serial);
        // The interface folder is named "<usbPath>:1.0", e.g. "1-1/1-1:1.0".
        QString deviceDir = dev + QLatin1Char('/') + usbPath + QStringLiteral(":1.0");
        if (viaPortDir)
            deviceDir += QLatin1Char('/') + tty;
        addTty(tty, deviceDir);
    }
    void addPlainTty(const QString& tty)
    {
        // A tty whose device has no idVendor, so it is listed with an empty identity.
        addTty(tty, path(QStringLiteral("sys/devices/platform/serial8250")));
    }
    void addVirtualTty(const QString& tty)
    {
        // A virtual tty gets no "device" link at all; the listing leaves it out, giving three
        // ports from four ttys.
        const QString ttyDir = path(QStringLiteral("sys/devices/virtual/tty/") + tty);
        QDir().mkpath(ttyDir);
        QFile::link(relative(classDir(), ttyDir), classDir() + QLatin1Char('/') + tty);
    }
    // Only the class entry is removed; the device folders stay, which is enough for the monitor to
    // report the port gone.
    void remove(const QString& tty) { QFile::remove(classDir() + QLatin1Char('/') + tty); }

private:
    QString path(const QString& rel) const { return m_dir.filePath(rel); }
    QString classDir() const { return path(QStringLiteral("sys/class/tty")); }
    static QString relative(const QString& from, const QString& to)
    {
        // Links are relative, so they resolve inside the temporary folder wherever it lives.
        return QDir(from).relativeFilePath(to);
    }
    void addTty(const QString& tty, const QString& deviceDir)
    {
        const QString ttyDir = deviceDir + QStringLiteral("/tty/") + tty;
        QDir().mkpath(ttyDir);
        // From "<deviceDir>/tty/<tty>/device", "../../.." reaches the parent of deviceDir, so
        // adding its last name points back at deviceDir, e.g. "../../../1-1:1.0".
        QFile::link(QStringLiteral("../../../") + QFileInfo(deviceDir).fileName(),
                    ttyDir + QStringLiteral("/device"));
        // The class entry, e.g. "../../devices/pci0000:00/usb1/1-1/1-1:1.0/tty/ttyACM0".
        QFile::link(relative(classDir(), ttyDir), classDir() + QLatin1Char('/') + tty);
    }
    static void write(const QString& file, const QString& text)
    {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8() + '\n');
    }

    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
};

// Records every report as "+<description>" or "-<description>" and checks the thread.
class RecordingListener : public IUSBSerialDeviceEventListener
{
public:
    void deviceAdded(const TUSBSerialDeviceInfo& device) override { record('+', device); }
    void deviceRemoved(const TUSBSerialDeviceInfo& device) override { record('-', device); }

    // Reports in arrival order, across all registrations of this listener.
    QStringList events;
    // Sticky: once any report comes on another thread it stays true.
    bool offUiThread = false;
    // Runs after the report is recorded, letting a test remove listeners or throw from inside a
    // delivery.
    std::function<void()> onEvent;

private:
    void record(char kind, const TUSBSerialDeviceInfo& device)
    {
        offUiThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        events << QLatin1Char(kind) + device.description();
        if (onEvent)
            onEvent();
    }
};

TEST(UsbSerialDeviceInfo, PropertiesAndEquality)
{
    TUSBSerialDeviceInfo info(kTowerVid, kTowerPid, QStringLiteral("Torvik (ttyACM0)"), 1);
    // The description is "PID, VID, port number, name".
    EXPECT_EQ(info.description(), QStringLiteral("PID_7314, VID_7A51, 1, Torvik (ttyACM0)"));

    info.setProperty(QStringLiteral("Volume"), 12);
    info.setProperty(QStringLiteral("Muted"), true);
    info.setProperty(QStringLiteral("Name"), "Room 4");
    // Values convert on read: true reads as "1", non-numeric text and missing names read as 0 or
    // false, and lookup is case-sensitive.
    EXPECT_EQ(info.strValue(QStringLiteral("Volume")), QStringLiteral("12"));
    EXPECT_EQ(info.intValue(QStringLiteral("Volume")), 12);
    EXPECT_EQ(info.strValue(QStringLiteral("Muted")), QStringLiteral("1"));
    EXPECT_TRUE(info.boolValue(QStringLiteral("Muted")));
    EXPECT_EQ(info.intValue(QStringLiteral("Name")), 0);
    EXPECT_FALSE(info.boolValue(QStringLiteral("Name")));
    EXPECT_EQ(info.intValue(QStringLiteral("missing")), 0);
    EXPECT_EQ(info.getProperty(QStringLiteral("volume")), nullptr);

    // Same value gives false; the string "13" against the int 12 and a new name both count as
    // changes.
    EXPECT_FALSE(info.setPropertyIfChanged(QStringLiteral("Volume"), 12));
    EXPECT_TRUE(info.setPropertyIfChanged(QStringLiteral("Volume"), QStringLiteral("13")));
    EXPECT_TRUE(info.setPropertyIfChanged(QStringLiteral("New"), false));
    EXPECT_EQ(info.strValue(QStringLiteral("New")), QStringLiteral("0"));

    // The clone is independent: setting Volume to 1 afterwards leaves the copy at 13, while the
    // connection time is carried over.
    const auto copy = info.clone();
    info.setProperty(QStringLiteral("Volume"), 1);
    EXPECT_EQ(copy->intValue(QStringLiteral("Volume")), 13);
    EXPECT_EQ(copy->connectionTime, info.connectionTime);

    // Equality ignores the name but compares port number and the case of the VID and PID.
    const struct
    {
        TUSBSerialDeviceInfo other;
        bool equal;
    } cases[] = {
        {{kTowerVid, kTowerPid, QStringLiteral("other name"), 1}, true},
        {{kTowerVid, kTowerPid, QString(), 2}, false},
        {{QStringLiteral("VID_7a51"), kTowerPid, QString(), 1}, false},
        {{kTowerVid, QStringLiteral("PID_7315"), QString(), 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info.equals(&c.other), c.equal) << c.other.description().toStdString();
    EXPECT_FALSE(info.equals(nullptr));
}

// Only the upper-case "USB\" prefix with VID, PID and an instance part is accepted; the VID keeps
// the case given.
TEST(UsbIdentity, PatternTakesVendorAndProductFromUsbIdentitiesOnly)
{
    const struct
    {
        const char* identity;
        const char* vid;
        const char* pid;
    } cases[] = {
        {"USB\\VID_7A51&PID_7314\\TWR00042", "VID_7A51", "PID_7314"},
        {"USB\\VID_6c2e&PID_7314\\1-1.2", "VID_6c2e", "PID_7314"},
        {"USB\\VID_7A51&PID_7314", nullptr, nullptr},
        {"usb\\VID_7A51&PID_7314\\x", nullptr, nullptr},
        {"FTDIBUS\\VID_0403+PID_6001\\0000", nullptr, nullptr},
        {"ACPI\\PNP0501\\1", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        QString vid;
        QString pid;
        EXPECT_EQ(TUSBSerialDeviceMonitor::parseIdentity(QString::fromLatin1(c.identity), vid, pid),
                  c.vid != nullptr)
            << c.identity;
        if (c.vid) {
            EXPECT_EQ(vid, QLatin1String(c.vid));
            EXPECT_EQ(pid, QLatin1String(c.pid));
        }
    }
}

TEST(UsbIdentity, SysfsPortsCarryIdentityAndDisplayName)
{
    FakeSysfs sys;
    sys.addUsbTty(QStringLiteral("ttyACM0"), QStringLiteral("7a51"), QStringLiteral("7314"),
                  QStringLiteral("Torvik"), QStringLiteral("TWR00042"), QStringLiteral("1-1"));
    sys.addUsbTty(QStringLiteral("ttyUSB3"), QStringLiteral("6c2e"), QStringLiteral("7314"), QString(),
                  QString(), QStringLiteral("1-2"), true);
    sys.addPlainTty(QStringLiteral("ttyS0"));
    sys.addVirtualTty(QStringLiteral("tty1"));

    // Expected in tty-name order, with the virtual tty1 left out.
    const auto ports = listSysfsSerialPorts();
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].ttyName, QStringLiteral("ttyACM0"));
    EXPECT_EQ(ports[0].identity, QStringLiteral("USB\\VID_7A51&PID_7314\\TWR00042"));
    EXPECT_EQ(ports[0].displayName(), QStringLiteral("Torvik (ttyACM0)"));
    EXPECT_EQ(ports[1].ttyName, QStringLiteral("ttyS0"));
    EXPECT_TRUE(ports[1].identity.isEmpty());
    // Hex is upper-cased and, lacking a serial, the USB path "1-2" becomes the instance.
    EXPECT_EQ(ports[2].identity, QStringLiteral("USB\\VID_6C2E&PID_7314\\1-2"));
    EXPECT_EQ(ports[2].displayName(), QStringLiteral("ttyUSB3"));
}

class UsbMonitorTest : public ::testing::Test
{
protected:
    // No serial is written, so each tower's identity ends in its USB path.
    void addTower(const QString& tty, const QString& usbPath, const QString& pid = QStringLiteral("7314"))
    {
        sys.addUsbTty(tty, QStringLiteral("7a51"), pid, QStringLiteral("Torvik"), QString(), usbPath);
    }
    // Waits for `n` reports, then a little longer to see that no more come.
    bool settle(const RecordingListener& l, int n)
    {
        const bool reached = waitUntil([&] { return l.events.size() >= n; }, 3000);
        // Three monitor cycles more, so any extra late report is counted.
        spinEvents(3 * TUSBSerialDeviceMonitor::kCycleSleepMs);
        // True only for exactly n reports, so duplicates fail too.
        return reached && l.events.size() == n;
    }

    FakeSysfs sys;
    TUSBSerialDeviceMonitor monitor;
    RecordingListener tower;
    RecordingListener other;
};

TEST_F(UsbMonitorTest, ReportsAdditionsRemovalsAndMovesToMatchingListeners)
{
    addTower(QStringLiteral("ttyACM0"), QStringLiteral("1-1"));
    addTower(QStringLiteral("ttyACM1"), QStringLiteral("1-2"));
    addTower(QStringLiteral("ttyACM2"), QStringLiteral("1-3"), QStringLiteral("7315"));
    sys.addPlainTty(QStringLiteral("ttyS0"));
    monitor.addListener(kTowerVid, kTowerPid, &tower);
    monitor.addListener(QStringLiteral("VID_6C2E"), kTowerPid, &other);
    monitor.Start();

    // Both towers in one cycle, the one enumerated last first.
    ASSERT_TRUE(settle(tower, 2)) << tower.events.join(u';').toStdString();
    // Port numbers are one above the tty's number: ttyACM1 gives 2, ttyACM0 gives 1.
    EXPECT_EQ(tower.events, QStringList({QStringLiteral("+PID_7314, VID_7A51, 2, Torvik (ttyACM1)"),
                                         QStringLiteral("+PID_7314, VID_7A51, 1, Torvik (ttyACM0)")}));
    EXPECT_FALSE(tower.offUiThread);
    // Counts include the PID_7315 tower, which no listener asked for.
    EXPECT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 2);
    EXPECT_EQ(monitor.numConnected(QStringLiteral("VID_7a51"), kTowerPid), 0);
    EXPECT_EQ(monitor.numConnected(kTowerVid, QStringLiteral("PID_7315")), 1);

    // A tower that comes back on another port: removed, then added, in the same cycle.
    tower.events.clear();
    sys.remove(QStringLiteral("ttyACM1"));
    // The same USB path reappears as ttyACM4, so it is a removal of port 2 and an addition of port
    // 5.
    addTower(QStringLiteral("ttyACM4"), QStringLiteral("1-2"));
    ASSERT_TRUE(settle(tower, 2));
    EXPECT_EQ(tower.events, QStringList({QStringLiteral("-PID_7314, VID_7A51, 2, Torvik (ttyACM1)"),
                                         QStringLiteral("+PID_7314, VID_7A51, 5, Torvik (ttyACM4)")}));

    // An unregistered listener hears nothing more.
    monitor.removeListener(&tower);
    sys.remove(QStringLiteral("ttyACM0"));
    // Waiting for the count to drop proves the monitor saw the removal before settle checks that
    // tower heard nothing.
    ASSERT_TRUE(waitUntil([&] { return monitor.numConnected(kTowerVid, kTowerPid) == 1; }));
    EXPECT_TRUE(settle(tower, 2));
    // The listener for another vendor heard nothing during the whole test.
    EXPECT_TRUE(other.events.isEmpty());
}

TEST_F(UsbMonitorTest, StopAndStartEnumerationReportEveryDeviceAgainWithoutRemoval)
{
    addTower(QStringLiteral("ttyACM0"), QStringLiteral("1-1"));
    monitor.addListener(kTowerVid, kTowerPid, &tower);
    monitor.Start();
    ASSERT_TRUE(settle(tower, 1));

    monitor.stopEnumeration();
    // Stopping clears the count at once but reports no removal.
    EXPECT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 0);
    addTower(QStringLiteral("ttyACM1"), QStringLiteral("1-2"));
    ASSERT_TRUE(settle(tower, 1));
    // A tower plugged in while stopped is neither counted nor reported.
    EXPECT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 0);

    monitor.startEnumeration();
    ASSERT_TRUE(settle(tower, 3));
    // Restarting reports every present tower again as an addition, the later one first.
    EXPECT_EQ(tower.events.mid(1), QStringList({QStringLiteral("+PID_7314, VID_7A51, 2, Torvik (ttyACM1)"),
                                                QStringLiteral("+PID_7314, VID_7A51, 1, Torvik (ttyACM0)")}));
    EXPECT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 2);
}

TEST_F(UsbMonitorTest, UiThreadCanRegisterAndShutDownWhileAReportWaitsForIt)
{
    addTower(QStringLiteral("ttyACM0"), QStringLiteral("1-1"));
    monitor.addListener(kTowerVid, kTowerPid, &tower);
    monitor.Start();
    // The UI thread is busy, so the first report waits for it.
    for (int i = 0; i < 300 && monitor.numConnected(kTowerVid, kTowerPid) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 1);
    // The test thread keeps sleeping without spinning events, so the report stays waiting for the
    // UI thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    QElapsedTimer timer;
    timer.start();
    monitor.addListener(kTowerVid, kTowerPid, &other);
    monitor.removeListener(&other);
    monitor.shutdown();
    // Registering, unregistering and shutting down must not block on the waiting report.
    EXPECT_LT(timer.elapsed(), 2000);
    // The waiting report is dropped, not delivered later.
    spinEvents(100);
    EXPECT_TRUE(tower.events.isEmpty());
    EXPECT_EQ(monitor.numConnected(kTowerVid, kTowerPid), 0);

    // The dropped report is made again once the monitor runs again.
    monitor.Start();
    ASSERT_TRUE(settle(tower, 1));
    EXPECT_EQ(tower.events.front(), QStringLiteral("+PID_7314, VID_7A51, 1, Torvik (ttyACM0)"));
}

TEST_F(UsbMonitorTest, ListenerRemovedByAnEarlierListenerIsNotCalled)
{
    addTower(QStringLiteral("ttyACM0"), QStringLiteral("1-1"));
    monitor.addListener(kTowerVid, kTowerPid, &tower);
    monitor.addListener(kTowerVid, kTowerPid, &other);
    // tower is registered first, so it removes other during the same delivery.
    tower.onEvent = [&] { monitor.removeListener(&other); };
    monitor.Start();
    ASSERT_TRUE(settle(tower, 1));
    EXPECT_TRUE(other.events.isEmpty());
}

TEST_F(UsbMonitorTest, ListenerExceptionIsLoggedAndTheNextListenerIsStillTold)
{
    QTemporaryDir logDir;
    TLogger::openInFolder(logDir.path());
    // Enables the category under which additions are logged.
    TLogger::enable(TUSBSerialDeviceMonitor::USBDeviceConnected, true);
    addTower(QStringLiteral("ttyACM0"), QStringLiteral("1-1"));
    monitor.addListener(kTowerVid, kTowerPid, &tower);
    monitor.addListener(kTowerVid, kTowerPid, &other);
    // Throws after record has stored the event, so tower still counts one report.
    tower.onEvent = [] { throw std::runtime_error("listener failed"); };
    monitor.Start();
    ASSERT_TRUE(settle(tower, 1));
    ASSERT_TRUE(settle(other, 1));

    QFile log(logDir.filePath(QStringLiteral("diagnostic.log")));
    const auto logText = [&] { return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray(); };
    QByteArray text;
    EXPECT_TRUE(waitUntil([&] {
        // Closing before each read starts the next attempt from the file's beginning.
        log.close();
        text = logText();
        return text.contains("listener failed");
    }));
    EXPECT_TRUE(text.contains(" D USB. Device Added: PID_7314, VID_7A51, 1, Torvik (ttyACM0)\r\n"));
    EXPECT_TRUE(text.contains(" E Exception TUSBSerialDeviceMonitor notifyListeners: listener failed\r\n"));
    // Logging is turned off and closed so later tests do not write here.
    TLogger::enable(TUSBSerialDeviceMonitor::USBDeviceConnected, false);
    TLogger::close();
}

} // namespace
