/*
 * Holds a sleep inhibitor and a screen-saver inhibitor for as long as staying awake is wanted.
 * setAwake records the wish and calls take or release only when it changes. take asks logind on
 * the system bus for a "sleep:idle" block inhibitor and keeps the returned descriptor. Then, only
 * if the session bus address is set, it asks the session's screen saver for an inhibit cookie.
 * release drops the descriptor and hands the cookie back without waiting, and the destructor calls
 * release.
 */
#include "KeepAwake.h"

#include "Logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kWho = QStringLiteral("Velunor Podeska");

// A bus that is down, has no interface object or has no owner for the name gives false, so take
// never sends a call that cannot be answered.
bool hasService(const QDBusConnection& bus, const QString& name)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

} // namespace

TKeepAwake::~TKeepAwake()
{
    // Harmless when nothing is held: the descriptor is just reset and a zero cookie skips the
    // UnInhibit call.
    release();
}

void TKeepAwake::setAwake(bool awake)
{
    // Because of this guard take never runs twice in a row, so a held descriptor or cookie is
    // never overwritten without a release first.
    if (awake == m_wanted)
        return;
    m_wanted = awake;
    if (awake)
        take();
    else
        release();
}

void TKeepAwake::take()
{
    const QDBusConnection system = QDBusConnection::systemBus();
    if (hasService(system, kLogin)) {
        QDBusMessage call = QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                                           QStringLiteral("Inhibit"));
        // logind's Inhibit arguments are what, who, why and mode; "block" refuses sleep and idle
        // for as long as the returned descriptor stays open.
        call << QStringLiteral("sleep:idle") << kWho << m_why << QStringLiteral("block");
        const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call);
        // On failure m_system stays invalid, so systemHeld() reads false; this failure is logged
        // on every take, unlike the missing login manager.
        if (reply.isValid())
            m_system = reply.value();
        else
            TLogger::info(QStringLiteral("Could not keep the system awake: ") + reply.error().message());
    } else if (!m_reportedMissingBus) {
        // Never reset, so only the first take without a login manager writes this line.
        m_reportedMissingBus = true;
        TLogger::info(QStringLiteral("No login manager on the system bus: the system cannot be kept awake"));
    }

    // Only a session that names its bus: asking for the session bus otherwise may start one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return;
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (hasService(session, kScreenSaver)) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           kScreenSaver, QStringLiteral("Inhibit"));
        // The screen saver's Inhibit takes the application name and the reason, and returns the
        // cookie that UnInhibit needs.
        call << kWho << m_why;
        const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call);
        // A cookie of 0 would count as nothing held, both here and in screenSaverHeld().
        if (reply.isValid())
            m_screenSaverCookie = reply.value();
    }
}

void TKeepAwake::release()
{
    m_system = QDBusUnixFileDescriptor(); // closing our copy ends the inhibitor
    if (m_screenSaverCookie != 0) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kScreenSaver, QStringLiteral("/org/freedesktop/ScreenSaver"),
                                           kScreenSaver, QStringLiteral("UnInhibit"));
        call << m_screenSaverCookie;
        // NoBlock sends the call without waiting for a reply, so releasing never stalls on a slow
        // session.
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
        // Reset so a later release does not send UnInhibit a second time.
        m_screenSaverCookie = 0;
    }
}
