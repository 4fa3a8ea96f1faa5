#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One instance per computer: a lock file shared by all users decides which process is the first;
// a per-user local socket (mode 0600) lets a second start of the same user bring the first
// instance's window forward.
//
// The lock file is PODESKA_INSTANCE_LOCK when set (tests use a private one), else
// "/tmp/.velunor-podeska.lock": the one folder every account can create a file in. Anyone could
// put something of that name there first, so the file is opened read-only (flock needs no more)
// without following a link and without blocking; anything but a plain file with a single name is
// refused. It is never written. The holder removes it at a clean exit (release()); a start that
// took the lock on a file removed meanwhile tries again, so two instances never hold two files.
// The socket lives in $XDG_RUNTIME_DIR (else a private /tmp/velunor-podeska-<uid> folder); its
// name is derived from the lock file's path.
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class EOutcome
    {
        First,          // this process is the only instance: carry on
        BroughtForward, // the same user's instance was asked to come forward: end silently
        OtherUser,      // another user's instance runs: say who, then end
        NotFound,       // an instance runs but cannot be reached: "Podeska is already running!"
        LockUnsafe,     // the lock file is a link, a folder, a device or has more names: refuse
    };
    struct TResult
    {
        EOutcome outcome = EOutcome::First;
        QString otherUser;
    };

    explicit TSingleInstance(QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Takes the lock or, failing that, contacts the instance that holds it.
    TResult acquire();

    // The decision once the facts are known (kept apart so every combination can be checked).
    static EOutcome decide(bool lockTaken, const QString& holderUser, const QString& ownUser,
                           bool reachedWindow);

    // The message of a second start while another user's instance runs.
    static QString otherUserMessage(const QString& otherUser);
    // The message when the lock file cannot be used safely.
    static QString unsafeLockMessage(const QString& path);

    // At a clean exit: removes the lock file (while still holding the lock) and releases it.
    void release();

    static QString lockFilePath();
    static QString socketPath();

signals:
    // A second start of the same user asked the first instance's window to come forward.
    void bringForwardRequested();

private:
    enum class ELock
    {
        Taken,
        Held,   // another process holds it
        Unsafe, // not a file this program may lock
    };
    ELock tryLock();
    static int openLockFile(const QByteArray& path, bool& unsafe);
    void listen();
    static bool askToBringForward();
    static qint64 lockHolderPid(int fd);

    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
