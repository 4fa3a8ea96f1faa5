// towerctl against simulated towers: the tool runs as a child process; the towers live in this
// process on real pseudo-terminals under a private device root.
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TowerSimulator.h"
#include "TowerTestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// The result of one towerctl run: exit code, standard output and standard error. The exit code
// stays -1 if it is never filled in.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class TowerCtlTest : public ::testing::Test
{
protected:
    // Runs towerctl from the test binary's folder and blocks until it ends. The --wait and
    // --timeout options come ahead of the caller's arguments, so every run uses the same values.
    TRun run(const QStringList& args)
    {
        QProcess process;
        process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/towerctl"));
        process.setArguments(QStringList{QStringLiteral("--wait"), QStringLiteral("1500"),
                                         QStringLiteral("--timeout"), QStringLiteral("3000")} +
                             args);
        process.start();
        // The towers answer from their own threads, so waiting here blocks nothing they need.
        EXPECT_TRUE(process.waitForFinished(20000));
        // Both streams are decoded as UTF-8 after the process has ended.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Adds a simulated tower at the given index under this test's device root, with a serial
    // derived from that index, such as "TV7314-0".
    towersim::TowerSimulator& addTower(int firstIndex)
    {
        towersim::TowerConfig config;
        config.root = root.path().toStdString();
        config.firstIndex = firstIndex;
        config.identity.serial = "TV7314-" + std::to_string(firstIndex);
        towers.push_back(std::make_unique<towersim::TowerSimulator>(config));
        // The vector holds unique_ptrs, so a later push_back moves only pointers. The returned
        // reference stays valid while more towers are added.
        return *towers.back();
    }

    // Declared before towers, so the simulators are destroyed before the device root goes away.
    TScopedDeviceRoot root;
    std::vector<std::unique_ptr<towersim::TowerSimulator>> towers;
};

TEST_F(TowerCtlTest, StatusSetAndSummaryWithOneTower)
{
    towersim::TowerSimulator& tower = addTower(0);
    tower.setItem("NAME", "Room 12b");

    TRun status = run({QStringLiteral("status")});
    EXPECT_EQ(status.exitCode, 0) << status.err.toStdString();
    // The tower at index 0 is reported as COM1.
    EXPECT_TRUE(status.out.contains(QStringLiteral("connected on COM1"))) << status.out.toStdString();
    EXPECT_TRUE(status.out.contains(QStringLiteral("Room 12b")));

    const TRun set = run({QStringLiteral("set"), QStringLiteral("mvol"), QStringLiteral("17")});
    EXPECT_EQ(set.exitCode, 0) << set.err.toStdString();
    EXPECT_EQ(set.out.trimmed(), QStringLiteral("MVOL=17"));
    // The tool's printed value is checked, and also the value the simulator now holds.
    EXPECT_EQ(tower.item("MVOL"), "17");
    status = run({QStringLiteral("status")});
    // The regular expression requires the value to end the line, so a value such as 170 would not
    // match.
    EXPECT_TRUE(status.out.contains(QRegularExpression(QStringLiteral("Master volume:\\s+17\\n"))))
        << status.out.toStdString();

    const TRun eq =
        run({QStringLiteral("set"), QStringLiteral("eq"), QStringLiteral("11"), QStringLiteral("-3")});
    EXPECT_EQ(eq.exitCode, 0) << eq.err.toStdString();
    // Band 11 maps to EQLVOL, as in the manager's own command table.
    EXPECT_EQ(eq.out.trimmed(), QStringLiteral("EQLVOL=-3"));

    const TRun summary = run({QStringLiteral("summary")});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_TRUE(summary.out.contains(QStringLiteral("NAME=Room 12b\n")));
    EXPECT_TRUE(summary.out.contains(QStringLiteral("EQLVOL=-3\n")));
}

TEST_F(TowerCtlTest, ErrorsGiveAMessageAndTheirOwnExitStatus)
{
    // No tower has been added yet: exit status 2.
    TRun r = run({QStringLiteral("status")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No tower is attached"))) << r.err.toStdString();

    addTower(0);
    // An unparsable on/off argument gives exit status 1.
    r = run({QStringLiteral("set"), QStringLiteral("mute"), QStringLiteral("maybe")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("on or off")));

    towersim::TowerSimulator& silent = *towers.back();
    // A silent tower gives exit status 4. It is made to answer again afterwards, so the next case
    // differs only in the number of towers.
    silent.setSilent(true);
    r = run({QStringLiteral("status")});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains(QStringLiteral("does not answer")));
    silent.setSilent(false);

    addTower(1);
    r = run({QStringLiteral("status")});
    // Two towers give exit status 3.
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Several towers"))) << r.err.toStdString();
}

// Every "set" row of the help against the simulated tower: the command is sent, the tower
// takes it, and the tool prints the property the tower then reports.
TEST_F(TowerCtlTest, EverySettingOfTheHelpReachesTheTower)
{
    struct TCase
    {
        QStringList args;
        // Compared after trimming, so the trailing newline is not part of it.
        QString printed; // "" when the setting has no property to show
    };
    // "sleep" last: a sleeping tower is still there, but keep the others away from it.
    const QList<TCase> cases = {
        {{QStringLiteral("name"), QStringLiteral("Room"), QStringLiteral("5")},
         QStringLiteral("NAME=Room 5")},
        {{QStringLiteral("mute"), QStringLiteral("on")}, QStringLiteral("Mute=1")},
        {{QStringLiteral("lock"), QStringLiteral("on")}, QStringLiteral("Locked=1")},
        {{QStringLiteral("mvol"), QStringLiteral("21")}, QStringLiteral("MVOL=21")},
        {{QStringLiteral("chvol"), QStringLiteral("C"), QStringLiteral("9")}, QStringLiteral("WCVOL=9")},
        {{QStringLiteral("devvol"), QStringLiteral("B"), QStringLiteral("11")}, QStringLiteral("ABVOL=11")},
        {{QStringLiteral("devvol"), QStringLiteral("E"), QStringLiteral("12")}, QStringLiteral("EXVOL=12")},
        {{QStringLiteral("exvol"), QStringLiteral("13")}, QStringLiteral("EXVOL=13")},
        {{QStringLiteral("eq"), QStringLiteral("0"), QStringLiteral("4")}, QStringLiteral("EQAVOL=4")},
        {{QStringLiteral("clar"), QStringLiteral("3")}, QStringLiteral("CLAR=3")},
        {{QStringLiteral("auxname"), QStringLiteral("2"), QStringLiteral("Doc"), QStringLiteral("cam")},
         QStringLiteral("AUX2NAME=Doc cam")},
        {{QStringLiteral("auxicon"), QStringLiteral("3"), QStringLiteral("TV")},
         QStringLiteral("AUX3ICON=TV")},
        {{QStringLiteral("comch"), QStringLiteral("1")}, QStringLiteral("CommandChannel=1")},
        {{QStringLiteral("knob"), QStringLiteral("4")}, QStringLiteral("KNOB=4")},
        {{QStringLiteral("range"), QStringLiteral("D"), QStringLiteral("7")}, QStringLiteral("SQDTHRESH=7")},
        {{QStringLiteral("bivox"), QStringLiteral("on")}, QStringLiteral("Bivox=1")},
        {{QStringLiteral("voxlead"), QStringLiteral("on")}, QStringLiteral("TeacherVoicePriOn=1")},
        {{QStringLiteral("fadedown"), QStringLiteral("3")}, QStringLiteral("AAATACK=3")},
        {{QStringLiteral("fadeup"), QStringLiteral("5000")}, QStringLiteral("AAARELEASE=5000")},
        {{QStringLiteral("dropdown"), QStringLiteral("18")}, QStringLiteral("AAAMOUNT=18")},
        {{QStringLiteral("feedback"), QStringLiteral("2"), QStringLiteral("on")},
         QStringLiteral("propChBFeedbackControl=1")},
        {{QStringLiteral("sleep")}, QString()},
    };

    // A setting listed in the help without a case here would go untried.
    const TRun help = run({QStringLiteral("--help")});
    // Matches each help line that starts with two spaces and "set ", capturing the setting's name.
    // The multiline option lets ^ match at every line.
    static const QRegularExpression setLine(QStringLiteral("^  set (\\w+)"),
                                            QRegularExpression::MultilineOption);
    QStringList tried;
    // The first argument of each case is the setting name as the help lists it.
    for (const TCase& c : cases)
        tried << c.args.first();
    int listed = 0;
    // listed counts every match. It is incremented by the loop's own step.
    for (auto it = setLine.globalMatch(help.out); it.hasNext(); ++listed) {
        const QString name = it.next().captured(1);
        EXPECT_TRUE(tried.contains(name)) << "no case for set " << name.toStdString();
    }
    // If the help's layout changed so that no line matched, the coverage check above would pass
    // vacuously; this stops that.
    EXPECT_GT(listed, 0) << help.out.toStdString();

    addTower(0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TRun r = run(QStringList{QStringLiteral("set")} + c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Compared as std::string so that a mismatch prints readable text.
        EXPECT_EQ(r.out.trimmed().toStdString(), c.printed.toStdString());
    }
}

TEST_F(TowerCtlTest, WatchPrintsVoiceCommandsAndChanges)
{
    towersim::TowerSimulator& tower = addTower(0);
    // Started directly rather than through run, because the notifications must be sent while the
    // tool is still running.
    QProcess process;
    process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/towerctl"));
    process.setArguments({QStringLiteral("watch"), QStringLiteral("--for"), QStringLiteral("3")});
    process.start();
    ASSERT_TRUE(waitUntil(
        [&] {
            // peek leaves the output unread, so the final readAllStandardOutput still returns
            // everything.
            process.waitForReadyRead(50);
            return process.peek(4096).contains("watching");
        },
        5000));
    // The notifications are sent only after "watching" appears, so the tool is already listening
    // when they arrive.
    tower.sendNotification("REQRECORD");
    tower.sendNotification("MVOL", "33");
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("voice command: record"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("MVOL=33"))) << out.toStdString();
}

// --json with no tower, one and two: the outcome is in the document as well as in the exit status,
// and standard output holds the document alone (json.tool takes nothing else).
TEST_F(TowerCtlTest, JsonDocumentForNoneOneAndTwoTowers)
{
    struct TCase
    {
        int towers;
        int exitCode;
        const char* error; // the error's code, or null
    };
    // Each row gives the number of towers, the expected exit status and the expected error code.
    const TCase cases[] = {{0, 2, "noTower"}, {1, 0, nullptr}, {2, 3, "severalTowers"}};
    for (const TCase& c : cases) {
        // Towers are added cumulatively: none for the first row, one for the second, and a second
        // one for the third. Each new tower takes the next index.
        while (int(towers.size()) < c.towers)
            addTower(int(towers.size()));
        // --json before the command and after it.
        for (const QStringList& args : {QStringList{QStringLiteral("status"), QStringLiteral("--json")},
                                        QStringList{QStringLiteral("--json"), QStringLiteral("summary")}}) {
            SCOPED_TRACE(QStringLiteral("%1 towers, %2").arg(c.towers).arg(args.join(' ')).toStdString());
            const TRun r = run(args);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            // json.tool accepts nothing but one document, so any other text on standard output
            // fails here.
            const QJsonObject doc = parseWithJsonTool(r.out.toUtf8());
            const bool status = args.first() == QLatin1String("status");
            EXPECT_EQ(doc[QStringLiteral("schema")].toInt(), 1);
            EXPECT_EQ(doc[QStringLiteral("tool")].toString(), QStringLiteral("towerctl"));
            EXPECT_EQ(doc[QStringLiteral("command")].toString(),
                      status ? QStringLiteral("status") : QStringLiteral("summary"));
            // A default of -1 makes a missing key fail the check instead of reading as 0.
            EXPECT_EQ(doc[QStringLiteral("exitCode")].toInt(-1), c.exitCode);
            EXPECT_EQ(doc[QStringLiteral("towerCount")].toInt(-1), c.towers);
            const QJsonValue result = doc[status ? QStringLiteral("tower") : QStringLiteral("properties")];
            if (c.error) {
                const QJsonObject error = doc[QStringLiteral("error")].toObject();
                EXPECT_EQ(error[QStringLiteral("code")].toString(), QLatin1String(c.error));
                const QString message = error[QStringLiteral("message")].toString();
                EXPECT_FALSE(message.isEmpty());
                // The error message is also printed on standard error.
                EXPECT_TRUE(r.err.contains(message)) << r.err.toStdString();
                // On error, the status or properties member is null.
                EXPECT_TRUE(result.isNull());
            } else {
                EXPECT_TRUE(doc[QStringLiteral("error")].isNull());
                EXPECT_TRUE(result.isObject());
            }
        }
    }
    // Commands without --json refuse it, before looking for a tower.
    for (const QStringList& args : {QStringList{QStringLiteral("watch"), QStringLiteral("--json")},
                                    QStringList{QStringLiteral("--json"), QStringLiteral("set"),
                                                QStringLiteral("mvol"), QStringLiteral("3")}}) {
        // Two towers are attached at this point. Exit status 1 rather than 3 shows the refusal
        // comes before the tower count is checked.
        const TRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--json goes with"))) << r.err.toStdString();
    }
}

// The values are typed by what they mean, not by how they look: a room named "12" stays text.
TEST_F(TowerCtlTest, JsonValuesAreTyped)
{
    towersim::TowerSimulator& tower = addTower(0);
    // The name, volume and serial are all digit strings, yet only the volume may come back as a
    // number.
    tower.setItem("NAME", "12");
    tower.setItem("MVOL", "17");
    tower.setItem("SERIAL", "4711");

    const TRun status = run({QStringLiteral("status"), QStringLiteral("--json")});
    ASSERT_EQ(status.exitCode, 0) << status.err.toStdString();
    const QJsonObject t = parseWithJsonTool(status.out.toUtf8())[QStringLiteral("tower")].toObject();
    EXPECT_EQ(t[QStringLiteral("name")], QJsonValue(QStringLiteral("12")));
    EXPECT_EQ(t[QStringLiteral("masterVolume")], QJsonValue(17));
    EXPECT_EQ(t[QStringLiteral("port")], QJsonValue(1));
    EXPECT_TRUE(t[QStringLiteral("device")].toString().endsWith(QStringLiteral("/dev/ttyACM0")));
    // The firmware version is not set here: it is whatever the simulator reports, kept as text.
    EXPECT_EQ(t[QStringLiteral("firmwareVersion")], QJsonValue(QStringLiteral("1.45")));
    EXPECT_EQ(t[QStringLiteral("serialNumber")], QJsonValue(QStringLiteral("4711")));
    // No locale was set, and en-US is expected.
    EXPECT_EQ(t[QStringLiteral("locale")], QJsonValue(QStringLiteral("en-US")));
    for (const char* flag : {"muted", "locked", "triggerMode", "torvikBox"})
        EXPECT_TRUE(t[QLatin1String(flag)].isBool()) << flag;
    const QJsonArray channels = t[QStringLiteral("channels")].toArray();
    // Five channels, A first. The battery level of the fifth is a number.
    ASSERT_EQ(channels.size(), 5);
    EXPECT_EQ(channels[0][QStringLiteral("channel")], QJsonValue(QStringLiteral("A")));
    EXPECT_TRUE(channels[0][QStringLiteral("microphoneOn")].isBool());
    EXPECT_TRUE(channels[4][QStringLiteral("battery")].isDouble());

    const TRun summary = run({QStringLiteral("summary"), QStringLiteral("--json")});
    ASSERT_EQ(summary.exitCode, 0) << summary.err.toStdString();
    const QJsonObject doc = parseWithJsonTool(summary.out.toUtf8());
    EXPECT_EQ(doc[QStringLiteral("port")], QJsonValue(1));
    const QJsonObject p = doc[QStringLiteral("properties")].toObject();
    EXPECT_EQ(p[QStringLiteral("NAME")], QJsonValue(QStringLiteral("12")));
    EXPECT_EQ(p[QStringLiteral("MVOL")], QJsonValue(17));
    EXPECT_EQ(p[QStringLiteral("FWVERSION")], QJsonValue(QStringLiteral("1.45")));
    EXPECT_EQ(p[QStringLiteral("SERIAL")], QJsonValue(QStringLiteral("4711")));
    EXPECT_TRUE(p[QStringLiteral("Mute")].isBool());
    EXPECT_TRUE(p[QStringLiteral("ChannelABattery")].isDouble());
    // Raw flag words appear in the document as numbers.
    EXPECT_TRUE(p[QStringLiteral("sysflags")].isDouble());
    // Every property of the text summary is in the document.
    const TRun text = run({QStringLiteral("summary")});
    // The text summary prints one property per line, so its line count must equal the number of
    // members in the document.
    EXPECT_EQ(p.size(), text.out.count(QLatin1Char('\n'))) << text.out.toStdString();
}

// The manual page names every command, setting and option of --help, and man renders it cleanly.
TEST_F(TowerCtlTest, ManualPageCoversTheHelp)
{
    // expectManualPageCovers checks the help against the manual page at the path built into the
    // tests, and returns the names it found.
    const QStringList names =
        expectManualPageCovers(run({QStringLiteral("--help")}).out, QStringLiteral(TOWERCTL_MAN_PAGE));
    // These names must be among the covered ones even if the help's layout changed.
    for (const char* name : {"firmware check", "set feedback", "watch", "--json", "--change-language"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
}

} // namespace
