// Faults of the tower manager's command handling, played by hand over a real pseudo-terminal: a
// tower that keeps naming new properties in its notifications.
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerNotificationNames.h"
#include "TowerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray Summary = "#NAME=Room 12#\r\n#MVOL=15#\r\n#sysflags=0#\r\n#statflags=0#\r\n#SUMMARYEOT#\r\n";
const TUSBSerialDeviceInfo Tower(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                 QStringLiteral("Torvik (ttyACM0)"), 1);

using M = TTowerManagerCore;
using Callback = TTowerAsyncOperationCallback;

class TowerFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLogger::openInFolder(logDir.path());
        ASSERT_TRUE(line.isOpen());
    }

    void TearDown() override
    {
        manager.reset();
        TLogger::close();
    }

    // A manager with its listener, and the hand-played tower plugged in as COM1 with its first
    // summary answered.
    void connectTower(int responseTimeoutMs = 15000)
    {
        TTowerManagerSettings settings;
        settings.responseTimeoutMs = responseTimeoutMs;
        manager = std::make_unique<TTowerManagerCore>(settings, &monitor);
        manager->addListener(&listener);
        plugIn();
    }

    void plugIn()
    {
        manager->deviceAdded(Tower);
        ASSERT_EQ(line.readSent(), QByteArray("summary\r"));
        feed(Summary);
        ASSERT_EQ(manager->strValue(QStringLiteral("NAME")), QStringLiteral("Room 12"));
        listener.events.clear();
    }

    // One chunk as the serial poll delivers it: with the comms module's current tag.
    void feed(const QByteArray& chunk)
    {
        manager->handleResponse(chunk.constData(), int(chunk.size()), manager->commsModule()->tag());
    }

    int logCount(const QByteArray& text)
    {
        TLogger::close(); // writes every waiting line
        QFile file(logDir.filePath(QStringLiteral("diagnostic.log")));
        const QByteArray log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return int(log.count(text));
    }

    TScopedDeviceRoot root;
    TPtyTowerLine line{root.path(), 0};
    QTemporaryDir logDir;
    TUSBSerialDeviceMonitor monitor;
    std::unique_ptr<TTowerManagerCore> manager;
    TRecordingListener listener;
};

TEST_F(TowerFaultsTest, NotificationsAddOnlyABoundedNumberOfNewProperties)
{
    constexpr int limit = TTowerNotificationNames::kMaxNewNames;
    connectTower();
    const std::size_t known = manager->properties().size();
    for (int i = 0; i < limit + 40; i += 10) {
        QByteArray chunk;
        for (int k = i; k < i + 10; ++k)
            chunk += "$NEW" + QByteArray::number(k) + "=1$\r\n";
        feed(chunk);
    }
    EXPECT_EQ(manager->properties().size(), known + limit);
    EXPECT_EQ(manager->strValue(QStringLiteral("NEW") + QString::number(limit - 1)), QStringLiteral("1"));
    EXPECT_EQ(manager->strValue(QStringLiteral("NEW") + QString::number(limit)), QString());

    // Names the store has keep changing.
    feed("$MVOL=30$\r\n$NEW0=2$\r\n");
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 30);
    EXPECT_EQ(manager->intValue(QStringLiteral("NEW0")), 2);

    // A new connection starts counting afresh.
    manager->deviceRemoved(Tower);
    plugIn();
    feed("$NEWER=1$\r\n");
    EXPECT_EQ(manager->strValue(QStringLiteral("NEWER")), QStringLiteral("1"));
    EXPECT_EQ(logCount("new properties; further new names are ignored"), 1);
}

} // namespace
