// towerctl firmware against the simulated tower program (its boot loader really takes the image over
// the pseudo-terminal) and the simulated update server on 127.0.0.1, with a private data folder.
#include "TestUtils.h"
#include "UpdateHistory.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// What a run gave, for the message of a failing check.
std::string text(const TRun& r)
{
    // The exit code fills %1 first; the two-argument arg() then fills %2 and %3 in one pass, so a
    // '%' followed by a digit inside the captured output is not taken as a placeholder.
    return (QStringLiteral("exit %1\nout: %2\nerr: %3").arg(r.exitCode).arg(r.out, r.err)).toStdString();
}

// Each test gets a fresh temporary folder with devroot, home, server and files below it. The tower
// and update simulators start only when a test asks for them, and every towerctl run is pointed at
// these folders through prepare().
class TowerCtlFirmwareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path the fixture hands out lies under this folder, so nothing else can run if it
        // was not created.
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"devroot", "home", "server", "files"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QLatin1String(sub)));
        // Tests put local images here and read the history file from here, sometimes before
        // towerctl has ever run, so the folder has to exist from the start.
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        // firmwareArgs passes this file as --keyset on every firmware command; its content is only
        // filler bytes.
        writeFile(path("files/keyset1.txt"), QByteArray(48, 'k'));
    }

    void TearDown() override
    {
        // A process that was never started is NotRunning and is skipped. Waiting for the others
        // means the simulators have stopped before the temporary folder they use is removed along
        // with the fixture.
        for (QProcess* p : {&m_tower, &m_server}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            EXPECT_TRUE(p->waitForFinished(10000));
        }
    }

    QString path(const QString& sub) const { return m_dir.filePath(sub); }
    // This is where the tests expect towerctl to keep images and history when prepare() points
    // XDG_DATA_HOME and HOME at "home".
    QString dataFolder() const { return path(QStringLiteral("home/Velunor/VNPodeska")); }

    // Because this helper returns void, a failing ASSERT only leaves the helper; the calling test
    // keeps running, so any later check on the file is what reports the failure.
    static void writeFile(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // QFile's destructor closes the file and flushes it, so the bytes are on disk when the
        // helper returns.
        f.write(bytes);
    }
    // An image the program accepts: "oxem" first, then something of a few TFTP blocks.
    static void writeImage(const QString& file)
    {
        // The loop starts after the 4 header bytes and appends filler (i=0 gives 3, i=1 gives 10,
        // and so on) until the size reaches 5000. The list test relies on that exact 5000.
        QByteArray bytes("oxem");
        for (int i = 0; bytes.size() < 5000; ++i)
            bytes += char(i * 7 + 3);
        writeFile(file, bytes);
    }

    void startTower(const QStringList& extra = {})
    {
        m_tower.setProgram(QStringLiteral(TOWERSIM_PROGRAM));
        // The simulator's --root is the same devroot that prepare() passes to towerctl as
        // PODESKA_DEVICE_ROOT, so both processes see the same device.
        m_tower.setArguments(QStringList{QStringLiteral("--root"), path(QStringLiteral("devroot")),
                                         QStringLiteral("--quiet"), QStringLiteral("--bootloader-delay"),
                                         QStringLiteral("300")} +
                             extra);
        m_tower.start();
        // The "control FIFO" text on stdout is taken as the sign that the simulator can take
        // commands. On a timeout, the message shows everything it printed on both streams.
        ASSERT_TRUE(waitUntil([&] { return readTower().contains(QStringLiteral("control FIFO")); }, 10000))
            << m_towerOut.toStdString() << m_tower.readAllStandardError().toStdString();
        // Slow enough for a few status polls during a transfer; the new firmware starts at once.
        control(QStringLiteral("rate 20000"));
        // Each control() call waits for its status line, so all three settings are in force before
        // any towerctl run starts.
        control(QStringLiteral("timing dsp-delay 10"));
        control(QStringLiteral("timing dsp-gap 5"));
    }

    QString readTower()
    {
        // The log is only ever appended to, so counts and searches always cover everything the
        // simulator has printed since it started.
        m_towerOut += QString::fromUtf8(m_tower.readAllStandardOutput());
        return m_towerOut;
    }

    // Runs a control command; the status line after it shows it has been carried out.
    void control(const QString& command)
    {
        // Every status request prints one more "tower 0:" line. Once the count rises past its
        // value from before the write, the command sent ahead of that status has been handled.
        const int before = int(readTower().count(QStringLiteral("tower 0:")));
        // The simulator reads its commands from standard input, one per line.
        m_tower.write((command + QStringLiteral("\nstatus\n")).toUtf8());
        ASSERT_TRUE(waitUntil([&] { return readTower().count(QStringLiteral("tower 0:")) > before; }))
            << m_towerOut.toStdString();
        // The whole log is searched, so an error left by any earlier command also fails here.
        ASSERT_FALSE(m_towerOut.contains(QStringLiteral("error:"))) << m_towerOut.toStdString();
    }

    void startServer(const QStringList& extra = {})
    {
        // The server prints its URL as the first line on stdout. Output is collected until a
        // newline arrives, since one read may return only part of the line.
        m_server.start(QStringLiteral(UPDATESIM_PROGRAM),
                       QStringList{QStringLiteral("--folder"), path(QStringLiteral("server"))} + extra);
        QString line;
        ASSERT_TRUE(waitUntil([&] {
            line += QString::fromUtf8(m_server.readAllStandardOutput());
            return line.contains(QLatin1Char('\n'));
        })) << m_server.readAllStandardError().toStdString();
        // Only the text before the first newline is kept; anything after it is dropped.
        m_serverUrl = line.section(QLatin1Char('\n'), 0, 0).trimmed();
        ASSERT_TRUE(m_serverUrl.startsWith(QStringLiteral("http://127.0.0.1:"))) << m_serverUrl.toStdString();
    }

    // With `emptyHome`, HOME is that folder and every per-user folder is left to follow from it.
    void prepare(QProcess& process, const QString& emptyHome = QString())
    {
        // The test starts from the real environment so that everything else the child needs, such
        // as PATH, stays in place.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PODESKA_DEVICE_ROOT"), path(QStringLiteral("devroot")));
        if (emptyHome.isEmpty()) {
            env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("home")));
            env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        } else {
            // With every XDG variable removed, towerctl has to derive all of its per-user folders
            // from HOME, which the read-only test then checks stays empty.
            for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
                env.remove(QLatin1String(name));
            env.insert(QStringLiteral("HOME"), emptyHome);
        }
        process.setProcessEnvironment(env);
    }

    // --wait and --timeout come before the caller's arguments, so they always sit ahead of the
    // subcommand.
    TRun run(const QStringList& args, int timeoutMs = 60000, const QString& emptyHome = QString())
    {
        QProcess process;
        prepare(process, emptyHome);
        process.start(QStringLiteral(TOWERCTL_PROGRAM),
                      QStringList{QStringLiteral("--wait"), QStringLiteral("3000"),
                                  QStringLiteral("--timeout"), QStringLiteral("3000")} +
                          args);
        // The simulators are other processes: blocking here holds up nothing they need.
        EXPECT_TRUE(process.waitForFinished(timeoutMs));
        // QProcess buffers all of the child's output until it is read, so nothing written before
        // the child exited is lost.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // m_serverUrl is read at call time, so a test that changes it changes every later firmware
    // run.
    QStringList firmwareArgs(const QStringList& args) const
    {
        return QStringList{QStringLiteral("firmware")} + args +
               QStringList{QStringLiteral("--server"), m_serverUrl, QStringLiteral("--keyset"),
                           path(QStringLiteral("files/keyset1.txt"))};
    }
    TRun firmware(const QStringList& args) { return run(firmwareArgs(args)); }

    // What "firmware check --json" should say (null: the field must be null).
    struct TCheck
    {
        int exitCode;
        const char* error; // the error's code, or null
        int towers;
        QJsonValue updateAvailable;
        QJsonValue serverReached;
    };
    // Runs "firmware check --json" and compares the fields every outcome has; returns the document.
    QJsonObject expectCheck(const TCheck& want)
    {
        const TRun r = firmware({QStringLiteral("check"), QStringLiteral("--json")});
        EXPECT_EQ(r.exitCode, want.exitCode) << text(r);
        // doc is indexed below with operator[] on a const object, which gives Undefined for a
        // missing key, so a missing field never passes as a value.
        const QJsonObject doc = parseWithJsonTool(r.out.toUtf8());
        EXPECT_EQ(doc[QStringLiteral("command")], QJsonValue(QStringLiteral("firmware check")));
        EXPECT_EQ(doc[QStringLiteral("exitCode")], QJsonValue(want.exitCode));
        EXPECT_EQ(doc[QStringLiteral("towerCount")], QJsonValue(want.towers));
        EXPECT_EQ(doc[QStringLiteral("server")], QJsonValue(m_serverUrl));
        // QJsonValue equality tells Null from false, so {..., QJsonValue::Null} requires a literal
        // null.
        EXPECT_EQ(doc[QStringLiteral("updateAvailable")], want.updateAvailable) << text(r);
        EXPECT_EQ(doc[QStringLiteral("serverReached")], want.serverReached) << text(r);
        const QJsonValue error = doc[QStringLiteral("error")];
        if (want.error)
            EXPECT_EQ(error[QStringLiteral("code")], QJsonValue(QLatin1String(want.error))) << text(r);
        else
            EXPECT_TRUE(error.isNull()) << text(r);
        return doc;
    }

    // The firmware the tower reports once it runs again.
    bool towerRuns(const QString& version)
    {
        // Escaping makes "1.60" match only a literal dot. The trailing newline stops "1.6" from
        // matching a line that says "1.60".
        const QRegularExpression line(QStringLiteral("Firmware:\\s+") + QRegularExpression::escape(version) +
                                      QLatin1Char('\n'));
        // The tower reports the new firmware only once it runs again, so status is asked for
        // repeatedly, each call capped at 10 s, for up to 20 s in total.
        return waitUntil([&] { return line.match(run({QStringLiteral("status")}, 10000).out).hasMatch(); },
                         20000);
    }

    std::vector<TUpdateHistoryEntry> history() const
    {
        // The file is read directly, apart from towerctl's own "history" display, which the tests
        // check on its own.
        return TUpdateHistory(dataFolder() + QLatin1Char('/') + TUpdateHistory::FileName).entries();
    }

    // m_dir is declared first, so it is destroyed last, after the processes that use it.
    QTemporaryDir m_dir;
    QProcess m_tower;
    QString m_towerOut;
    QProcess m_server;
    // Empty until startServer() runs, or until a test sets it by hand to a port that refuses
    // connections.
    QString m_serverUrl;
};

TEST_F(TowerCtlFirmwareTest, ListCheckAndUpdateToTheNewestImageForTheTowersLocale)
{
    // The tower runs 1.45 in en-US.
    writeImage(path(QStringLiteral("server/7314_A_en-US_1_60.bin.qbm")));
    // This one is newer than 1.60 but is for fr-FR, so it must be listed yet never offered to the
    // en-US tower.
    writeImage(path(QStringLiteral("server/7314_A_fr-FR_1_70.bin.qbm")));
    writeImage(path(QStringLiteral("server/8251_A_en-US_2_10.bin.qbm"))); // another model
    // A local image lies in the data folder rather than on the server.
    writeImage(dataFolder() + QStringLiteral("/7314_A_de-DE_1_55.bin.qbm"));
    startTower();
    startServer();

    const TRun list = firmware({QStringLiteral("list")});
    ASSERT_EQ(list.exitCode, 0) << text(list);
    const QStringList rows = list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four non-empty lines; each of the three rows checked below must appear exactly once.
    ASSERT_EQ(rows.size(), 4) << text(list);
    const auto row = [](const char* pattern) { return QRegularExpression(QLatin1String(pattern)); };
    // Local and server images are marked in their own column, and 5000 is the size that writeImage
    // produces.
    EXPECT_TRUE(
        rows.filter(row("^1\\.55\\s+de-DE\\s+local\\s+5000\\s+7314_A_de-DE_1_55\\.bin\\.qbm$")).size() == 1)
        << text(list);
    EXPECT_TRUE(
        rows.filter(row("^1\\.60\\s+en-US\\s+server\\s+5000\\s+7314_A_en-US_1_60\\.bin\\.qbm$")).size() == 1)
        << text(list);
    EXPECT_TRUE(rows.filter(row("^1\\.70\\s+fr-FR\\s+server")).size() == 1) << text(list);

    const TRun check = firmware({QStringLiteral("check")});
    EXPECT_EQ(check.exitCode, 0) << text(check);
    // 1.60 is picked over 1.70 (another locale) and over 1.55 (de-DE, local): the newest image for
    // the tower's own locale wins.
    EXPECT_TRUE(check.out.contains(QStringLiteral("1.60 (7314_A_en-US_1_60.bin.qbm)"))) << text(check);
    // Exit 0, no error, one tower, an update available, server reached.
    const QJsonObject available = expectCheck({0, nullptr, 1, true, true});
    EXPECT_EQ(available[QStringLiteral("currentVersion")], QJsonValue(QStringLiteral("1.45")));
    EXPECT_EQ(available[QStringLiteral("locale")], QJsonValue(QStringLiteral("en-US")));
    EXPECT_EQ(available[QStringLiteral("newestVersion")], QJsonValue(QStringLiteral("1.60")));
    // Whole objects are compared, so any extra or missing field in "update" fails the check.
    EXPECT_EQ(available[QStringLiteral("update")].toObject(),
              (QJsonObject{{QStringLiteral("version"), QStringLiteral("1.60")},
                           {QStringLiteral("locale"), QStringLiteral("en-US")},
                           {QStringLiteral("fileName"), QStringLiteral("7314_A_en-US_1_60.bin.qbm")},
                           {QStringLiteral("size"), 5000},
                           {QStringLiteral("local"), false}}));

    const TRun update = firmware({QStringLiteral("update")});
    ASSERT_EQ(update.exitCode, 0) << text(update);
    // Not a terminal: one line a phase, no progress rewritten in place.
    EXPECT_FALSE(update.out.contains(QLatin1Char('\r'))) << text(update);
    // Exactly once, because progress is not repeated on new lines when the output is not a
    // terminal.
    EXPECT_EQ(update.out.count(QStringLiteral("Transferring...")), 1) << text(update);
    EXPECT_TRUE(update.out.contains(QStringLiteral("Waiting for Device..."))) << text(update);
    EXPECT_TRUE(update.out.contains(QStringLiteral("Update succeeded"))) << text(update);
    // The image taken from the server is kept in the data folder.
    EXPECT_TRUE(QFile::exists(dataFolder() + QStringLiteral("/7314_A_en-US_1_60.bin.qbm")));
    EXPECT_TRUE(towerRuns(QStringLiteral("1.60")));

    const TRun none = firmware({QStringLiteral("check")});
    // With no update to offer, check exits 1 even though nothing failed, and the JSON error stays
    // null.
    EXPECT_EQ(none.exitCode, 1) << text(none);
    EXPECT_TRUE(none.out.contains(QStringLiteral("No update: the tower runs 1.60"))) << text(none);
    const QJsonObject newest = expectCheck({1, nullptr, 1, false, true});
    EXPECT_EQ(newest[QStringLiteral("currentVersion")], QJsonValue(QStringLiteral("1.60")));
    EXPECT_EQ(newest[QStringLiteral("newestVersion")], QJsonValue(QStringLiteral("1.60")));
    EXPECT_TRUE(newest[QStringLiteral("update")].isNull());
    // Asking for an update while already on the newest version exits 0 and does not touch the
    // tower.
    const TRun again = firmware({QStringLiteral("update")});
    EXPECT_EQ(again.exitCode, 0) << text(again);
    EXPECT_TRUE(again.out.contains(QStringLiteral("newest firmware"))) << text(again);

    const std::vector<TUpdateHistoryEntry> entries = history();
    // Only the real transfer was recorded; the update at 262 that did nothing added no entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].succeeded);
    EXPECT_EQ(entries[0].towerSerial, QStringLiteral("TV7314-00042"));
    EXPECT_EQ(entries[0].versionBefore, QStringLiteral("1.45"));
    EXPECT_EQ(entries[0].image, QStringLiteral("7314_A_en-US_1_60.bin.qbm"));
    const TRun shown = run({QStringLiteral("firmware"), QStringLiteral("history")});
    EXPECT_EQ(shown.exitCode, 0);
    // A history row is the date and time, the serial, the version before, the image, the duration
    // with one decimal followed by " s", and the outcome.
    EXPECT_TRUE(shown.out.contains(QRegularExpression(
        QStringLiteral("\\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\s+TV7314-00042\\s+1\\.45\\s+"
                       "7314_A_en-US_1_60\\.bin\\.qbm\\s+\\d+\\.\\d s\\s+succeeded\\n"))))
        << text(shown);
}

TEST_F(TowerCtlFirmwareTest, UpdateFromAFileAndAFailedUpdateInTheHistory)
{
    const QString good = path(QStringLiteral("files/7314_A_en-US_1_52.bin.qbm"));
    const QString breaking = path(QStringLiteral("files/7314_A_en-US_1_53.bin.qbm"));
    const QString french = path(QStringLiteral("files/7314_A_fr-FR_1_52.bin.qbm"));
    writeImage(good);
    writeImage(breaking);
    writeImage(french);
    // It has the right name pattern and size but not the header bytes that writeImage puts first.
    writeFile(path(QStringLiteral("files/7314_A_en-US_1_54.bin.qbm")), QByteArray(5000, 'x')); // not "oxem"
    startTower();
    startServer();

    struct Refused
    {
        const char* file;
        const char* error;
    };
    // Each refusal exits 1 with its reason on stderr. The French image differs from the tower's
    // en-US locale, and the message points to --change-language.
    for (const Refused& c : {Refused{"files/7314_A_en-US_1_54.bin.qbm", "not a valid firmware image"},
                             Refused{"files/nothing.bin.qbm", "does not exist"},
                             Refused{"files/7314_A_fr-FR_1_52.bin.qbm", "--change-language"}}) {
        const TRun r = firmware({QStringLiteral("update"), path(QLatin1String(c.file))});
        EXPECT_EQ(r.exitCode, 1) << c.file << text(r);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.error))) << c.file << text(r);
    }
    // Refused requests leave no history entry.
    EXPECT_TRUE(history().empty());

    // A path given to update is used in place of the server, and the image is copied into the data
    // folder as well.
    const TRun update = firmware({QStringLiteral("update"), good});
    ASSERT_EQ(update.exitCode, 0) << text(update);
    EXPECT_TRUE(QFile::exists(dataFolder() + QStringLiteral("/7314_A_en-US_1_52.bin.qbm")));
    // The next failed update must start from 1.52, so the test cannot go on until the tower really
    // runs it.
    ASSERT_TRUE(towerRuns(QStringLiteral("1.52")));

    // The boot loader stops answering part-way and restarts: the library gives up.
    control(QStringLiteral("fail-update 2048 0"));
    const TRun failed = firmware({QStringLiteral("update"), breaking});
    // A transfer that breaks off exits with 7, apart from the other failures.
    EXPECT_EQ(failed.exitCode, 7) << text(failed);
    EXPECT_TRUE(failed.err.contains(QStringLiteral(
        "towerctl: An error occurred and the device could not be updated. Close this message")))
        << text(failed);

    const std::vector<TUpdateHistoryEntry> entries = history();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].succeeded);
    EXPECT_EQ(entries[0].image, QStringLiteral("7314_A_en-US_1_52.bin.qbm"));
    EXPECT_FALSE(entries[1].succeeded);
    // versionBefore is 1.52, which shows the earlier update took effect before this attempt.
    EXPECT_EQ(entries[1].versionBefore, QStringLiteral("1.52"));
    EXPECT_EQ(entries[1].image, QStringLiteral("7314_A_en-US_1_53.bin.qbm"));
    EXPECT_TRUE(entries[1].reason.startsWith(QStringLiteral("An error occurred")))
        << entries[1].reason.toStdString();
    // Entries are kept in the order they happened.
    EXPECT_LE(entries[0].time, entries[1].time);
    const TRun shown = run({QStringLiteral("firmware"), QStringLiteral("history")});
    EXPECT_TRUE(
        shown.out.contains(QRegularExpression(QStringLiteral("1\\.52\\s+7314_A_en-US_1_53\\.bin\\.qbm\\s+"
                                                             "\\d+\\.\\d s\\s+failed: An error occurred"))))
        << text(shown);
}

TEST_F(TowerCtlFirmwareTest, UnreachableServerSeveralTowersAndWrongArguments)
{
    // No tower and no server are running yet, and "history" works without either.
    const TRun empty = run({QStringLiteral("firmware"), QStringLiteral("history")});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_TRUE(empty.out.contains(QStringLiteral("No firmware update has been recorded."))) << text(empty);
    // A missing subcommand, an unknown one, an extra argument and an unknown option each exit 1
    // with a message on stderr.
    for (const QStringList& args :
         {QStringList{QStringLiteral("firmware")},
          QStringList{QStringLiteral("firmware"), QStringLiteral("flash")},
          QStringList{QStringLiteral("firmware"), QStringLiteral("check"), QStringLiteral("x")},
          QStringList{QStringLiteral("firmware"), QStringLiteral("list"), QStringLiteral("--bogus")}}) {
        const TRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString() << text(r);
        EXPECT_FALSE(r.err.isEmpty());
    }

    // The port stays reserved until the end of the test, because the object lives that long.
    const ReservedPort closed; // bound, never listening: connections are refused
    m_serverUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.port());
    // With no tower found: exit 2, towerCount 0, and both flags null rather than false.
    const QJsonObject noTower = expectCheck({2, "noTower", 0, QJsonValue::Null, QJsonValue::Null});
    EXPECT_TRUE(noTower[QStringLiteral("currentVersion")].isNull());

    startTower();
    // Both check and update report the unreachable server with exit 6.
    for (const char* action : {"check", "update"}) {
        const TRun r = firmware({QLatin1String(action)});
        EXPECT_EQ(r.exitCode, 6) << action << text(r);
        EXPECT_TRUE(r.err.contains(QStringLiteral("update server cannot be reached"))) << text(r);
    }
    // Once a tower is found, the two flags are false instead of null.
    expectCheck({6, "serverUnreachable", 1, false, false});
    // An update already on this computer is still found.
    writeImage(dataFolder() + QStringLiteral("/7314_A_en-US_1_50.bin.qbm"));
    const TRun local = firmware({QStringLiteral("check")});
    EXPECT_EQ(local.exitCode, 0) << text(local);
    EXPECT_TRUE(local.out.contains(QStringLiteral("1.50"))) << text(local);
    // The local image makes an update available while serverReached stays false.
    const QJsonObject onDisk = expectCheck({0, nullptr, 1, true, false});
    EXPECT_EQ(onDisk[QStringLiteral("update")][QStringLiteral("local")], QJsonValue(true));

    // After "add", the simulator has a second tower, which the JSON check below counts as 2.
    control(QStringLiteral("add"));
    const TRun two = firmware({QStringLiteral("update")});
    // Several towers stop an update with exit 3 before anything is transferred, so the history
    // stays empty.
    EXPECT_EQ(two.exitCode, 3) << text(two);
    expectCheck({3, "severalTowers", 2, QJsonValue::Null, QJsonValue::Null});
    EXPECT_TRUE(history().empty());
}

// A listed name that carries a second command after a carriage return is no firmware name: it is
// neither listed nor offered, so it never reaches the tower.
TEST_F(TowerCtlFirmwareTest, ListedNameWithACarriageReturnIsNotTaken)
{
    writeImage(path(QStringLiteral("server/7314_A_en-US_1_60.bin.qbm")));
    startTower();
    // The server also lists a name that has a carriage return and a further word inside it.
    startServer({QStringLiteral("--extra-name"), QStringLiteral("7314_A_en-US_9_99.bin.qbm\rfactoryreset")});
    const TRun list = firmware({QStringLiteral("list")});
    EXPECT_EQ(list.exitCode, 0) << text(list);
    EXPECT_TRUE(list.out.contains(QStringLiteral("7314_A_en-US_1_60.bin.qbm"))) << text(list);
    // Neither the version from that name nor the word after the carriage return may show up
    // anywhere in the list.
    EXPECT_FALSE(list.out.contains(QStringLiteral("9.99"))) << text(list);
    EXPECT_FALSE(list.out.contains(QStringLiteral("factoryreset"))) << text(list);
    const TRun check = firmware({QStringLiteral("check")});
    EXPECT_EQ(check.exitCode, 0) << text(check);
    // The ordinary 1.60 image is still offered next to it.
    EXPECT_TRUE(check.out.contains(QStringLiteral("1.60 (7314_A_en-US_1_60.bin.qbm)"))) << text(check);
}

// Looking makes nothing: with an empty home, the commands that only read leave it empty.
TEST_F(TowerCtlFirmwareTest, ReadOnlyCommandsLeaveAnEmptyHomeEmpty)
{
    writeImage(path(QStringLiteral("server/7314_A_en-US_1_60.bin.qbm")));
    startTower();
    startServer();
    // A second home folder, apart from the fixture's "home", made empty on purpose.
    const QString home = path(QStringLiteral("empty-home"));
    ASSERT_TRUE(QDir().mkpath(home));
    // These commands do not go through firmwareArgs, so the server is given by hand and no
    // --keyset is passed.
    const QStringList server{QStringLiteral("--server"), m_serverUrl};
    const QStringList commands[] = {
        {QStringLiteral("status")},
        {QStringLiteral("status"), QStringLiteral("--json")},
        {QStringLiteral("summary")},
        QStringList{QStringLiteral("firmware"), QStringLiteral("list")} + server,
        QStringList{QStringLiteral("firmware"), QStringLiteral("check")} + server,
        QStringList{QStringLiteral("firmware"), QStringLiteral("check"), QStringLiteral("--json")} + server,
        {QStringLiteral("firmware"), QStringLiteral("history")},
    };
    // The folder is checked after each command, hidden entries included, so a failure names the
    // first command that created something.
    for (const QStringList& args : commands) {
        const TRun r = run(args, 60000, home);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << text(r);
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList())
            << args.join(' ').toStdString();
    }
}

TEST_F(TowerCtlFirmwareTest, OnATerminalTheTransferIsOneLineRewrittenInPlace)
{
    const QString image = path(QStringLiteral("files/7314_A_en-US_1_52.bin.qbm"));
    writeImage(image);
    startTower();
    startServer();

    int master = -1;
    int slave = -1;
    // openpty gives a pseudo-terminal pair: the child writes to the slave end, and the test reads
    // from the master end.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw); // the bytes as written, without "\n" becoming "\r\n"
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    QProcess process;
    prepare(process);
    // The modifier runs in the child before exec, so towerctl's stdout is a terminal. Its stderr
    // stays a QProcess pipe, which the exit-code check reads.
    process.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    process.start(QStringLiteral(TOWERCTL_PROGRAM), firmwareArgs({QStringLiteral("update"), image}));
    ::close(slave);
    QByteArray out;
    // poll with a zero timeout reads only what is already there, so drain never blocks.
    const auto drain = [&] {
        pollfd fd{master, POLLIN, 0};
        char buffer[4096];
        while (::poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN)) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, n);
        }
    };
    // Draining inside the wait keeps the pseudo-terminal buffer from filling up, which could block
    // towerctl's writes and hold up its exit.
    EXPECT_TRUE(waitUntil(
        [&] {
            drain();
            return process.state() == QProcess::NotRunning;
        },
        60000));
    // This picks up any bytes written just before the process exited.
    drain();
    ::close(master);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // On a terminal, each progress update starts with '\r' so that it overwrites the same line.
    EXPECT_TRUE(out.contains("\rTransferring... ")) << out.toStdString();
    EXPECT_FALSE(out.contains("Transferring...\n")) << out.toStdString();
    // The progress line is ended before the next line begins.
    EXPECT_TRUE(out.contains("%\x1b[K\nUpdate succeeded")) << out.toStdString();
}

} // namespace
