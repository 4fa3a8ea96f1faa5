#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One instance per computer: a lock file shared by all users decides which process is the first;
// a per-user local socket (mode 0600) lets a second start of the same user bring the first
// instance's window forward.
//
// The lock file is PODESKA_INSTANCE_LOCK when set (tests use a private one), else
// "/tmp/.velunor-podeska.lock". The socket lives in $XDG_RUNTIME_DIR (else a private
// /tmp/velunor-podeska-<uid> folder); its name is derived from the lock file's path.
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

    static QString lockFilePath();
    static QString socketPath();

signals:
    // A second start of the same user asked the first instance's window to come forward.
    void bringForwardRequested();

private:
    bool tryLock();
    void listen();
    static bool askToBringForward();
    static qint64 lockHolderPid(int fd);

    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
