/*
 * Decides whether a folder lives on a fixed disk, a removable one or a network share. The folder's
 * mount is found by parsing mountinfo lines into entries and taking the longest mount point that
 * contains the path. That mount's file-system type is checked against a list of network types.
 * Otherwise the mount's block device is followed through sysfs to its disk, and the disk's
 * removable flag decides. An unreadable table or a path with no mount gives Unknown.
 */
#include "DriveKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as octal escapes ("\040").
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool ok = false;
        // Only a backslash followed by three characters is decoded, and only if they read as
        // octal: "\040" becomes a blank. Any other backslash is copied as it is.
        const int code = field[i] == '\\' && i + 3 < field.size() ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
        if (ok) {
            out += char(code);
            i += 3;
        } else {
            out += field[i];
        }
    }
    // Bytes are collected first and decoded at the end, so a multi-byte UTF-8 name split across
    // escapes comes out whole.
    return QString::fromUtf8(out);
}

bool isUnder(const QString& path, const QString& mountPoint)
{
    // The root is a special case because "/" plus "/" would need a double slash.
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // Requiring the slash stops "/mnt/data2" from matching the mount "/mnt/data".
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).trimmed();
}

// The disk of a block device: /sys/dev/block/<major:minor> leads to the device's folder; a
// partition's disk is the folder above it.
bool isRemovableBlockDevice(const QString& sysRoot, const QString& majorMinor)
{
    const QString device =
        QFileInfo(sysRoot + QStringLiteral("/dev/block/") + majorMinor).canonicalFilePath();
    // A device with no entry under /sys/dev/block gives an empty path here, and that mount counts
    // as Fixed.
    if (device.isEmpty())
        return false;
    QString disk = device;
    // For 8:17 the link resolves to .../sda/sda1. That folder has a "partition" file, so its
    // parent .../sda is the disk whose "removable" flag is read.
    if (QFileInfo::exists(device + QStringLiteral("/partition")))
        disk = QFileInfo(device).path();
    return readTrimmed(disk + QStringLiteral("/removable")) == QLatin1String("1");
}

} // namespace

QList<TMountEntry> parseMountInfo(const QByteArray& text)
{
    QList<TMountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        // simplified() turns runs of blanks and tabs into single blanks, so splitting on one blank
        // gives the fields.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        // Six fixed fields come before the optional ones, so the dash is at index 6 or later. Two
        // fields must follow it. This also drops blank lines such as the one after the final
        // newline.
        if (dash < 6 || dash + 2 >= fields.size())
            continue;
        TMountEntry e;
        e.majorMinor = QString::fromLatin1(fields[2]);
        e.mountPoint = unescapeMountField(fields[4]);
        e.fsType = QString::fromLatin1(fields[dash + 1]);
        e.source = unescapeMountField(fields[dash + 2]);
        mounts << e;
    }
    return mounts;
}

const TMountEntry* mountOf(const QList<TMountEntry>& mounts, const QString& absolutePath)
{
    // cleanPath drops a trailing slash and "." or ".." parts before the prefix test.
    const QString path = QDir::cleanPath(absolutePath);
    const TMountEntry* best = nullptr;
    for (const TMountEntry& m : mounts) {
        // Using >= rather than > lets a later line with the same mount point replace an earlier
        // one.
        if (isUnder(path, m.mountPoint) && (!best || m.mountPoint.size() >= best->mountPoint.size()))
            best = &m;
    }
    return best;
}

bool isNetworkFileSystem(const QString& fsType)
{
    static const QStringList network = {
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("ncpfs"),
        QStringLiteral("afs"),
        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),
        QStringLiteral("davfs"),
        QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("fuse.rclone"),
        QStringLiteral("fuse.s3fs"),
        QStringLiteral("fuse.curlftpfs"),
        QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.davfs2"),
        QStringLiteral("fuse.smbnetfs"),
    };
    // The type is lower-cased before the match, so "NFS4" counts as network too.
    return network.contains(fsType.toLower());
}

EDriveKind driveKindOf(const QString& absolutePath, const QString& mountInfoPath, const QString& sysRoot)
{
    QFile file(mountInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return EDriveKind::Unknown;
    const QList<TMountEntry> mounts = parseMountInfo(file.readAll());
    const TMountEntry* mount = mountOf(mounts, absolutePath);
    if (!mount)
        return EDriveKind::Unknown;
    if (isNetworkFileSystem(mount->fsType))
        return EDriveKind::Network;
    return isRemovableBlockDevice(sysRoot, mount->majorMinor) ? EDriveKind::Removable : EDriveKind::Fixed;
}
