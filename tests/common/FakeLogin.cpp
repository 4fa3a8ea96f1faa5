/*
 * Runs a private dbus-daemon configured as a system bus and publishes a fake login manager on it,
 * so tests can watch sleep inhibitors being taken and released. PrivateSystemBus writes the
 * daemon's config, starts it, reads the address it prints and exports that address in
 * DBUS_SYSTEM_BUS_ADDRESS; startLogin depends on that address. FakeLogin answers on its own
 * thread, so m_taken is shared between that thread and the test and is guarded by m_lock.
 */
#include "FakeLogin.h"

#include "TestUtils.h"

#include <QFile>
#include <QMutexLocker>
#include <QStandardPaths>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
const QString kLoginConnection = QStringLiteral("fake-login");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
} // namespace

FakeLogin::~FakeLogin()
{
    // The write ends stay open for the object's whole life so released() can poll them; they are
    // closed only here.
    for (const Inhibitor& i : std::as_const(m_taken))
        ::close(i.writeEnd);
}

QList<FakeLogin::Inhibitor> FakeLogin::taken() const
{
    QMutexLocker lock(&m_lock);
    // Returns a copy taken under the lock, because Inhibit appends from the login thread.
    return m_taken;
}

bool FakeLogin::released(const Inhibitor& inhibitor)
{
    pollfd p{inhibitor.writeEnd, POLLOUT, 0};
    // A pipe's write end reports POLLERR once every read end is closed, meaning the caller let go.
    // A zero timeout means this never blocks.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
}

QDBusUnixFileDescriptor FakeLogin::Inhibit(const QString& what, const QString&, const QString&,
                                           const QString& mode)
{
    int fds[2];
    // If the pipe cannot be made, an invalid descriptor goes back and nothing is recorded.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    {
        QMutexLocker lock(&m_lock);
        m_taken.append({what, mode, fds[1]});
    }
    QDBusUnixFileDescriptor out(fds[0]);
    ::close(fds[0]); // the descriptor object keeps its own copy
    return out;
}

PrivateSystemBus::PrivateSystemBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // With no daemon, m_address stays empty, and both address() and startLogin report that.
    if (daemon.isEmpty())
        return;
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly))
        return;
    // The policy lets any connection send, receive and own names, so the fake can take
    // org.freedesktop.login1.
    f.write("<busconfig><type>system</type><listen>unix:path=" + m_dir.filePath(QStringLiteral("bus")).toUtf8() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
            "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
    f.close();
    m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address")});
    // With --print-address the daemon writes its address as its first line; waitUntil bounds the
    // wait for it.
    if (!m_bus.waitForStarted() || !waitUntil([&] { return m_bus.canReadLine(); }))
        return;
    m_address = QString::fromUtf8(m_bus.readLine().trimmed());
    // Code under test that opens the system bus reaches this daemon from here on.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
}

PrivateSystemBus::~PrivateSystemBus()
{
    // The object is taken off the bus and its connection dropped before its thread stops and it is
    // deleted.
    if (m_login) {
        QDBusConnection bus = loginConnection();
        bus.unregisterObject(kLoginPath);
        QDBusConnection::disconnectFromBus(kLoginConnection);
        m_loginThread.quit();
        m_loginThread.wait();
        delete m_login;
    }
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished();
    }
}

FakeLogin* PrivateSystemBus::startLogin()
{
    // Repeated calls return the same instance; with no daemon the result is null.
    if (m_address.isEmpty() || m_login)
        return m_login;
    // The thread runs before the object moves to it, so its slots are served there.
    m_loginThread.start();
    m_login = new FakeLogin;
    m_login->moveToThread(&m_loginThread);
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, kLoginConnection);
    if (!bus.isConnected() || !bus.registerObject(kLoginPath, m_login, QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1")))
        return nullptr;
    return m_login;
}

QDBusConnection PrivateSystemBus::loginConnection() const
{
    // Looks up the connection opened by name in startLogin.
    return QDBusConnection(kLoginConnection);
}
