/*
 * Provides the test helpers behind the header: a pseudo-terminal master whose slave is linked as
 * dev/ttyACM<index> under a device root, and a scope that points the device-root variable at a
 * temporary folder and restores it. It also holds a listener that logs each callback and can fail
 * on demand, and a helper that builds a simulated tower and plugs it in.
 */
#include "TowerTestSupport.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

TPtyTowerLine::TPtyTowerLine(const QString& root, int index)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return;
    termios tio{};
    if (tcgetattr(m_master, &tio) == 0) {
        // Raw mode lets bytes pass unchanged, with no echo, line editing or CR/LF translation.
        cfmakeraw(&tio);
        tcsetattr(m_master, TCSANOW, &tio);
    }
    const QString slave = QString::fromLocal8Bit(ptsname(m_master));
    QDir().mkpath(root + QStringLiteral("/dev"));
    m_link = root + QStringLiteral("/dev/ttyACM") + QString::number(index);
    // An existing link is removed first, because QFile::link fails when the link name already
    // exists.
    QFile::remove(m_link);
    QFile::link(slave, m_link);
}

TPtyTowerLine::~TPtyTowerLine()
{
    if (!m_link.isEmpty())
        QFile::remove(m_link);
    if (m_master >= 0)
        ::close(m_master);
}

QByteArray TPtyTowerLine::readSent(int waitMs)
{
    QByteArray out;
    // The first poll waits the full `waitMs`; after any data, `wait` drops to 60 ms, so reading
    // ends once the line is quiet that long.
    int wait = waitMs;
    for (;;) {
        pollfd pfd{m_master, POLLIN, 0};
        // A timeout, a poll error, or a wake without POLLIN all end the read with whatever has
        // been collected.
        if (::poll(&pfd, 1, wait) <= 0 || !(pfd.revents & POLLIN))
            break;
        char buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, int(n));
        wait = 60;
    }
    return out;
}

void TPtyTowerLine::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        // A failed or zero-length write returns at once and drops the rest of `bytes`.
        if (n <= 0)
            return;
        done += n;
    }
}

TScopedDeviceRoot::TScopedDeviceRoot()
{
    // Set-but-empty and unset are recorded separately, so the destructor can restore each case
    // exactly.
    m_hadOld = qEnvironmentVariableIsSet("PODESKA_DEVICE_ROOT");
    m_old = qgetenv("PODESKA_DEVICE_ROOT");
    QDir().mkpath(m_dir.path() + QStringLiteral("/dev"));
    qputenv("PODESKA_DEVICE_ROOT", m_dir.path().toLocal8Bit());
}

TScopedDeviceRoot::~TScopedDeviceRoot()
{
    if (m_hadOld)
        qputenv("PODESKA_DEVICE_ROOT", m_old);
    else
        qunsetenv("PODESKA_DEVICE_ROOT");
}

QStringList TRecordingListener::detailsCalls() const
{
    QStringList calls;
    for (const QString& e : events) {
        // The 8 characters of "details:" are stripped; for example, "details:A,B" becomes "A,B".
        if (e.startsWith(QLatin1String("details:")))
            calls.append(e.mid(8));
    }
    return calls;
}

void TRecordingListener::record(const QString& event)
{
    // The event is logged before any throw, so a failing call still shows up in `events` and the
    // shared log.
    events.append(event);
    if (m_shared)
        m_shared->append(m_name + QLatin1Char(':') + event);
    // `throwOn` is matched as a prefix; for example, "details" fails every details call. An empty
    // value never throws.
    if (!throwOn.isEmpty() && event.startsWith(throwOn))
        throw std::runtime_error("listener failed");
}

towersim::TowerSimulator& plugSimulatedTower(std::vector<std::unique_ptr<towersim::TowerSimulator>>& towers,
                                             const QString& root, int index,
                                             const std::function<void(towersim::TowerSimulator&)>& beforePlug,
                                             bool bricked)
{
    towersim::TowerConfig config;
    config.root = root.toStdString();
    config.firstIndex = index;
    config.startInBootLoader = bricked;
    // The tower is not plugged in yet, so `beforePlug` can configure it while it is still
    // unplugged.
    config.plugIn = false;
    // For example, index 2 gives the serial "TV7314-2".
    config.identity.serial = "TV7314-" + std::to_string(index);
    // The tower is heap-held, so the returned reference stays valid when `towers` reallocates.
    towers.push_back(std::make_unique<towersim::TowerSimulator>(config));
    towersim::TowerSimulator& tower = *towers.back();
    if (beforePlug)
        beforePlug(tower);
    // EXPECT rather than ASSERT, because this function returns a reference; a failed plug is
    // reported but the tower is still returned.
    EXPECT_TRUE(tower.plug()) << tower.lastError();
    return tower;
}
