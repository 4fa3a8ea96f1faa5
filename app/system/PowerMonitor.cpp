/*
 * Follows logind's sleep cycle on the system bus. start checks for the bus and login1, subscribes
 * PrepareForSleep to prepareForSleep and then takes a "delay" inhibitor. When the signal reports
 * sleep, onSuspend runs and the delay descriptor is closed so the system can go on. After waking,
 * onResume runs and a fresh delay inhibitor is taken for the next sleep. setSleepBlocked holds a
 * separate "block" inhibitor, and it does nothing until start has succeeded.
 */
#include "PowerMonitor.h"

#include "Logger.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

TPowerMonitor::TPowerMonitor(QObject* parent) : QObject(parent) {}

bool TPowerMonitor::start()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        TLogger::info(QStringLiteral("No system bus: system sleep is not followed"));
        return false;
    }
    if (!bus.interface() || !bus.interface()->isServiceRegistered(kService).value()) {
        TLogger::info(QStringLiteral("No login manager on the system bus: system sleep is not followed"));
        return false;
    }
    // The signal's bool is true just before sleep and false after waking; if the connection fails
    // m_active stays false and setSleepBlocked is ignored.
    m_active = bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                           SLOT(prepareForSleep(bool)));
    if (!m_active) {
        TLogger::info(QStringLiteral("Could not follow system sleep: ") + bus.lastError().message());
        return false;
    }
    // Taken after subscribing. If it fails m_delay stays invalid and start still returns true, and
    // the system then sleeps without waiting for onSuspend.
    m_delay = takeInhibitor(QStringLiteral("delay"), tr("Suspends the device link"));
    return true;
}

QDBusUnixFileDescriptor TPowerMonitor::takeInhibitor(const QString& mode, const QString& why)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    // Only "sleep" is named, so idle handling is not affected.
    call << QStringLiteral("sleep") << QStringLiteral("Velunor Podeska") << why << mode;
    const QDBusReply<QDBusUnixFileDescriptor> reply = QDBusConnection::systemBus().call(call);
    if (!reply.isValid()) {
        TLogger::debug(GeneralLogging, QStringLiteral("Inhibit ") + mode + QStringLiteral(" failed: ") +
                                           reply.error().message());
        // An invalid descriptor, which callers read as nothing held; the failure shows only at
        // debug level.
        return {};
    }
    return reply.value();
}

void TPowerMonitor::setSleepBlocked(bool busy)
{
    // Compares the wish with what is held: a block inhibitor that failed earlier is retried on the
    // next true, and false with nothing held returns at once.
    if (!m_active || busy == m_block.isValid())
        return;
    if (busy) {
        TLogger::debug(GeneralLogging, QStringLiteral("Got Suspend Query"));
        TLogger::debug(GeneralLogging, QStringLiteral("Telling Windows we do not want to suspend."));
        m_block = takeInhibitor(QStringLiteral("block"), tr("A recording or an encoding is running"));
    } else {
        m_block = QDBusUnixFileDescriptor(); // closing our copy releases the inhibitor
    }
}

void TPowerMonitor::prepareForSleep(bool start)
{
    if (start) {
        TLogger::debug(GeneralLogging, QStringLiteral("Windows suspending"));
        if (onSuspend)
            onSuspend();
        // onSuspend's work must be finished when it returns, since the delay is released straight
        // after.
        m_delay = QDBusUnixFileDescriptor(); // done: let the system sleep
    } else {
        TLogger::debug(GeneralLogging, QStringLiteral("Windows resuming"));
        if (onResume)
            onResume();
        // Keeps a second delay inhibitor from being taken when one is still held, as after a
        // resume signal with no suspend before it.
        if (!m_delay.isValid())
            m_delay = takeInhibitor(QStringLiteral("delay"), tr("Suspends the device link"));
    }
}
