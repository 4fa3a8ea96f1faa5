// The support bundle against the program's tower manager with a simulated tower plugged in,
// unpacked again with tar.
#include "DeviceTowerFixture.h"
#include "Logger.h"
#include "SupportBundle.h"
#include "Utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>

namespace {

// A file that cannot be opened reads as empty, so a missing bundled file fails any contains()
// check on it.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT inside a void helper returns only from the helper, so the calling test carries on
// after a failed open.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

// These two values are written into the data folder, and every bundled file is then searched for
// them.
const QByteArray kDigest = "pbkdf2-sha256$1000$c2FsdHNhbHRzYWx0c2FsdA==$ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGlnZXN0";
const QByteArray kKeyMaterial = "00112233445566778899AABBCCDDEEFF";

class SupportBundleTest : public DeviceTowerTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, because the options object and the data folder come
        // from it.
        DeviceTowerTest::SetUp();
        data = appDataFolder(PodeskaSubPath);
        // The options hold a mixed-case Access line and an indented lower-case access line. Both
        // must be left out of the bundle, while the other keys stay.
        writeFile(options->filePath(),
                  "[General]\nwebLink=http://school.example/\nAccess=" + kDigest +
                      "\n  access = second\nshowWelcomeWindow=0\n[Logging]\nGeneralLogging=1\n");
        writeFile(data + QStringLiteral("winztl.log"), "server started\n");
        // keyset1.txt sits in the data folder but is not among the files the bundle is expected to
        // hold.
        writeFile(data + QStringLiteral("keyset1.txt"), kKeyMaterial + "\n");
        TLogger::openInFolder(data);
        TLogger::info(QStringLiteral("support bundle test line"));
    }
    void TearDown() override
    {
        // The logger is closed before the base fixture is torn down.
        TLogger::close();
        DeviceTowerTest::TearDown();
    }

    // Unpacks the bundle and returns its folder.
    QString unpack(const QString& bundle)
    {
        const QString out = unpacked.filePath(QStringLiteral("out"));
        QDir().mkpath(out);
        QProcess tar;
        // The bundle must be a gzip-compressed tar, extracted into a folder inside the temporary
        // directory.
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), bundle, QStringLiteral("-C"), out});
        EXPECT_TRUE(tar.waitForFinished(30000));
        EXPECT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
        // Exactly one top-level folder is allowed, named after the bundle file without its .tar.gz
        // suffix.
        const QStringList top = QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        EXPECT_EQ(top, QStringList{QStringLiteral("Podeska-support-test")});
        return out + QStringLiteral("/Podeska-support-test/");
    }

    QString data;
    QTemporaryDir unpacked;
};

TEST_F(SupportBundleTest, HoldsLogsOptionsVersionsTowerPortsAndModuleButNoSecrets)
{
    // The simulator's SERIAL and FWVERSION items are what the tower summary must repeat.
    towersim::TowerSimulator& tower = plugTower();
    // The program's log has its line once the writer has had its turn.
    ASSERT_TRUE(
        waitUntil([&] { return readAll(TLogger::logFilePath()).contains("support bundle test line"); }));

    const QString target = unpacked.filePath(QStringLiteral("Podeska-support-test.tar.gz"));
    // If the new archive were appended to this text, tar would fail to unpack it.
    writeFile(target, "an older bundle"); // replaced as a whole
    QString why;
    // On failure, writeSupportBundle returns false and puts the reason in why.
    ASSERT_TRUE(writeSupportBundle(target, gatherSupportFacts(), why)) << why.toStdString();
    const QString bundle = unpack(target);

    QSet<QString> files;
    // Paths are taken relative to the bundle folder and subfolders are included, so a file in any
    // subfolder would carry its folder prefix and break the set comparison.
    QDirIterator it(bundle, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(bundle).relativeFilePath(it.next());
    QSet<QString> expected;
    for (const char* name : {"diagnostic.log", "winztl.log", "Options.ini", "versions.txt",
                             "tower-summary.txt", "serial-ports.txt", "recording-module.txt", "contents.txt"})
        expected << QString::fromLatin1(name);
    EXPECT_EQ(files, expected);

    EXPECT_TRUE(readAll(bundle + QStringLiteral("diagnostic.log")).contains("support bundle test line"));
    EXPECT_EQ(readAll(bundle + QStringLiteral("winztl.log")), "server started\n");
    const QByteArray ini = readAll(bundle + QStringLiteral("Options.ini"));
    EXPECT_TRUE(ini.contains("webLink=http://school.example/"));
    EXPECT_TRUE(ini.contains("showWelcomeWindow=0"));
    EXPECT_TRUE(ini.contains("GeneralLogging=1"));

    const QByteArray versions = readAll(bundle + QStringLiteral("versions.txt"));
    // The Kernel line is expected to start with Linux, tying this check to Linux hosts.
    for (const char* line : {"Podeska: ", "Qt: ", "Kernel: Linux ", "Distribution: "})
        EXPECT_TRUE(versions.contains(line)) << line << "\n" << versions.toStdString();
    const QByteArray summary = readAll(bundle + QStringLiteral("tower-summary.txt"));
    EXPECT_TRUE(summary.contains("SERIAL=" + QByteArray::fromStdString(tower.item("SERIAL"))))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains("FWVERSION=" + QByteArray::fromStdString(tower.item("FWVERSION"))));
    EXPECT_TRUE(readAll(bundle + QStringLiteral("serial-ports.txt")).contains("ttyACM0"));
    // This fixture starts no recording module, so its status reads as not started.
    EXPECT_TRUE(readAll(bundle + QStringLiteral("recording-module.txt")).contains("Status: not started"));

    // No password digest and no key material anywhere, whatever the file.
    for (const QString& file : files) {
        const QByteArray content = readAll(bundle + file);
        EXPECT_FALSE(content.contains(kDigest)) << file.toStdString();
        EXPECT_FALSE(content.contains(kKeyMaterial)) << file.toStdString();
        // "second" is the value of the indented access line, so it must not survive anywhere
        // either.
        EXPECT_FALSE(content.contains("second")) << file.toStdString();
    }
}

TEST_F(SupportBundleTest, MissingFilesAreNamedAndAnUnwritableTargetFails)
{
    // With winztl.log gone, the bundle still succeeds, and contents.txt names the file and the
    // folder where it was looked for.
    QFile::remove(data + QStringLiteral("winztl.log"));
    const QString target = unpacked.filePath(QStringLiteral("Podeska-support-test.tar.gz"));
    QString why;
    ASSERT_TRUE(writeSupportBundle(target, gatherSupportFacts(), why)) << why.toStdString();
    const QString bundle = unpack(target);
    EXPECT_FALSE(QFile::exists(bundle + QStringLiteral("winztl.log")));
    EXPECT_TRUE(readAll(bundle + QStringLiteral("contents.txt"))
                    .contains("winztl.log: not found at " + data.toUtf8()));
    // No tower is plugged into this test, so the summary holds only this one line.
    EXPECT_EQ(readAll(bundle + QStringLiteral("tower-summary.txt")), "No tower connected.\n");

    // The parent folders do not exist, and the bundle must fail with a reason and leave no file
    // behind.
    const QString nowhere = unpacked.filePath(QStringLiteral("missing/folder/bundle.tar.gz"));
    EXPECT_FALSE(writeSupportBundle(nowhere, gatherSupportFacts(), why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
}

// Lines split as the settings reader splits them; every line kept keeps its own line end.
TEST(SupportBundleOptions, OnlyAccessLinesAreDroppedWhateverTheLineEnds)
{
    struct Case
    {
        const char* line;
        bool kept;
    };
    // Only a line whose key is exactly Access, in any case and with spaces around the key or '=',
    // is dropped. A longer key, Access inside a value, a section header named Access and a comment
    // line are all kept.
    const Case cases[] = {
        {"Access=pbkdf2-sha256$1$a$b", false},
        {"  access = 0123456789abcdef0123456789abcdef01234567", false},
        {"ACCESS=", false},
        {"AccessLevel=1", true},
        {"webLink=http://x/?Access=1", true},
        {"[Access]", true},
        {"; Access=commented", true},
    };
    for (const char* end : {"\n", "\r\n", "\r"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.line) + (end[0] == '\r' ? (end[1] ? " CR LF" : " CR") : " LF"));
            // A dropped line takes its own line end with it, so the expected text is the input
            // minus that whole line.
            const QByteArray ini = QByteArray("[General]") + end + c.line + end + "showWelcomeWindow=1" + end;
            const QByteArray expected =
                c.kept ? ini : QByteArray("[General]") + end + "showWelcomeWindow=1" + end;
            EXPECT_EQ(optionsForSupport(ini, false), expected);
        }
    }
    // The first line after a byte order mark, a last line without its end, mixed ends.
    EXPECT_EQ(optionsForSupport("\xEF\xBB\xBF"
                                "Access=x\r[General]\nAccess=y",
                                false),
              "\xEF\xBB\xBF[General]\n");
    // CR LF counts as one line end. The input splits into "a=1" CR, an empty line ending CR,
    // "Access=2" CR LF, an empty line ending LF, and "b=3" with no end. Dropping the third leaves
    // "a=1\r\r\nb=3".
    EXPECT_EQ(optionsForSupport("a=1\r\rAccess=2\r\n\nb=3", false), "a=1\r\r\nb=3");
}

TEST(SupportBundleOptions, GlobalSettingsValuesOnlyWhenAskedFor)
{
    const QByteArray ini =
        "[General]\rwebLink=http://school/\r[macros]\rProjector=http://admin:pw@10.0.0.5/\r"
        "; Amp=http://admin:pw@10.0.0.6/\r\rAmp = 10.0.0.6\r[Vadu]\rvaduQuality=1\r";
    // When asked for, the whole file passes through byte for byte.
    EXPECT_EQ(optionsForSupport(ini, true), ini);
    // Without the request, in the macros section each key keeps its text up to and including '=',
    // with the value removed. The commented Amp line is dropped, the empty line stays, and the
    // other sections are unchanged.
    EXPECT_EQ(optionsForSupport(ini, false), "[General]\rwebLink=http://school/\r[macros]\rProjector=\r\r"
                                             "Amp =\r[Vadu]\rvaduQuality=1\r");
}

} // namespace
