/*
 * Tests reading and saving the options file through TAppOptions and the ini reader and writer
 * TIniFile. Each OptionsFile test writes raw bytes to Options.ini in a temporary folder of its own
 * and builds a TAppOptions from that path, which reads the file as it is made. Many tests then
 * save and read the text back, to check what a save keeps, adds, leaves out or reorders. The cases
 * cover defaults on empty input, stop rules in list sections, naming-rule time formats, values
 * refused because they hold line breaks, and the file's permissions.
 */
#include "AppOptions.h"
#include "IniFile.h"
#include "Logger.h"
#include "TestUtils.h"
#include "Utils.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture: every test works on the one file path(); write() replaces the whole file, and read()
// gives its text as UTF-8.
class OptionsFile : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("Options.ini")); }
    // WriteOnly truncates, so an earlier write in the same test leaves nothing behind; the file
    // closes when f leaves scope, before the next TAppOptions opens it.
    void write(const QByteArray& content)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A missing or unreadable file reads as an empty string, so a test comparing text fails
    // instead of crashing.
    QString read() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    ScopedDataHome m_home;
    QTemporaryDir m_dir;
};

// With an empty file every field keeps its default, and the name rules hold exactly one default
// rule, named after the current user and covering all seven days.
TEST_F(OptionsFile, EmptyFileGivesTheDefaults)
{
    write("");
    TAppOptions o(path());
    EXPECT_EQ(o.vaduQuality, 1);
    EXPECT_EQ(o.trelmPort, 8888);
    EXPECT_EQ(o.recordHotKey, QStringLiteral("Ctrl+F12"));
    EXPECT_TRUE(o.showWelcomeWindow);
    EXPECT_EQ(o.vaduAudioDeviceId, -1);
    EXPECT_EQ(o.vaduHighFPS, 20);
    EXPECT_EQ(o.vaduStorage, defaultRecordingFolder());
    EXPECT_EQ(o.ipAddressSelection, -1);
    EXPECT_FALSE(o.advancedSettingsReadOnly);
    EXPECT_TRUE(o.velunorServerURL.endsWith(QLatin1Char('/')));
    ASSERT_EQ(o.namingRules.size(), 1);
    const TNamingRule& r = o.namingRules[0];
    EXPECT_EQ(r.baseName, currentUserDisplayName());
    EXPECT_TRUE(r.enabled && r.isDefault);
    EXPECT_EQ(r.startTime, 0.0);
    // 1439 / 1440 is 0.999305…, one minute short of a whole day.
    EXPECT_DOUBLE_EQ(r.endTime, 1439 / 1440.0); // 23:59
    EXPECT_EQ(r.days, (std::array<bool, 7>{true, true, true, true, true, true, true}));
}

// Values are read, normalised or rejected, and the raw lines survive saves: the second save from a
// fresh object checks that nothing is written twice.
TEST_F(OptionsFile, ReadOnlyAndUnknownKeysSurviveSavesAndAreNeverAdded)
{
    write("[Vadu]\r\nvaduHighFPS=25\r\nmyOwnKey=keep me\r\ntrelmPort=notanumber\r\n"
          "[Unknown Section]\r\n; a comment\r\nx=1\r\nline without equals\r\n"
          "[general]\r\nvelunorServerURL= http://example.test \r\nAccess=abc\r\nwebLink=  http://w  \r\n");
    TAppOptions o(path());
    EXPECT_EQ(o.vaduHighFPS, 25);
    // "notanumber" does not parse, so the default 8888 stays and is what the save writes.
    EXPECT_EQ(o.trelmPort, 8888);
    EXPECT_EQ(o.velunorServerURL, QStringLiteral("http://example.test/"));
    EXPECT_EQ(o.webLink, QStringLiteral("http://w"));
    // Access=abc turns this flag on, while the empty file left it off.
    EXPECT_TRUE(o.advancedSettingsReadOnly);
    o.vaduQuality = 2;
    ASSERT_TRUE(o.save());
    // A fresh object that reads the saved file and saves again must not duplicate any line.
    ASSERT_TRUE(TAppOptions(path()).save());
    const QString text = read();
    EXPECT_EQ(text.count(QStringLiteral("vaduHighFPS=25\r\n")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("myOwnKey=keep me\r\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("[Unknown Section]\r\n; a comment\r\nx=1\r\nline without equals\r\n")));
    // The line stays exactly as it was, spaces included, although the value read was trimmed and
    // given a trailing slash.
    EXPECT_TRUE(text.contains(QStringLiteral("velunorServerURL= http://example.test \r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("trelmPort=8888\r\n")));
    // These keys are only read: a save never adds them when the file lacked them.
    for (const char* onlyRead :
         {"vaduLowFPS", "vaduMedFPS", "vaduLowRez", "vaduMedRez", "TrelmTempPath", "SoftwareUpdateURLPath"})
        EXPECT_FALSE(text.contains(QLatin1String(onlyRead) + QLatin1Char('='))) << onlyRead;
    EXPECT_EQ(TAppOptions(path()).vaduQuality, 2);
}

TEST_F(OptionsFile, SaveWritesSectionsAndKeysInOrder)
{
    TAppOptions o(path());
    o.formPositions.add(QStringLiteral("MainForm"), 10, 20, 300, 200);
    o.macros.add(QStringLiteral("Projector"), QStringLiteral("10.0.0.5"));
    o.macros.add(QStringLiteral("Amp"), {});
    o.ipAddressList = {QStringLiteral("10.0.0.1")};
    ASSERT_TRUE(o.save());
    o.formPositions.add(QStringLiteral("MixerForm"), 1, 2, 3, 4);
    // The second save adds MixerForm to [Forms]; the order check below shows the section stays
    // ahead of [Logging].
    ASSERT_TRUE(o.save()); // rewritten sections keep their places
    const QString text = read();
    const QStringList order{"[Forms]",
                            "Name0=MainForm",
                            "Left0=10",
                            "Top0=20",
                            "Width0=300",
                            "Height0=200",
                            "Name1=MixerForm",
                            "Height1=4",
                            "[Logging]",
                            "[Vadu]",
                            "vaduAudioDeviceId=-1",
                            "vaduAudioDeviceName=",
                            "vaduLastCaptureType=0",
                            "vaduStorage=",
                            "vaduPromptForRecordingName=0",
                            "vaduQuality=1",
                            "trelmPort=8888",
                            "[NameRules]",
                            "Rule0=",
                            "[Macros]",
                            "Amp=",
                            "Projector=10.0.0.5",
                            "[General]",
                            "recordHotKey=Ctrl+F12",
                            "stopHotKey=",
                            "lastUpdateFileName=",
                            "webLink=",
                            "checkForSoftwareUpdates=0",
                            "checkForTorvikUpdates=0",
                            "Access=",
                            "showWelcomeWindow=1",
                            "torvikConnectionType=0",
                            "ipAddressSelection=-1",
                            "portNumberSelection=-1",
                            "[IPAddresses]",
                            "0=10.0.0.1"};
    // Each string is searched for only after the end of the previous match, so this checks
    // relative order and allows lines in between (Left1 to Width1 are skipped).
    qsizetype at = 0;
    for (const QString& s : order) {
        const qsizetype found = text.indexOf(s, at);
        ASSERT_GE(found, 0) << s.toStdString() << " after " << text.mid(at, 60).toStdString();
        at = found + s.size();
    }
    // An empty port list writes no section, while the empty address list above still got
    // [IPAddresses] with its one entry.
    EXPECT_FALSE(text.contains(QStringLiteral("[PortNumbers]")));
    EXPECT_TRUE(text.contains(QStringLiteral("GeneralLogging=")));
}

// Width and Height are required: the first text lacks Width0 and yields no forms at all, even
// though entry 1 is complete. Left and Top may be missing and read as -1; an empty Name1 ends the
// list; find() matches names case-sensitively.
TEST_F(OptionsFile, FormsReadingStopsAtAnIncompleteEntry)
{
    write("[Forms]\nName0=MainForm\nLeft0=5\nTop0=6\nHeight0=100\n"
          "Name1=MixerForm\nLeft1=1\nTop1=2\nWidth1=3\nHeight1=4\n");
    EXPECT_TRUE(TAppOptions(path()).formPositions.isEmpty());

    write("[Forms]\nName0=MixerForm\nWidth0=30\nHeight0=40\nName1=\nWidth1=1\nHeight1=1\n");
    TAppOptions o(path());
    ASSERT_EQ(o.formPositions.size(), 1);
    EXPECT_EQ(o.formPositions[0].left, -1);
    EXPECT_EQ(o.formPositions[0].top, -1);
    EXPECT_EQ(o.formPositions[0].width, 30);
    EXPECT_EQ(o.formPositions.find(QStringLiteral("mixerform")), nullptr);
    EXPECT_NE(o.formPositions.find(QStringLiteral("MixerForm")), nullptr);
}

// Logging values "1", "True" and "-1" count as on, and the key " OptLogA " is trimmed; the line
// with an empty key does not stop reading, since OptLogB after it is read. "yes" is no boolean and
// ends the section, so OptLogE after it is never registered either.
TEST_F(OptionsFile, LoggingSectionStopsAtANonBooleanAndKeepsUnknownTypes)
{
    write("[Logging]\n OptLogA = 1\n=1\nOptLogB=True\nOptLogC=-1\nOptLogD=yes\nOptLogE=1\n");
    TAppOptions o(path());
    EXPECT_TRUE(TLogger::isEnabled(QStringLiteral("OptLogA")));
    EXPECT_TRUE(TLogger::isEnabled(QStringLiteral("OptLogB")));
    EXPECT_TRUE(TLogger::isEnabled(QStringLiteral("OptLogC")));
    const auto types = TLogger::registeredLogTypes();
    EXPECT_EQ(types.count(QStringLiteral("OptLogD")), 0u);
    EXPECT_EQ(types.count(QStringLiteral("OptLogE")), 0u);
    EXPECT_TRUE(types.at(QStringLiteral("OptLogA")).description.isEmpty());

    // Only the types read are saved back; the stopped entry is gone from the file.
    ASSERT_TRUE(o.save());
    const QString text = read();
    EXPECT_TRUE(text.contains(QStringLiteral("OptLogA=1\r\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("OptLogD")));
}

TEST_F(OptionsFile, NameRulesLinesAndStopRules)
{
    struct Case
    {
        const char* section;
        QStringList names; // names of the rules read, in order
        bool firstIsDefault;
    };
    const QString me = currentUserDisplayName();
    // Lines of ten fields ("Ten", "Short") are skipped and reading goes on; a blank value or a
    // flag like "maybe" stops reading for the rest. A bad time like "noon" leaves no rules at all,
    // and no default is put in its place. Only a rule read from Rule0 is marked default here:
    // "Only" carries the same -1 but comes from Rule1 and is not. A quoted name keeps its comma.
    const Case cases[] = {
        {"", {me}, true},
        {"Rule0=Morning,-1,0.25,0.5,-1,-1,-1,-1,-1,0,0\n"
         "Rule1=Ten,-1,0,1,-1,-1,-1,-1,-1,0\n"
         "Rule2=After,0,0.5,0.75,True,False,1,0,0,0,0\n",
         {"Morning", "After"},
         true},
        {"Rule0=Short,-1,0,1\nRule1=Only,-1,0,1,-1,-1,-1,-1,-1,-1,-1\n", {"Only"}, false},
        {"Rule0=A,-1,0,1,-1,-1,-1,-1,-1,-1,-1\nRule1=B,-1,0,1,-1,-1,-1,-1,-1,-1,-1\nRule2=  \n"
         "Rule3=C,-1,0,1,-1,-1,-1,-1,-1,-1,-1\n",
         {"A", "B"},
         true},
        {"Rule0=A,-1,0,1,-1,-1,-1,-1,-1,-1,-1\nRule1=B,maybe,0,1,-1,-1,-1,-1,-1,-1,-1\n"
         "Rule2=C,-1,0,1,-1,-1,-1,-1,-1,-1,-1\n",
         {"A"},
         true},
        {"Rule0=Bad,-1,noon,1,-1,-1,-1,-1,-1,-1,-1\n", {}, false},
        {"Rule0=\"Room 2, Maths\",-1,0,1,-1,-1,-1,-1,-1,-1,-1\n", {"Room 2, Maths"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        write(QByteArray("[NameRules]\n") + c.section);
        TAppOptions o(path());
        QStringList names;
        for (const TNamingRule& r : o.namingRules)
            names.append(r.baseName);
        EXPECT_EQ(names, c.names);
        if (!o.namingRules.isEmpty()) {
            EXPECT_EQ(o.namingRules[0].isDefault, c.firstIsDefault);
        }
        for (qsizetype i = 1; i < o.namingRules.size(); ++i)
            EXPECT_FALSE(o.namingRules[i].isDefault);
    }
}

TEST_F(OptionsFile, NamingRuleTimesAreWrittenWithAFullStopAndReadInEitherForm)
{
    // The German default locale would write 0,354…; the formatted line must use a full stop
    // regardless.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TNamingRule rule;
    rule.baseName = QStringLiteral("Chemie, 2. Stunde");
    // 8:30 is 510 minutes, 510 / 1440 = 0.354166…; the extra 42 seconds are dropped on formatting,
    // which is why it reads back as 510 / 1440.
    rule.startTime = (8 * 60 + 30) / 1440.0 + 42 / 86400.0; // seconds are dropped
    rule.endTime = 0.5;
    rule.days = {true, false, true, false, true, false, false};
    const QString line = TAppOptions::formatNamingRule(rule);
    // True days are written -1 and false days 0; the name is quoted because it holds a comma.
    EXPECT_EQ(line, QStringLiteral("\"Chemie, 2. Stunde\",-1,0.354166666666667,0.5,-1,0,-1,0,-1,0,0"));
    TNamingRule back;
    ASSERT_EQ(TAppOptions::parseNamingRule(line, back), TAppOptions::ERuleParse::Ok);
    EXPECT_EQ(back.baseName, rule.baseName);
    EXPECT_NEAR(back.startTime, 510 / 1440.0, 1e-12);
    EXPECT_EQ(back.days, rule.days);
    QLocale::setDefault(QLocale::c());

    struct Case
    {
        const char* line;
        double start, end;
    };
    // Lines written with a decimal comma and no quotes split times into extra fields, 12 or 13
    // instead of 11, and are still read: "0,5" and "0,75" become 0.5 and 0.75. A whole day "1"
    // becomes 1439 / 1440, and quoted "0,25" reads as 0.25.
    const Case legacy[] = {
        {"N,-1,0,5,0,75,-1,-1,-1,-1,-1,-1,-1", 0.5, 0.75},
        {"N,-1,0,0,75,-1,-1,-1,-1,-1,-1,-1", 0.0, 0.75},
        {"N,-1,0,25,1,-1,-1,-1,-1,-1,-1,-1", 0.25, 1439 / 1440.0},
        {"N,-1,\"0,25\",\"0,5\",-1,-1,-1,-1,-1,-1,-1", 0.25, 0.5},
        {"N,-1,0.25,0.5,-1,-1,-1,-1,-1,-1,-1", 0.25, 0.5},
    };
    for (const Case& c : legacy) {
        SCOPED_TRACE(c.line);
        TNamingRule r;
        ASSERT_EQ(TAppOptions::parseNamingRule(QString::fromLatin1(c.line), r), TAppOptions::ERuleParse::Ok);
        EXPECT_DOUBLE_EQ(r.startTime, c.start);
        EXPECT_DOUBLE_EQ(r.endTime, c.end);
        EXPECT_EQ(r.days, (std::array<bool, 7>{true, true, true, true, true, true, true}));
    }
}

// Stored times keep whole minutes of the time of day only; a whole day ("1", as earlier versions
// wrote the end of the default rule) is the end of the day, 23:59.
TEST_F(OptionsFile, NamingRuleTimesAreReadAsWholeMinutes)
{
    struct Case
    {
        const char* stored;
        int minutes;
    };
    // Times are the fraction of a day times 1440, truncated: 0.354166666 × 1440 = 509.9999… gives
    // 8:29, and 0.999999 gives 1439.99… so 23:59. "1" would be 1440 and is held to 23:59. The
    // whole part of 45356.5 is dropped, leaving 0.5, noon; one second is 0.0166… minutes, so 0.
    const Case cases[] = {
        {"0.354166666666667", 8 * 60 + 30},  // 8:30 as written
        {"0.354652777777778", 8 * 60 + 30},  // 8:30:42
        {"0.354166666", 8 * 60 + 29},        // a hair before 8:30
        {"0.999999", 23 * 60 + 59},          // 23:59:59.9
        {"0.999305555555556", 23 * 60 + 59}, // 23:59 as written
        {"1", 23 * 60 + 59},                 // the whole day
        {"45356.5", 12 * 60},                // noon with a date in front
        {"0.0000115740740740741", 0},        // one second past midnight
        {"0,5", 12 * 60},                    // a decimal comma
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Rule0 takes the default place; the stored value is the start of R and the end of S, so
        // both fields are checked.
        write(QByteArray("[NameRules]\nRule0=Default,-1,0,1,-1,-1,-1,-1,-1,-1,-1\nRule1=R,-1,") + c.stored +
              ",0.9,-1,-1,-1,-1,-1,-1,-1\nRule2=S,-1,0.1," + c.stored + ",-1,-1,-1,-1,-1,-1,-1\n");
        TAppOptions o(path());
        ASSERT_EQ(o.namingRules.size(), 3);
        EXPECT_DOUBLE_EQ(o.namingRules[1].startTime, c.minutes / 1440.0);
        EXPECT_DOUBLE_EQ(o.namingRules[2].endTime, c.minutes / 1440.0);
    }

    // The default rule made at first start is saved from 0 to 23:59.
    write("");
    TAppOptions first(path());
    ASSERT_TRUE(first.save());
    // 0.999305555555556 is 1439 / 1440 written with 15 significant digits.
    EXPECT_TRUE(read().contains(QStringLiteral("Rule0=") + currentUserDisplayName() +
                                QStringLiteral(",-1,0,0.999305555555556,-1,-1,-1,-1,-1,-1,-1\r\n")))
        << read().toStdString();
}

// The microphone tool is read with the options and only then; the key is never written, so what
// the file holds stays there.
TEST_F(OptionsFile, MicrophoneToolIsReadOnceAndNeverWritten)
{
    // The value is trimmed. Rewriting the file afterwards leaves o unchanged, and saving o does
    // not write the key, so the new line stays once and a fresh object reads it.
    write("[General]\r\nmicConfigTool=  /opt/mic/setup tool  \r\n");
    TAppOptions o(path());
    EXPECT_EQ(o.micConfigTool, QStringLiteral("/opt/mic/setup tool"));
    write("[General]\r\nmicConfigTool=/opt/other\r\n");
    EXPECT_EQ(o.micConfigTool, QStringLiteral("/opt/mic/setup tool"));
    ASSERT_TRUE(o.save());
    EXPECT_EQ(read().count(QStringLiteral("micConfigTool=")), 1);
    EXPECT_TRUE(read().contains(QStringLiteral("micConfigTool=/opt/other\r\n")));
    EXPECT_EQ(TAppOptions(path()).micConfigTool, QStringLiteral("/opt/other"));

    write("");
    TAppOptions none(path());
    EXPECT_TRUE(none.micConfigTool.isEmpty());
    ASSERT_TRUE(none.save());
    EXPECT_FALSE(read().contains(QStringLiteral("micConfigTool")));
}

TEST_F(OptionsFile, AddressListsKeepTheirSectionWhenEmptied)
{
    write("[IPAddresses]\n0=10.0.0.1\n2=10.0.0.3\n[PortNumbers]\n0=23\n");
    TAppOptions o(path());
    EXPECT_EQ(o.ipAddressList, (QStringList{QStringLiteral("10.0.0.1"), QString()}));
    EXPECT_EQ(o.portNumberList, QStringList{QStringLiteral("23")});
    o.ipAddressList.clear();
    o.portNumberList = {QStringLiteral("80"), QStringLiteral("81")};
    // The cleared address list leaves its section as it was, both lines included; the port list,
    // not empty, replaces its section.
    ASSERT_TRUE(o.save());
    const QString text = read();
    EXPECT_TRUE(text.contains(QStringLiteral("[IPAddresses]\r\n0=10.0.0.1\r\n2=10.0.0.3\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[PortNumbers]\r\n0=80\r\n1=81\r\n")));
}

TEST_F(OptionsFile, MalformedFilesAreReadAsFarAsTheyMakeSense)
{
    // The byte-order mark is dropped and the stray line before any section is kept. "[General"
    // lacks its bracket and is not a header. Keys match without regard to case and the first match
    // wins, so VADUQUALITY=2 beats vaduQuality=0. "12abc" is rejected, leaving the default 10, and
    // " 16 " is trimmed. "[ vadu ]" is a second Vadu section and is ignored. "True" is not taken
    // here for checkForTorvikUpdates, and the key ends at the first "=".
    write("\xEF\xBB\xBFstray=line before sections\n[General\n[Vadu]\r\nVADUQUALITY = 2\nvaduQuality=0\n"
          "vaduLowFPS=12abc\nvaduMedFPS= 16 \n=novalue\n\n[ vadu ]\nvaduHighFPS=30\n[General]\n"
          "showWelcomeWindow=-1\ncheckForTorvikUpdates=True\nrecordHotKey=Ctrl+Alt+R=x\n");
    TAppOptions o(path());
    EXPECT_EQ(o.vaduQuality, 2);
    EXPECT_EQ(o.vaduLowFPS, 10);
    EXPECT_EQ(o.vaduMedFPS, 16);
    EXPECT_EQ(o.vaduHighFPS, 20); // only the first of two same-named sections is read
    EXPECT_TRUE(o.showWelcomeWindow);
    EXPECT_FALSE(o.checkForTorvikUpdates);
    EXPECT_EQ(o.recordHotKey, QStringLiteral("Ctrl+Alt+R=x"));
    ASSERT_TRUE(o.save());
    const QString text = read();
    EXPECT_TRUE(text.startsWith(QStringLiteral("stray=line before sections\r\n[General\r\n")));
    // The key keeps its case, while the spaces around "=" go.
    EXPECT_TRUE(text.contains(QStringLiteral("VADUQUALITY=2\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("vaduLowFPS=12abc\r\n")));
}

TEST_F(OptionsFile, AFailedSaveLeavesTheOldFileWhole)
{
    write("[Vadu]\nvaduQuality=2\n");
    // The ini file is changed only in memory before the failing save.
    TIniFile ini;
    ASSERT_TRUE(ini.load(path()));
    ini.writeString(QStringLiteral("Vadu"), QStringLiteral("vaduQuality"), QStringLiteral("0"));
    // The target's folder is replaced by a file: nothing can be written there.
    EXPECT_FALSE(ini.save(m_dir.filePath(QStringLiteral("Options.ini/x"))));
    EXPECT_EQ(read(), QStringLiteral("[Vadu]\nvaduQuality=2\n"));
    QString err;
    ASSERT_TRUE(ini.save(path(), &err)) << err.toStdString();
    // A successful save writes CRLF line ends and, as the listing shows, leaves no other file in
    // the folder.
    EXPECT_EQ(read(), QStringLiteral("[Vadu]\r\nvaduQuality=0\r\n"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Options.ini")});
}

// A value holding a line break would become lines of its own: here one that makes "Configure
// mic" start another program. The writer refuses such an entry, and the value in the file stays.
TEST_F(OptionsFile, LineBreaksNeverBecomeLinesOfTheFile)
{
    {
        TAppOptions o(path());
        o.webLink = QStringLiteral("http://school.example/");
        ASSERT_TRUE(o.save());
    }
    const QString injected = QStringLiteral("10.0.0.5\r\n[General]\r\nmicConfigTool=/usr/bin/xterm");
    const QString before = read();
    {
        TAppOptions o(path());
        o.webLink = injected;
        o.vaduAudioDeviceName = QStringLiteral("Mic\r[General]\rAccess=");
        o.macros.add(QStringLiteral("Projector"), QStringLiteral("10.0.0.5\n[General]\nmicConfigTool=xterm"));
        // The result of save() is not checked: what matters is the text left in the file.
        o.save();
    }
    const QString after = read();
    EXPECT_FALSE(after.contains(QStringLiteral("micConfigTool"))) << after.toStdString();
    EXPECT_EQ(after, before); // each refused entry keeps what the file held
    const TAppOptions again(path());
    EXPECT_TRUE(again.micConfigTool.isEmpty());
    EXPECT_EQ(again.webLink, QStringLiteral("http://school.example/"));
    EXPECT_FALSE(again.macros.exists(QStringLiteral("Projector")));
}

TEST(IniWriter, RefusesEntriesThatWouldNotReadBackAsOne)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    };
    // Refused: a line break in section, key or value; an empty key; a key holding "="; a key
    // starting with "[", ";" or "#".
    const Case refused[] = {
        {"General", "webLink", "a\r\n[General]\r\nAccess="},
        {"General", "webLink", "a\rb"},
        {"General", "webLink", "a\nb"},
        {"General", "web\nLink", "x"},
        {"General\r\nx=1\r\n[Vadu", "webLink", "x"},
        {"General", "", "x"},
        {"General", "a=b", "x"},
        {"General", "[Vadu", "]"},
        {"General", ";comment", "x"},
        {"General", "#comment", "x"},
    };
    TIniFile ini;
    ini.parse(QStringLiteral("[General]\r\nwebLink=old\r\n"));
    const QString text = ini.toText();
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.value);
        EXPECT_FALSE(ini.writeString(QString::fromUtf8(c.section), QString::fromUtf8(c.key),
                                     QString::fromUtf8(c.value)));
        // After each refusal the text must be unchanged, byte for byte.
        EXPECT_EQ(ini.toText(), text);
    }
    // Anything else is taken as it is: the reader reads it back as that one entry.
    EXPECT_TRUE(ini.writeString(QStringLiteral("General"), QStringLiteral(" webLink "),
                                QStringLiteral(" a=b;[c]\t\u00e9 ")));
    EXPECT_TRUE(ini.writeString(QStringLiteral("New [x]"), QStringLiteral("k"), QString()));
    TIniFile back;
    back.parse(ini.toText());
    EXPECT_EQ(back.readString(QStringLiteral("General"), QStringLiteral("webLink"), QString()),
              QStringLiteral(" a=b;[c]\t\u00e9 "));
    EXPECT_TRUE(back.hasKey(QStringLiteral("New [x]"), QStringLiteral("k")));
    // Four lines: [General], webLink=…, [New [x]] and k=, so the spaced key replaced the old entry
    // instead of adding one.
    EXPECT_EQ(back.toText().count(QLatin1Char('\n')), 4);
}

// The file holds the edit password's digest: only its owner may read it, whatever the umask, and
// an older file that others could read is tightened by the next save.
TEST_F(OptionsFile, OnlyTheOwnerCanReadTheFile)
{
    // With umask 0 a newly made file would be readable and writable by all; the save must still
    // give 0600.
    const ScopedUmask open(0);
    TAppOptions o(path());
    o.controlEditingPassword = QStringLiteral("pbkdf2-sha256$1$c2FsdA==$ZGlnZXN0ZGlnZXN0ZGlnZXN0");
    ASSERT_TRUE(o.save());
    EXPECT_EQ(filePermissions(path()), 0600);
    // Loosening the permissions by hand checks that the next save narrows them again.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther | QFile::WriteOther));
    ASSERT_TRUE(o.save());
    EXPECT_EQ(filePermissions(path()), 0600);
    // Hidden files are listed too, so no leftover file from the save goes unnoticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Options.ini")});
}

} // namespace
