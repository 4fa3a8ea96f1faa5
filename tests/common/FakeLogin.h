#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

// The login manager's side of sleep inhibitors: every Inhibit call hands out the read end of a
// pipe and keeps the write end, so a test can see when the caller lets go.
class FakeLogin : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Inhibitor
    {
        QString what, mode;
        int writeEnd;
    };

    ~FakeLogin() override;
    QList<Inhibitor> taken() const;
    static bool released(const Inhibitor& inhibitor);

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode);

private:
    mutable QMutex m_lock;
    QList<Inhibitor> m_taken;
};

// A private system bus (its own dbus-daemon) for one test; DBUS_SYSTEM_BUS_ADDRESS names it
// while it runs. `address()` is empty when no daemon could be started.
class PrivateSystemBus
{
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    QString address() const { return m_address; }

    // Puts a FakeLogin on the bus as "org.freedesktop.login1", answering on a thread of its own
    // so callers' blocking calls get their answers. Null on failure.
    FakeLogin* startLogin();
    // The login manager's own connection (for sending its signals).
    QDBusConnection loginConnection() const;

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    QThread m_loginThread;
    FakeLogin* m_login = nullptr;
};
