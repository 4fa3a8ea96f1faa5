/*
 * Checks which file names count as tower firmware images, using TFirmwareFileRules built from the
 * tower's reported firmware version and a manufacturing-mode flag. The version text is read as a
 * major version and as a value in hundredths. The major version decides which name pattern is in
 * force. Locale and version are then read from a name only when the whole name matches that
 * pattern, and a full file check adds header bytes read from disk. The default QLocale is shared
 * by the whole process, so a test that changes it sets it back to C afterwards.
 */
#include "FirmwareFileRules.h"
#include "FirmwareUpdateFileDetails.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Traced from the table: "2.76" gives major 2 and 276. "6.10" gives major 0 though its hundredths
// are 610. "2" gives 200 hundredths but major 0, while "2." gives major 2. "2.7.6" keeps major 2
// but gives 0 hundredths. A "v" prefix, or a comma under the C locale, gives 0 for both.
TEST(FirmwareVersionTest, MajorVersionAndHundredths)
{
    const struct
    {
        const char* fwVersion;
        int major;
        int x100;
    } cases[] =
        {
            {"1.45", 1, 145}, {"2.76", 2, 276}, {"5.01", 5, 501}, {"6.10", 0, 610},
            {"0.99", 0, 99},  {"", 0, 0},       {"2", 0, 200},    {"2.", 2, 200},
            {"v2.76", 0, 0},  {"2.7.6", 2, 0},  {"1,45", 0, 0}, // a group separator is no decimal separator
        };
    // The hundredths use the default locale's decimal separator, so C is set first to make "." the
    // separator whatever locale the test machine has.
    QLocale::setDefault(QLocale::c());
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.fwVersion);
        EXPECT_EQ(FirmwareFileNames::firmwareMajorVersion(text), c.major) << c.fwVersion;
        EXPECT_EQ(FirmwareFileNames::firmwareVersionX100(text), c.x100) << c.fwVersion;
    }
}

TEST(FirmwareVersionTest, HundredthsFollowTheUsersDecimalSeparator)
{
    // Under German the decimal separator is ",". So "2,76" gives 276, while "2.76" gives 0 because
    // "." is no longer read as a decimal point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FirmwareFileNames::firmwareVersionX100(QStringLiteral("2,76")), 276);
    EXPECT_EQ(FirmwareFileNames::firmwareVersionX100(QStringLiteral("2.76")), 0);
    // The major version is read from the text as the tower writes it, whatever the separator.
    EXPECT_EQ(FirmwareFileNames::firmwareMajorVersion(QStringLiteral("2.76")), 2);
    // Restores C so that later tests in the same process do not inherit the German default. EXPECT
    // failures do not return early, so this line is always reached.
    QLocale::setDefault(QLocale::c());
}

// A version of major 1 accepts only the 7314 form, and majors 2 and 5 accept only the 8251 form,
// in any letter case. An empty or unreadable version accepts nothing unless manufacturing mode is
// on, which accepts 8251 names and not 7314 ones.
TEST(FirmwareFileNameTest, PatternInForceByMajorVersion)
{
    const struct
    {
        const char* fwVersion;
        bool mfgMode;
        const char* name;
        bool valid;
    } cases[] = {
        {"1.45", false, "7314_A_EN-US_1_50.bin.qbm", true},
        {"1.45", false, "8251_A_EN-US_2_80.bin.qbm", false},
        {"2.76", false, "7314_A_EN-US_1_50.bin.qbm", false},
        {"2.76", false, "8251_A_ES-MX_2_80_x.qbm", true}, // "_" after the version
        {"5.00", false, "8251_a_en-us_5_10.qbm", true},   // any case
        {"", false, "8251_A_EN-US_2_80.qbm", false},      // no version known
        {"", true, "8251_A_EN-US_2_80.qbm", true},        // manufacturing mode
        {"", true, "7314_A_EN-US_1_50.qbm", false},
        {"garbage", false, "8251_A_EN-US_2_80.qbm", false},
        {"2.76", false, "update 8251_A_EN-US_2_80.qbm (copy)", false},        // the whole name must match
        {"2.76", false, "8251_A_EN-US_2_80.qbm8251_A_EN-US_2_81.qbm", false}, // two matches
        {"2.76", false, "8251_A_E_2_80.qbm", false},                          // a locale needs two characters
        {"2.76", false, "8251_A_EN-US_280.qbm", false},                       // the version needs "_"
        {"2.76", false, "8251_A_EN-US_2_80", false},                          // nothing after the version
        {"2.76", false, "8251_A_EN-US_2_80-x.qbm", false},
        // never outside its folder
        {"2.76", false, "../8251_A_EN-US_2_80.qbm", false},
        {"2.76", false, "sub/8251_A_EN-US_2_80.qbm", false},
        {"2.76", false, "sub\\8251_A_EN-US_2_80.qbm", false},
        {"2.76", false, "8251_A_EN-US_2_80..qbm", false},
    };
    for (const auto& c : cases) {
        // The rules take the version and the mode when they are built, so each case builds its
        // own.
        const TFirmwareFileRules rules(QString::fromLatin1(c.fwVersion), c.mfgMode);
        EXPECT_EQ(rules.isValidFirmwareFileName(QString::fromLatin1(c.name)), c.valid)
            << c.fwVersion << (c.mfgMode ? " mfg " : " ") << c.name;
    }
}

// A name goes into the boot loader command: anything but letters, digits, ".", "_" and "-" could
// end that command and start another, so such a name is no firmware name at all.
TEST(FirmwareFileNameTest, OnlyPlainNamesAreValid)
{
    const QString valid = QStringLiteral("8251_A_EN-US_9_99.bin.qbm");
    // Each name differs from the valid one by a line break, a tab, a NUL, a blank, a ";", or a
    // non-ASCII character. U+017F uppercases to "S" and U+212A lowercases to "k", so a match that
    // ignores case could otherwise fold them into the pattern's letters. U+0085 is a control
    // character.
    const QString names[] = {
        valid + QStringLiteral("\rfactoryreset"),
        valid + QStringLiteral("\r"),
        valid + QStringLiteral("\n"),
        valid + QStringLiteral("\nfactoryreset"),
        QStringLiteral("8251_A_EN-US_9_99\r.bin.qbm"),
        QStringLiteral("8251_A_EN-US_9_99.bin.qbm\t"),
        valid + QChar(0),
        QStringLiteral("8251_A_EN-US_9_99.bin.qbm "),
        QStringLiteral(" 8251_A_EN-US_9_99.bin.qbm"),
        QStringLiteral("8251_A_EN-US_9_99.bin.qbm;reboot"),
        QStringLiteral("8251_A_EN-U\u017F_9_99.bin.qbm"),  // long s: a letter, but not ASCII
        QStringLiteral("8251_A_EN-US_9_99.bin.q\u212Abm"), // Kelvin sign
        QStringLiteral("8251_A_EN-US_9_99.bin.qbm\u0085"),
    };
    // Version 2.76 puts the 8251 pattern in force. The ASSERT proves the base name passes, so each
    // rejection below comes only from the characters added or swapped in.
    const TFirmwareFileRules rules(QStringLiteral("2.76"), false);
    ASSERT_TRUE(rules.isValidFirmwareFileName(valid));
    for (const QString& name : names) {
        EXPECT_FALSE(rules.isValidFirmwareFileName(name)) << name.toStdString();
        // A rejected name also yields an empty locale and version 0.0, so a caller that reads
        // these without validating first gets nothing from the name.
        EXPECT_TRUE(rules.getFirmwareFileLocale(name).isEmpty()) << name.toStdString();
        EXPECT_EQ(rules.getFirmwareFileVersion(name).toShortString(), QStringLiteral("0.0"))
            << name.toStdString();
    }
}

TEST(FirmwareFileNameTest, LocaleAndVersionFromTheName)
{
    const TFirmwareFileRules older(QStringLiteral("1.45"), false);
    // Details built from a bare name take locale and version from the rules but leave isLocal
    // false and filesize 0.
    const TFirmwareUpdateFileDetails details(QStringLiteral("7314_A_EN-US_1_50.bin.qbm"), older);
    EXPECT_EQ(details.filename, QStringLiteral("7314_A_EN-US_1_50.bin.qbm"));
    EXPECT_EQ(details.locale, QStringLiteral("EN-US"));
    EXPECT_EQ(details.version.toString(), QStringLiteral("1.50.0.0"));
    EXPECT_TRUE(details.version.higherThan(TVNVersionNumber(QStringLiteral("1.45"))));
    EXPECT_FALSE(details.isLocal);
    EXPECT_EQ(details.filesize, 0);

    const TFirmwareFileRules newer(QStringLiteral("2.76"), false);
    EXPECT_EQ(newer.getFirmwareFileLocale(QStringLiteral("8251_A_es-mx_2_08_x.qbm")),
              QStringLiteral("es-mx"));
    EXPECT_EQ(newer.getFirmwareFileVersion(QStringLiteral("8251_A_es-mx_2_08_x.qbm")).toString(),
              QStringLiteral("2.8.0.0"));
    // Two names back to back are no name: neither locale nor version is taken from them.
    EXPECT_TRUE(
        newer.getFirmwareFileLocale(QStringLiteral("8251_A_DE-DE_2_1.q8251_A_FR-FR_2_2.q")).isEmpty());
    // No match, or no pattern in force: empty locale, version 0.0.
    const TFirmwareUpdateFileDetails none(QStringLiteral("readme.txt"), newer);
    EXPECT_TRUE(none.locale.isEmpty());
    EXPECT_EQ(none.version.toString(), QStringLiteral("0.0.0.0"));
    // With no version there is no pattern, so even a name that the 2.76 rules accept yields an
    // empty locale and 0.0.
    const TFirmwareFileRules unknown(QString(), false);
    EXPECT_TRUE(unknown.getFirmwareFileLocale(QStringLiteral("8251_A_EN-US_2_80.qbm")).isEmpty());
    EXPECT_EQ(unknown.getFirmwareFileVersion(QStringLiteral("8251_A_EN-US_2_80.qbm")).toShortString(),
              QStringLiteral("0.0"));
}

// A file passes only when its name is valid and its content starts with the exact lowercase bytes
// "oxem". Bytes after them are allowed, but "OXEM", three bytes, an empty file or a missing file
// all fail.
TEST(FirmwareFileNameTest, AFileNeedsAValidNameAndTheHeaderMagic)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Returns the full path. The QFile closes when it goes out of scope, so the content is flushed
    // to disk before the check reads it.
    const auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    const TFirmwareFileRules rules(QStringLiteral("2.76"), false);
    EXPECT_TRUE(rules.isValidFirmwareFile(write(QStringLiteral("8251_A_EN-US_2_80.qbm"), "oxem\x01\x02")));
    EXPECT_TRUE(rules.isValidFirmwareFile(write(QStringLiteral("8251_A_EN-US_2_81.qbm"), "oxem")));
    EXPECT_FALSE(rules.isValidFirmwareFile(write(QStringLiteral("8251_A_EN-US_2_82.qbm"), "OXEM....")));
    EXPECT_FALSE(rules.isValidFirmwareFile(write(QStringLiteral("8251_A_EN-US_2_83.qbm"), "oxe")));
    EXPECT_FALSE(rules.isValidFirmwareFile(write(QStringLiteral("8251_A_EN-US_2_84.qbm"), "")));
    EXPECT_FALSE(rules.isValidFirmwareFile(write(QStringLiteral("notes.qbm"), "oxem")));
    EXPECT_FALSE(rules.isValidFirmwareFile(dir.filePath(QStringLiteral("8251_A_EN-US_2_85.qbm")))); // missing
    // The name check looks at the last path component only, so any folder may hold the image.
    const QString sub = dir.filePath(QStringLiteral("7314_A_XX-YY_1_1.x"));
    // The folder's own name looks like an old-pattern image name, so a pass here shows that only
    // the final path component is judged.
    ASSERT_TRUE(QDir().mkpath(sub));
    QFile inSub(sub + QStringLiteral("/8251_A_EN-US_2_86.qbm"));
    ASSERT_TRUE(inSub.open(QIODevice::WriteOnly));
    inSub.write("oxem");
    // Closed before the check so that the four bytes are on disk when the file is read back.
    inSub.close();
    EXPECT_TRUE(rules.isValidFirmwareFile(inSub.fileName()));
}

} // namespace
