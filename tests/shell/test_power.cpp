#include "FakeLogin.h"
#include "Logger.h"
#include "PowerMonitor.h"
#include "SkipOrFail.h"
#include "TestUtils.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PowerMonitor, FollowsSleepThroughTheLoginManagerOnTheSystemBus)
{
    PrivateSystemBus bus;
    if (bus.address().isEmpty())
        SKIP_OR_FAIL_IN_CI("dbus-daemon not available");
    QTemporaryDir dir;
    FakeLogin* login = bus.startLogin();
    ASSERT_TRUE(login);
    QDBusConnection loginBus = bus.loginConnection();

    TLogger::enable(GeneralLogging, true);
    TLogger::openInFolder(dir.path());
    {
        TPowerMonitor monitor;
        int suspended = 0, resumed = 0;
        monitor.onSuspend = [&] { ++suspended; };
        monitor.onResume = [&] { ++resumed; };
        ASSERT_TRUE(monitor.start());
        ASSERT_EQ(login->taken().size(), 1);
        EXPECT_EQ(login->taken()[0].mode, QStringLiteral("delay"));

        monitor.setSleepBlocked(true);
        monitor.setSleepBlocked(true);
        ASSERT_EQ(login->taken().size(), 2);
        EXPECT_EQ(login->taken()[1].mode, QStringLiteral("block"));
        EXPECT_FALSE(FakeLogin::released(login->taken()[1]));
        monitor.setSleepBlocked(false);
        EXPECT_TRUE(waitUntil([&] { return FakeLogin::released(login->taken()[1]); }));

        auto sleepSignal = [&](bool start) {
            QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                                        QStringLiteral("PrepareForSleep"));
            s << start;
            loginBus.send(s);
        };
        sleepSignal(true);
        ASSERT_TRUE(waitUntil([&] { return suspended == 1; }));
        EXPECT_TRUE(waitUntil([&] { return FakeLogin::released(login->taken()[0]); }));
        sleepSignal(false);
        ASSERT_TRUE(waitUntil([&] { return resumed == 1; }));
        ASSERT_EQ(login->taken().size(), 3);
        EXPECT_EQ(login->taken()[2].mode, QStringLiteral("delay"));
    }
    TLogger::info(QStringLiteral("last line of the test"));
    ASSERT_TRUE(waitUntil([&] {
        return readAll(dir.filePath(QStringLiteral("diagnostic.log"))).contains("last line of the test");
    }));
    TLogger::close();
    const QByteArray log = readAll(dir.filePath(QStringLiteral("diagnostic.log")));
    for (const char* line : {" D Telling Windows we do not want to suspend.\r\n", " D Windows suspending\r\n",
                             " D Windows resuming\r\n"})
        EXPECT_TRUE(log.contains(line)) << line << log.data();
}

} // namespace
