#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// Files that hold the edit password's digest, device addresses or the paths of recordings are
// readable and writable by their owner alone (0600), whatever the umask.

// Writes a whole file atomically: a new temporary file beside `path`, created 0600, written and
// flushed to disk, then renamed over the old file. A crash never leaves a truncated file, and a
// looser old file is replaced by a private one. Symbolic links at `path` are replaced, never
// followed. False with the reason in `errorText` on failure; the old file is then left whole.
class TPrivateSaveFile
{
public:
    explicit TPrivateSaveFile(const QString& path);
    ~TPrivateSaveFile(); // removes the temporary file unless committed
    TPrivateSaveFile(const TPrivateSaveFile&) = delete;
    TPrivateSaveFile& operator=(const TPrivateSaveFile&) = delete;

    bool open();
    bool write(const QByteArray& bytes);
    // Flushes, closes and renames over the target.
    bool commit();
    QString errorString() const { return m_error; }

private:
    bool fail(const QString& what);
    void discard();

    QString m_path;
    QByteArray m_tempName;
    int m_fd = -1;
    QString m_error;
};

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* errorText = nullptr);

// Opens (creating it 0600 when missing) and tightens an existing file to 0600 before anything is
// written, for files written in place such as a log. `mode` as for QFile::open.
bool openPrivateFile(QFile& file, QIODevice::OpenMode mode);
