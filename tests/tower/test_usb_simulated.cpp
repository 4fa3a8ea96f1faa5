/*
 * Runs one end-to-end test: a pseudo-terminal pair stands in for a tower's serial line,
 * FakeUsbDevice publishes its slave side as a USB device under a temporary device root, and the
 * monitor reports it to the Listener. TCommsModule then opens the reported port number, the test
 * reads what it sends from the master side and writes a reply that reaches the Receiver.
 * Withdrawing the device must produce one removal report and a zero count.
 */
#include "CommsMod.h"
#include "FakeUsbDevice.h"
#include "TestUtils.h"
#include "USBSerialDeviceMonitor.h"

#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Listener : public IUSBSerialDeviceEventListener
{
public:
    void deviceAdded(const TUSBSerialDeviceInfo& device) override { added.push_back(device); }
    void deviceRemoved(const TUSBSerialDeviceInfo& device) override { removed.push_back(device); }
    std::vector<TUSBSerialDeviceInfo> added;
    std::vector<TUSBSerialDeviceInfo> removed;
};

class Receiver : public ICommsModuleResponseHandler
{
public:
    void handleResponse(const char* data, int size, qint32) override { received.append(data, size); }
    QByteArray received;
};

// The simulator's published device is found, opened by its port number and talked to.
TEST(UsbSimulatedTower, DiscoveredTowerIsReachableByItsPortNumber)
{
    QTemporaryDir root;
    const QByteArray oldRoot = qgetenv("PODESKA_DEVICE_ROOT");
    // Set before the monitor is built and started, so it scans the temporary tree.
    qputenv("PODESKA_DEVICE_ROOT", root.path().toLocal8Bit());

    int master = -1;
    int slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode, so the "\r" in the command and reply passes through unchanged.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // Non-blocking, so each read in the wait loop returns at once when nothing has arrived.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    towersim::FakeUsbDevice usb(root.path().toStdString(), towersim::UsbIdentity{});
    std::string error;
    // Index 3 gives ttyACM3, which the test expects as port number 4.
    ASSERT_TRUE(usb.publish(name, 3, -1, error)) << error;

    Listener listener;
    TUSBSerialDeviceMonitor monitor;
    monitor.addListener(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"), &listener);
    monitor.Start();
    ASSERT_TRUE(waitUntil([&] { return !listener.added.empty(); }));
    const TUSBSerialDeviceInfo& tower = listener.added.front();
    EXPECT_EQ(tower.portNumber, 4);
    EXPECT_EQ(tower.name, QStringLiteral("Torvik (ttyACM3)"));

    Receiver receiver;
    TCommsModule comms(&receiver);
    ASSERT_TRUE(comms.connectToDevice(tower.portNumber));
    ASSERT_TRUE(comms.sendString(QStringLiteral("VERSION\r"), 1));
    QByteArray heard;
    ASSERT_TRUE(waitUntil([&] {
        char buf[64];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n > 0)
            heard.append(buf, n);
        // Bytes are gathered over several reads and compared as a whole.
        return heard == "VERSION\r";
    }));
    ASSERT_EQ(::write(master, "V 1.2\r", 6), 6);
    EXPECT_TRUE(waitUntil([&] { return receiver.received == "V 1.2\r"; }));

    comms.disconnectFromDevice();
    usb.withdraw();
    EXPECT_TRUE(waitUntil([&] { return listener.removed.size() == 1; }));
    EXPECT_EQ(monitor.numConnected(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314")), 0);

    monitor.shutdown();
    ::close(master);
    ::close(slave);
    qputenv("PODESKA_DEVICE_ROOT", oldRoot);
}

} // namespace
