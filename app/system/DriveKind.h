#pragma once

#include <QList>
#include <QString>

// What kind of storage holds a folder, for the warning when a recording save location is chosen
// on a stick or a share. The folder's mount comes from /proc/self/mountinfo: network file systems
// (NFS, SMB/CIFS, SSHFS and other FUSE network types) are network drives; otherwise the block
// device's disk decides through /sys/block/<disk>/removable.
enum class EDriveKind
{
    Fixed,
    Removable,
    Network,
    Unknown, // no mount holds the path (or the mount table cannot be read)
};

// One line of a mountinfo file.
struct TMountEntry
{
    QString majorMinor; // "8:17"
    QString mountPoint; // unescaped
    QString fsType;     // "ext4", "fuse.sshfs"
    QString source;     // "/dev/sdb1", "server:/export"
};

// The lines of a mountinfo file; malformed lines are left out.
QList<TMountEntry> parseMountInfo(const QByteArray& text);
// The mount that holds the absolute path: the longest mount point that is the path or one of its
// parents (the later line when a point is mounted twice). Null when there is none.
const TMountEntry* mountOf(const QList<TMountEntry>& mounts, const QString& absolutePath);
bool isNetworkFileSystem(const QString& fsType);

// The kind of drive of an absolute path. `mountInfoPath` and `sysRoot` (the folder that stands
// for /sys) are parameters so that a test can feed its own tables.
EDriveKind driveKindOf(const QString& absolutePath,
                       const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                       const QString& sysRoot = QStringLiteral("/sys"));
