#include "SingleInstance.h"

#include "Logger.h"
#include "Utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRequest = "bring-forward\n";
const QByteArray kReply = "ok\n";

// The uid of the process at the other end of a local socket, or -1.
long peerUid(qintptr fd)
{
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return -1;
    return long(cred.uid);
}

// A folder only this user can use, or empty.
QString privateRuntimeFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir())
        return xdg;
    const QString dir = QStringLiteral("/tmp/velunor-podeska-%1").arg(::getuid());
    const QByteArray d = QFile::encodeName(dir);
    ::mkdir(d.constData(), 0700);
    struct stat st
    {
    };
    // Someone else's folder of that name must not be used.
    if (::lstat(d.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return QString();
    return dir;
}

// Whether `path`, not followed if it is a link, still names the plain file open as `fd`: an
// instance that ended may have removed the file we opened, and another made a new one.
bool pathNamesOpenFile(const QByteArray& path, int fd)
{
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && S_ISREG(named.st_mode) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

TSingleInstance::TSingleInstance(QObject* parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

QString TSingleInstance::lockFilePath()
{
    const QString env = qEnvironmentVariable("PODESKA_INSTANCE_LOCK");
    return env.isEmpty() ? QStringLiteral("/tmp/.velunor-podeska.lock") : env;
}

QString TSingleInstance::socketPath()
{
    const QString dir = privateRuntimeFolder();
    if (dir.isEmpty())
        return QString();
    const QByteArray tag =
        QCryptographicHash::hash(lockFilePath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return dir + QStringLiteral("/velunor-podeska-") + QString::fromLatin1(tag) + QStringLiteral(".sock");
}

QString TSingleInstance::unsafeLockMessage(const QString& path)
{
    return tr("Podeska cannot start: the file \"%1\", which makes sure that only one Podeska runs on "
              "this computer, is not a plain file that Podeska can read. Ask your administrator to remove "
              "it.")
        .arg(path);
}

QString TSingleInstance::otherUserMessage(const QString& otherUser)
{
    return tr("The Velunor Podeska is already being run on this computer by user '%1'.\r\r'%1' must quit "
              "Velunor "
              "Podeska before you can run it.")
        .arg(otherUser);
}

TSingleInstance::EOutcome TSingleInstance::decide(bool lockTaken, const QString& holderUser,
                                                  const QString& ownUser, bool reachedWindow)
{
    if (lockTaken)
        return EOutcome::First;
    if (!holderUser.isEmpty() && holderUser != ownUser)
        return EOutcome::OtherUser;
    return reachedWindow ? EOutcome::BroughtForward : EOutcome::NotFound;
}

TSingleInstance::TResult TSingleInstance::acquire()
{
    switch (tryLock()) {
    case ELock::Taken:
        listen();
        return {EOutcome::First, {}};
    case ELock::Unsafe:
        return {EOutcome::LockUnsafe, {}};
    case ELock::Held:
        break;
    }
    QString holder;
    const qint64 pid = lockHolderPid(m_lockFd);
    if (pid <= 0 || !processUserName(pid, holder))
        holder.clear();
    ::close(m_lockFd);
    m_lockFd = -1;
    const QString own = userNameOfUid(::getuid());
    const bool sameUser = holder.isEmpty() || holder == own;
    const bool reached = sameUser && askToBringForward();
    return {decide(false, holder, own, reached), holder};
}

int TSingleInstance::openLockFile(const QByteArray& path, bool& unsafe)
{
    // Read-only is enough for flock. Without following a link, and without blocking on a FIFO
    // put in its place.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.constData(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0)
            ::fchmod(fd, 0644); // whatever the umask: every account must be able to open it
        else if (errno == EEXIST)
            fd = ::open(path.constData(), flags);
    }
    struct stat st
    {
    };
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
        ::close(fd);
        fd = -1;
    }
    unsafe = fd < 0;
    return fd;
}

TSingleInstance::ELock TSingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(lockFilePath());
    // The instance before may remove the file between our open and our lock: the lock is then
    // on a file nobody else will find, and the open is done again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool unsafe = false;
        m_lockFd = openLockFile(path, unsafe);
        if (m_lockFd < 0)
            return ELock::Unsafe;
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
            return ELock::Held;
        if (pathNamesOpenFile(path, m_lockFd))
            return ELock::Taken;
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    return ELock::Unsafe;
}

void TSingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lockFd < 0)
        return;
    // Only the file this process locked, and only while the lock is still held.
    const QByteArray path = QFile::encodeName(lockFilePath());
    if (pathNamesOpenFile(path, m_lockFd))
        ::unlink(path.constData()); // fails harmlessly on another account's file in a sticky folder
    ::close(m_lockFd);
    m_lockFd = -1;
}

qint64 TSingleInstance::lockHolderPid(int fd)
{
    if (fd < 0)
        return -1;
    // The kernel's list of locks names the holder of our file's lock (the file holds nothing).
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (locks.open(QIODevice::ReadOnly)) {
            const QByteArray inode = ':' + QByteArray::number(quint64(st.st_ino));
            const QList<QByteArray> lines = locks.readAll().split('\n');
            for (const QByteArray& line : lines) {
                const QList<QByteArray> f = line.simplified().split(' ');
                if (f.size() >= 6 && f[1] == "FLOCK" && f[5].endsWith(inode))
                    return f[4].toLongLong();
            }
        }
    }
    return -1;
}

void TSingleInstance::listen()
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        TLogger::error(QStringLiteral("No private folder for the instance socket"));
        return;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path); // left behind by a crash; we hold the lock
    if (!m_server->listen(path)) {
        TLogger::error(QStringLiteral("Could not listen on ") + path + QStringLiteral(": ") +
                       m_server->errorString());
        return;
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (peerUid(s->socketDescriptor()) != long(::getuid())) {
                s->abort();
                continue;
            }
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->canReadLine())
                    return;
                if (s->readLine() == kRequest) {
                    emit bringForwardRequested();
                    s->write(kReply);
                    s->flush();
                }
                s->disconnectFromServer();
            });
        }
    });
}

bool TSingleInstance::askToBringForward()
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket s;
    s.connectToServer(path);
    if (!s.waitForConnected(2000))
        return false;
    if (peerUid(s.socketDescriptor()) != long(::getuid()))
        return false;
    s.write(kRequest);
    if (!s.waitForBytesWritten(2000))
        return false;
    while (!s.canReadLine())
        if (!s.waitForReadyRead(3000))
            return false;
    return s.readLine() == kReply;
}
