/*
 * Exercises the shell's helper functions against the real file system, environment and process
 * table: text hashing, folder writability, file sizes, slash normalising, free-space and system
 * texts, the default recording and app-data folders, and process and account lookups. Values that
 * depend on the machine are checked only for their format. The recording-folder test points HOME
 * and XDG_CONFIG_HOME at a temporary folder and puts both back before it asserts anything.
 */
#include "TestUtils.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Utils, Sha1OfUtf16LittleEndianText)
{
    struct Case
    {
        QString text;
        const char* hex;
    };
    // The cases include an empty string and non-ASCII characters, so the byte encoding that
    // sha1Hex hashes affects the result.
    const Case cases[] = {
        {QStringLiteral("abc"), "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
        {QString(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {QStringLiteral("P\u00e4ssw\u00f6rd"), "a0e10a6f2862253a50a8ba90312bca67c025ea00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sha1Hex(c.text), QLatin1String(c.hex));
}

TEST(Utils, FoldersAndFiles)
{
    QTemporaryDir dir;
    EXPECT_TRUE(canWriteToFolder(dir.path()));
    // A successful check leaves no probe file behind in the folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("check.tmp"))));
    {
        QFile existing(dir.filePath(QStringLiteral("check.tmp")));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    // Probing works by creating check.tmp as a new file, so a name that is already taken makes
    // even a writable folder fail the check.
    EXPECT_FALSE(canWriteToFolder(dir.path())); // create-new semantics
    // A folder that does not exist is reported as unwritable and is not created.
    EXPECT_FALSE(canWriteToFolder(dir.filePath(QStringLiteral("missing"))));

    EXPECT_EQ(fileSize(dir.filePath(QStringLiteral("check.tmp"))), 0);
    // -1 distinguishes a missing file from an empty one, which gives 0.
    EXPECT_EQ(fileSize(dir.filePath(QStringLiteral("missing"))), -1);

    EXPECT_EQ(trailingSlash(QStringLiteral("http://a")), QStringLiteral("http://a/"));
    EXPECT_EQ(trailingSlash(QStringLiteral("http://a/")), QStringLiteral("http://a/"));
    // An empty string becomes a lone "/".
    EXPECT_EQ(trailingSlash(QString()), QStringLiteral("/"));

    EXPECT_TRUE(freeSpaceTextMB(dir.path()).endsWith(QStringLiteral(" MB")));
    // Either separator is accepted because the decimal point follows the locale, and exactly two
    // decimals are shown, as in "12,34 GB".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+[.,]\\d\\d GB$"))
                    .match(freeSpaceTextGB(dir.path()))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(osVersionText()).hasMatch());
    // A lowercase language code of two or three letters, optionally followed by an uppercase
    // region, as in "en-US".
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[a-z]{2,3}(-[A-Z]{2})?$")).match(localeText()).hasMatch());
}

TEST(Utils, DefaultRecordingFolderIsTheVideosFolderMadeIfMissing)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    const QString folder = defaultRecordingFolder();
    qputenv("HOME", oldHome);
    // qgetenv returns the same empty value whether the variable was unset or empty. Putting back
    // an empty value would leave the variable set, so it is unset instead.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    EXPECT_EQ(folder, home.filePath(QStringLiteral("Videos")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(Utils, AppDataFolderIsCreatedOrFallsBackToTheProgramFolder)
{
    ScopedDataHome home;
    // The backslash-separated name becomes nested folders under the data home, and the returned
    // path ends in a slash.
    const QString folder = appDataFolder(QStringLiteral("Velunor\\VNPodeska"));
    EXPECT_EQ(folder, home.path() + QStringLiteral("/Velunor/VNPodeska/"));
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A plain file named Blocked makes the folder Blocked/Sub impossible to create, which forces
    // the fallback to the program's own folder.
    QFile blocker(home.path() + QStringLiteral("/Blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(appDataFolder(QStringLiteral("Blocked\\Sub")),
              QCoreApplication::applicationDirPath() + QLatin1Char('/'));
}

TEST(Utils, ProcessesAndTheirAccounts)
{
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_GE(countProcessesNamed(self), 1);
    // Name matching ignores case.
    EXPECT_GE(countProcessesNamed(self.toUpper()), 1);
    EXPECT_EQ(countProcessesNamed(QStringLiteral("no-such-program-here")), 0);
    QString user;
    ASSERT_TRUE(processUserName(::getpid(), user));
    EXPECT_EQ(user, userNameOfUid(::getuid()));
    // A pid that is far beyond any pid in use has no owner, so the lookup returns false.
    EXPECT_FALSE(processUserName(999999999, user));
    EXPECT_FALSE(currentUserDisplayName().isEmpty());
}

} // namespace
