// The kind of drive of a save location, from a mount table and a sysfs tree of the test's own.
#include "DriveKind.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// sda: a fixed disk with a partition; sdb: a stick with a partition; sdc: a removable disk used
// whole. /sys/dev/block/<major:minor> links to each device as the kernel's does.
class DriveKindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        sys = dir.filePath(QStringLiteral("sys"));
        const QString block = sys + QStringLiteral("/devices/pci0000:00/block/");
        write(block + QStringLiteral("sda/removable"), "0\n");
        write(block + QStringLiteral("sda/sda1/partition"), "1\n");
        write(block + QStringLiteral("sdb/removable"), "1\n");
        write(block + QStringLiteral("sdb/sdb1/partition"), "1\n");
        write(block + QStringLiteral("sdc/removable"), "1\n");
        QDir().mkpath(sys + QStringLiteral("/dev/block"));
        link(QStringLiteral("8:1"), QStringLiteral("sda/sda1"));
        link(QStringLiteral("8:17"), QStringLiteral("sdb/sdb1"));
        link(QStringLiteral("8:32"), QStringLiteral("sdc"));

        mountInfo = dir.filePath(QStringLiteral("mountinfo"));
        write(mountInfo, "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                         "22 21 0:21 / /proc rw,nosuid - proc proc rw\n"
                         "30 21 8:17 / /media/stick rw,nosuid shared:2 master:1 - vfat /dev/sdb1 rw\n"
                         "31 21 0:50 / /mnt/share rw - cifs //server/share rw,vers=3.0\n"
                         "32 21 0:51 / /mnt/nfs rw - nfs4 server:/export rw\n"
                         "33 21 0:52 / /home/u/remote rw,nosuid - fuse.sshfs u@host:/ rw\n"
                         "34 21 8:32 / /media/my\\040disk rw - ext4 /dev/sdc rw\n"
                         "35 31 8:1 /local /mnt/share/local rw - ext4 /dev/sda1 rw\n"
                         "36 21 0:53 / /mnt/smb rw - smb3 //nas/rec rw\n"
                         "not a mount line\n");
    }
    void link(const QString& majorMinor, const QString& device)
    {
        ASSERT_TRUE(QFile::link(QStringLiteral("../../devices/pci0000:00/block/") + device,
                                sys + QStringLiteral("/dev/block/") + majorMinor));
    }

    QTemporaryDir dir;
    QString sys;
    QString mountInfo;
};

TEST_F(DriveKindTest, KindOfEachMount)
{
    const struct
    {
        const char* path;
        EDriveKind kind;
    } cases[] = {
        {"/home/u/Videos", EDriveKind::Fixed},   // a partition of a fixed disk
        {"/", EDriveKind::Fixed},                // the root itself
        {"/media/stick", EDriveKind::Removable}, // the mount point itself
        {"/media/stick/Lessons/", EDriveKind::Removable},
        {"/media/stickier", EDriveKind::Fixed},        // a name that only begins like a mount point
        {"/media/my disk/rec", EDriveKind::Removable}, // an escaped blank; a removable disk used whole
        {"/mnt/share/rec", EDriveKind::Network},       // cifs
        {"/mnt/smb", EDriveKind::Network},             // smb3
        {"/mnt/nfs/a/b", EDriveKind::Network},         // nfs4
        {"/home/u/remote/x", EDriveKind::Network},     // a FUSE network file system
        {"/mnt/share/local/rec", EDriveKind::Fixed},   // a local mount inside a share: the deeper wins
        {"/mnt/share/../nfs", EDriveKind::Network},    // the path is cleaned first
        {"/proc/self", EDriveKind::Fixed},             // no block device behind it
    };
    for (const auto& c : cases)
        EXPECT_EQ(driveKindOf(QString::fromUtf8(c.path), mountInfo, sys), c.kind) << c.path;
}

TEST_F(DriveKindTest, UnreadableTableOrRelativePathIsUnknown)
{
    EXPECT_EQ(driveKindOf(QStringLiteral("/home"), dir.filePath(QStringLiteral("missing")), sys),
              EDriveKind::Unknown);
    EXPECT_EQ(driveKindOf(QStringLiteral("videos"), mountInfo, sys), EDriveKind::Unknown);
}

TEST(DriveKind, ParsesOptionalFieldsAndSkipsMalformedLines)
{
    const QList<TMountEntry> mounts =
        parseMountInfo("36 35 98:0 /mnt1 /mnt/a\\134b rw,noatime master:1 shared:3 - "
                       "ext3 /dev/root rw,errors=continue\n"
                       "37 35 98:1 / /x rw - ext4\n" // no source
                       "\n");
    ASSERT_EQ(mounts.size(), 1);
    EXPECT_EQ(mounts[0].majorMinor, QStringLiteral("98:0"));
    EXPECT_EQ(mounts[0].mountPoint, QStringLiteral("/mnt/a\\b"));
    EXPECT_EQ(mounts[0].fsType, QStringLiteral("ext3"));
    EXPECT_EQ(mounts[0].source, QStringLiteral("/dev/root"));
}

} // namespace
