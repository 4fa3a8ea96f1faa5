// Keeping the computer awake while a capture runs: a login manager on a private system bus
// hands out inhibitors and sees when they are let go.
#include "KeepAwake.h"
#include "Logger.h"
#include "TestUtils.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

class FakeLoginManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Taken
    {
        QString what, mode;
        int writeEnd;
    };
    QList<Taken> taken() const
    {
        QMutexLocker lock(&m_lock);
        return m_taken;
    }
    static bool released(const Taken& t)
    {
        pollfd p{t.writeEnd, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
    }
    ~FakeLoginManager() override
    {
        for (const Taken& t : std::as_const(m_taken))
            ::close(t.writeEnd);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString&, const QString&, const QString& mode)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        {
            QMutexLocker lock(&m_lock);
            m_taken.append({what, mode, fds[1]});
        }
        QDBusUnixFileDescriptor out(fds[0]);
        ::close(fds[0]);
        return out;
    }

private:
    mutable QMutex m_lock;
    QList<Taken> m_taken;
};

namespace {

int countInLog(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count(text)) : 0;
}

TEST(KeepAwake, HoldsASleepAndIdleBlockWhileWantedAndSaysOnceWhenNobodyListens)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon not installed";
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<busconfig><type>system</type><listen>unix:path=" +
                dir.filePath(QStringLiteral("bus")).toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
    }
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    TLogger::openInFolder(dir.path());
    const QString log = dir.filePath(QStringLiteral("diagnostic.log"));

    // No login manager yet: one line, however often the capture asks.
    {
        TKeepAwake awake;
        for (int i = 0; i < 3; ++i) {
            awake.setAwake(true);
            EXPECT_FALSE(awake.systemHeld());
            awake.setAwake(false);
        }
    }
    TLogger::info(QStringLiteral("marker one"));
    ASSERT_TRUE(waitUntil([&] { return countInLog(log, "marker one") == 1; }));
    EXPECT_EQ(countInLog(log, "the system cannot be kept awake"), 1);

    QThread loginThread;
    loginThread.start();
    auto* login = new FakeLoginManager;
    login->moveToThread(&loginThread);
    QDBusConnection loginBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-login"));
    ASSERT_TRUE(loginBus.registerObject(QStringLiteral("/org/freedesktop/login1"), login,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(loginBus.registerService(QStringLiteral("org.freedesktop.login1")));
    {
        TKeepAwake awake;
        awake.setAwake(true);
        awake.setAwake(true); // asked again while held: nothing new
        ASSERT_EQ(login->taken().size(), 1);
        EXPECT_EQ(login->taken()[0].what, QStringLiteral("sleep:idle"));
        EXPECT_EQ(login->taken()[0].mode, QStringLiteral("block"));
        EXPECT_TRUE(awake.systemHeld());
        EXPECT_FALSE(FakeLoginManager::released(login->taken()[0]));
        awake.setAwake(false);
        EXPECT_TRUE(waitUntil([&] { return FakeLoginManager::released(login->taken()[0]); }));

        awake.setAwake(true);
        ASSERT_EQ(login->taken().size(), 2);
    } // destroyed while held: let go
    EXPECT_TRUE(waitUntil([&] { return FakeLoginManager::released(login->taken()[1]); }));
    TLogger::close();

    loginBus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login"));
    loginThread.quit();
    loginThread.wait();
    delete login;
    bus.kill();
    bus.waitForFinished();
}

} // namespace

#include "test_capture_keepawake.moc"
