#include "Logger.h"
#include "PowerMonitor.h"
#include "TestUtils.h"

#include <QDBusConnection>
#include <QDBusMessage>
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

// The login manager's side of sleep inhibitors on a private bus: every Inhibit call hands out the
// read end of a pipe and keeps the write end, so the test can see when the caller lets go.
class FakeLogin : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Inhibitor
    {
        QString mode;
        int writeEnd;
    };

    QList<Inhibitor> taken() const
    {
        QMutexLocker lock(&m_lock);
        return m_taken;
    }
    static bool released(const Inhibitor& i)
    {
        pollfd p{i.writeEnd, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
    }
    ~FakeLogin() override
    {
        for (const Inhibitor& i : std::as_const(m_taken))
            ::close(i.writeEnd);
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        Q_UNUSED(what);
        Q_UNUSED(who);
        Q_UNUSED(why);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        {
            QMutexLocker lock(&m_lock);
            m_taken.append({mode, fds[1]});
        }
        QDBusUnixFileDescriptor out(fds[0]);
        ::close(fds[0]); // the descriptor object keeps its own copy
        return out;
    }

private:
    mutable QMutex m_lock;
    QList<Inhibitor> m_taken;
};

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PowerMonitor, FollowsSleepThroughTheLoginManagerOnTheSystemBus)
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon not installed";
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("bus.conf"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("<busconfig><type>system</type><listen>unix:path=" +
                 dir.filePath(QStringLiteral("bus")).toUtf8() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>"));
    }
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    // The login manager answers on its own thread, so the monitor's blocking calls get answers.
    QThread loginThread;
    loginThread.start();
    auto* login = new FakeLogin;
    login->moveToThread(&loginThread);
    QDBusConnection loginBus = QDBusConnection::connectToBus(address, QStringLiteral("fake-login"));
    ASSERT_TRUE(loginBus.isConnected());
    ASSERT_TRUE(loginBus.registerObject(QStringLiteral("/org/freedesktop/login1"), login,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(loginBus.registerService(QStringLiteral("org.freedesktop.login1")));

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

    loginBus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-login"));
    loginThread.quit();
    loginThread.wait();
    delete login;
    bus.kill();
    bus.waitForFinished();
}

} // namespace

#include "test_power.moc"
