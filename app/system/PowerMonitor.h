#pragma once

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

// Follows system sleep through logind on the system D-Bus. A "delay" inhibitor gives the program
// time to suspend the device link before the system sleeps; while a recording or an encoding runs
// a "block" inhibitor keeps the system from sleeping (logind has no suspend query to answer, so
// the refusal is held for as long as the work runs). Without a system bus the monitor logs that
// once and does nothing.
class TPowerMonitor : public QObject
{
    Q_OBJECT
public:
    explicit TPowerMonitor(QObject* parent = nullptr);

    // Connects to logind; false (after one log line) when there is no system bus or no logind.
    bool start();
    bool isActive() const { return m_active; }

    // Called when the system is about to sleep and after it woke up.
    std::function<void()> onSuspend;
    std::function<void()> onResume;

    // Tell the monitor whether a recording or an encoding runs; while it does, sleep is blocked.
    void setSleepBlocked(bool busy);
    bool sleepBlocked() const { return m_block.isValid(); }

private slots:
    void prepareForSleep(bool start);

private:
    QDBusUnixFileDescriptor takeInhibitor(const QString& mode, const QString& why);

    bool m_active = false;
    QDBusUnixFileDescriptor m_delay;
    QDBusUnixFileDescriptor m_block;
};
