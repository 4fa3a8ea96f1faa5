#pragma once

#include <QCoreApplication>
#include <QDBusUnixFileDescriptor>
#include <QString>

// Keeps the computer and its display awake while a capture records or encodes, or while a firmware
// update runs (`why` is what the system shows as the reason): a logind
// "sleep:idle" block inhibitor on the system bus, and the desktop session's screen-saver
// inhibit where a session offers one. Without a system bus (or logind) that is said once in
// the log and the program carries on.
class TKeepAwake
{
public:
    explicit TKeepAwake(
        QString why = QCoreApplication::translate("TKeepAwake", "A lesson recording or encoding is running"))
        : m_why(std::move(why))
    {
    }
    ~TKeepAwake();
    TKeepAwake(const TKeepAwake&) = delete;
    TKeepAwake& operator=(const TKeepAwake&) = delete;

    // Asks for, or withdraws, staying awake; repeated calls with the same value do nothing.
    void setAwake(bool awake);
    bool wanted() const { return m_wanted; }
    // Whether the login manager currently holds our inhibitor.
    bool systemHeld() const { return m_system.isValid(); }
    bool screenSaverHeld() const { return m_screenSaverCookie != 0; }

private:
    void take();
    void release();

    QString m_why;
    bool m_wanted = false;
    bool m_reportedMissingBus = false;
    QDBusUnixFileDescriptor m_system;
    uint m_screenSaverCookie = 0;
};
