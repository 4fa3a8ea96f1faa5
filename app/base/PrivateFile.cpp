/*
 * Writes and opens files so that only their owner can read or write them. TPrivateSaveFile goes
 * open, write (any number of times), then commit. Each step that fails stores its message, closes
 * the descriptor and deletes the temporary file, after which later steps return false without
 * replacing the message. writePrivateFile runs those three steps for a whole buffer.
 * openPrivateFile opens a file in place with owner-only permissions.
 */
#include "PrivateFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(TPrivateSaveFile)
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TPrivateSaveFile::TPrivateSaveFile(const QString& path) : m_path(path) {}

TPrivateSaveFile::~TPrivateSaveFile()
{
    discard();
}

// Every failure goes through here, so the object never keeps a half-written temporary file after
// an error.
bool TPrivateSaveFile::fail(const QString& what)
{
    m_error = what;
    discard();
    return false;
}

void TPrivateSaveFile::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
}

bool TPrivateSaveFile::open()
{
    discard();
    m_error.clear();
    const QFileInfo target(m_path);
    // Hidden and beside the target, so the rename stays on one file system.
    m_tempName = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                   QStringLiteral(".XXXXXX"));
    // mkostemp creates the file 0600 and never opens an existing one.
    m_fd = ::mkostemp(m_tempName.data(), O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        m_tempName.clear();
        return fail(
            TTexts::tr("Could not create a file in %1: %2").arg(target.absolutePath(), systemError(error)));
    }
    if (::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0)
        return fail(systemError(errno));
    return true;
}

bool TPrivateSaveFile::write(const QByteArray& bytes)
{
    if (m_fd < 0)
        return m_error.isEmpty() ? fail(TTexts::tr("The file is not open.")) : false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // ::write may write fewer bytes than asked, so the loop resumes after the written part. A call
    // cut short by a signal (EINTR) is retried.
    while (left > 0) {
        const ssize_t done = ::write(m_fd, data, size_t(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(systemError(errno));
        }
        data += done;
        left -= done;
    }
    return true;
}

bool TPrivateSaveFile::commit()
{
    if (m_fd < 0)
        return m_error.isEmpty() ? fail(TTexts::tr("The file is not open.")) : false;
    // The data is flushed before the rename, so the target name never points at a file whose
    // contents are not on disk yet.
    if (::fsync(m_fd) != 0)
        return fail(systemError(errno));
    const int fd = m_fd;
    // Cleared before closing, so a failing close leads discard to unlink the temporary file
    // without closing the descriptor a second time.
    m_fd = -1;
    if (::close(fd) != 0)
        return fail(systemError(errno));
    if (::rename(m_tempName.constData(), QFile::encodeName(m_path).constData()) != 0)
        return fail(systemError(errno));
    // Cleared after the rename so that the destructor's discard does not unlink the file now at
    // the target path.
    m_tempName.clear();
    return true;
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* errorText)
{
    TPrivateSaveFile file(path);
    if (file.open() && file.write(bytes) && file.commit())
        return true;
    if (errorText)
        *errorText = file.errorString();
    return false;
}

bool openPrivateFile(QFile& file, QIODevice::OpenMode mode)
{
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
    int flags = O_CLOEXEC | O_NOFOLLOW;
    const bool reads = mode.testFlag(QIODevice::ReadOnly);
    const bool writes = mode.testFlag(QIODevice::WriteOnly) || mode.testFlag(QIODevice::Append);
    flags |= reads && writes ? O_RDWR : (writes ? O_WRONLY : O_RDONLY);
    if (writes)
        flags |= O_CREAT;
    if (mode.testFlag(QIODevice::Append))
        flags |= O_APPEND;
    if (mode.testFlag(QIODevice::Truncate))
        flags |= O_TRUNC;
    // On success the QFile owns the descriptor (AutoCloseHandle); when QFile cannot take it, it is
    // closed here.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), flags, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // The descriptor appends by itself (O_APPEND). Qt would seek to the end for Append, which a
    // FIFO refuses, so the position is moved here where it can be.
    if (mode.testFlag(QIODevice::Append)) {
        ::lseek(fd, 0, SEEK_END);
        mode &= ~QIODevice::Append;
    }
    // An existing file keeps its mode on open: tightened before anything is written to it.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}
