// The update session against the simulated tower, the real library and the USB monitor, all under
// a private device root: a whole update, and the ways it ends early.
#include "BootClient.h"
#include "CommsMod.h"
#include "FirmwareUpdateSession.h"
#include "Logger.h"
#include "TestUtils.h"
#include "TftpBootLoader.h"
#include "TowerSimulator.h"
#include "UpdateHistory.h"
#include "fendrel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Stands in for the window that hosts the session. It records titles, statuses, results and call
// counts for the tests to check. askCyclePower answers at once, inside the call, through the
// session pointer. With that pointer null the question stays unanswered.
class RecordingHost : public IFirmwareUpdateSessionHost
{
public:
    void updatePhaseChanged(EFirmwareUpdatePhase phase) override
    {
        if (onPhase)
            onPhase(phase);
    }
    void updateTitleChanged(const QString& text) override { titles << text; }
    void updateStatusChanged(const QString& text) override { statuses << text; }
    void askCyclePower() override
    {
        ++asked;
        // Runs before the answer, so a test can change things between the question and the answer,
        // such as taking the port.
        if (beforeAnswer)
            beforeAnswer();
        if (session)
            session->answerCyclePower(cyclePowerAnswer);
    }
    // The count lets tests check that a session finishes exactly once; result and text hold the
    // last call.
    void updateFinished(EFirmwareUpdateResult r, const QString& text) override
    {
        ++finished;
        result = r;
        errorText = text;
    }
    void suspendTowerLink() override { ++suspends; }
    void resumeTowerLink() override { ++resumes; }

    // Set by makeSession. Tests clear it to leave the power-cycle question open, or before
    // destroying the session so that no answer reaches a freed object.
    TFirmwareUpdateSession* session = nullptr;
    std::function<void()> beforeAnswer;
    std::function<void(EFirmwareUpdatePhase)> onPhase;
    bool cyclePowerAnswer = false;
    QStringList titles;
    QStringList statuses;
    int asked = 0;
    int finished = 0;
    int suspends = 0;
    int resumes = 0;
    EFirmwareUpdateResult result = EFirmwareUpdateResult::Ok;
    QString errorText;
};

class UpdateSessionTest : public ::testing::Test
{
protected:
    // Builds a private device tree (root/dev, app, program) and points PODESKA_DEVICE_ROOT at it,
    // saving the old value for TearDown. The variable is set before the simulated tower and the
    // monitor start. A 48-byte key file is placed beside the program and the image in the app
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldRoot = qgetenv("PODESKA_DEVICE_ROOT");
        QDir(m_dir.path()).mkpath(QStringLiteral("root/dev"));
        QDir(m_dir.path()).mkpath(QStringLiteral("app"));
        QDir(m_dir.path()).mkpath(QStringLiteral("program"));
        qputenv("PODESKA_DEVICE_ROOT", path("root").toLocal8Bit());
        writeFile(QStringLiteral("program/keyset1.txt"), QByteArray(48, 'k'));
        writeFile(QStringLiteral("app/fw.qbm"), imageBytes());

        // The trailing '/' matters because file names are appended directly, as in appDataFolder +
        // "keyset1.txt".
        settings.appDataFolder = path("app") + QLatin1Char('/');
        settings.programFolder = path("program");
        settings.supportPage = QStringLiteral("support.example");

        towersim::TowerConfig config;
        config.root = path("root").toStdString();
        // Short timings keep the tests quick: the boot loader appears 200 ms after the boot
        // command.
        config.timing.bootLoaderDelayMs = 200;
        config.timing.dspUpdateDelayMs = 10;
        config.timing.dspUpdateGapMs = 5;
        // The sink can be called from the simulator's threads, so lines are appended under the
        // same lock that towerLogHas reads with.
        config.logSink = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_towerLogLock);
            m_towerLog.push_back(line);
        };
        tower = std::make_unique<towersim::TowerSimulator>(config);
        ASSERT_TRUE(tower->isPlugged()) << tower->lastError();

        monitor.Start();
        // Every test starts only once the monitor sees exactly one tower.
        ASSERT_TRUE(waitUntil([&] { return probeCount() == 1; }));
    }

    void TearDown() override
    {
        // The tower goes first: its log sink captures this and writes to m_towerLog, which, being
        // declared later, is destroyed before the tower member would be. The environment is
        // restored last.
        tower.reset();
        monitor.shutdown();
        qputenv("PODESKA_DEVICE_ROOT", m_oldRoot);
    }

    // Settings changed before this call take effect in the new session. The host gets the session
    // pointer so that askCyclePower can answer it.
    std::unique_ptr<TFirmwareUpdateSession> makeSession()
    {
        auto session = std::make_unique<TFirmwareUpdateSession>(&host, &monitor, nullptr, settings);
        host.session = session.get();
        return session;
    }

    // The towers the monitor knows, counted as the session counts them.
    int probeCount() const
    {
        // The towers under both vendor IDs with the same product ID are summed.
        return monitor.numConnected(QStringLiteral("VID_6C2E"), QStringLiteral("PID_7314")) +
               monitor.numConnected(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"));
    }

    bool bootCommandSent() const
    {
        // rfind with position 0 is a prefix test, so any command beginning with "bootra" counts.
        for (const std::string& command : tower->receivedCommands())
            if (command.rfind("bootra", 0) == 0)
                return true;
        return false;
    }

    bool towerLogHas(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_towerLogLock);
        for (const std::string& line : m_towerLog)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    QString path(const char* sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }
    void writeFile(const QString& sub, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(sub));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Fills the image with (i * 7 + 3) mod 256: byte 0 is 3, byte 1 is 10, byte 40 is 283 mod 256
    // = 27. Because 7 is odd the pattern repeats only every 256 bytes, so a shifted or truncated
    // transfer does not compare equal.
    static QByteArray imageBytes()
    {
        QByteArray bytes(6000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + 3);
        return bytes;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
    TFirmwareUpdateSessionSettings settings;
    std::unique_ptr<towersim::TowerSimulator> tower;
    TUSBSerialDeviceMonitor monitor;
    RecordingHost host;
    std::mutex m_towerLogLock;
    std::vector<std::string> m_towerLog;
};

// Carries a '\r' inside the message, matched exactly as the session produces it.
const QString kDefaultFailure = QStringLiteral(
    "An error occurred and the device could not be updated. \rClose this message, turn the device off "
    "and back on and start the update again.");

} // namespace

TEST_F(UpdateSessionTest, ServesTheImageToTheBootLoaderAndEndsOk)
{
    // The boot loader reports a new version once it has the whole image.
    towersim::BootLoaderClient transfer = towersim::tftpBootLoaderClient();
    // Wraps the TFTP boot loader client; on success it reports version "2.07", which the tower
    // later shows as FWVERSION.
    tower->setBootLoaderClient(
        [transfer](towersim::BootLoaderLink& link, const towersim::BootLoaderRequest& request) {
            towersim::BootLoaderResult result = transfer(link, request);
            if (result.success)
                result.firmwareVersion = "2.07";
            return result;
        });
    tower->setByteRate(20000); // slow enough for several status polls during the transfer
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));

    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 30000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Ok);
    EXPECT_TRUE(host.errorText.isEmpty()) << host.errorText.toStdString();
    EXPECT_EQ(host.asked, 0);
    // The first command the tower sees is "bootra " followed by the image name.
    EXPECT_EQ(tower->receivedCommands().front(), "bootra fw.qbm");
    // The session copies the key file from the program folder into the app data folder.
    EXPECT_TRUE(QFile::exists(settings.appDataFolder + QStringLiteral("keyset1.txt")));
    EXPECT_TRUE(host.statuses.contains(QStringLiteral("Waiting for Device...")));
    const QStringList transferring = host.statuses.filter(QStringLiteral("Transferring... "));
    ASSERT_FALSE(transferring.isEmpty()) << host.statuses.join('|').toStdString();
    const QRegularExpression line(QStringLiteral("^Transferring\\.\\.\\. (\\d+) bytes - (\\d+)%$"));
    // Every transfer status must have the form "Transferring... N bytes - P%".
    for (const QString& status : transferring)
        EXPECT_TRUE(line.match(status).hasMatch()) << status.toStdString();
    // The tower link is suspended once for the update and resumed once afterwards.
    EXPECT_EQ(host.suspends, 1);
    EXPECT_EQ(host.resumes, 1);
    // Every session test expects 4 from the server status at the end; the running-server test sees
    // 5 while a transfer is under way.
    EXPECT_EQ(wZTL_Server_Status(), 4);

    // Back in its firmware, the tower finishes its own part and shows the new version.
    ASSERT_TRUE(waitUntil([&] { return towerLogHas("DSPUPDATE=COMPLETE"); }, 10000));
    EXPECT_EQ(tower->mode(), towersim::TowerMode::Firmware);
    EXPECT_EQ(tower->item("FWVERSION"), "2.07");
}

TEST_F(UpdateSessionTest, TransferBrokenOffHalfWayEndsInTheUpdateFailedMessage)
{
    QTemporaryDir logDir;
    // The logger writes into a temporary folder and is closed before the log is read back.
    TLogger::openInFolder(logDir.path());
    tower->setBootLoaderClient(towersim::tftpBootLoaderClient());
    // The boot loader stops answering part-way and then restarts, which hangs up the line: the
    // library uses up its restarts at once and gives up.
    tower->failNextUpdateAfter(2048, 0);
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 30000));
    TLogger::close();

    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(host.errorText, kDefaultFailure);
    EXPECT_TRUE(towerLogHas("stopped answering"));
    // Even a failed transfer resumes the tower link exactly once.
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(wZTL_Server_Status(), 4);
    QFile log(QDir(logDir.path()).filePath(QStringLiteral("diagnostic.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Update Failed"));
}

TEST_F(UpdateSessionTest, ServerRefusingTheImageFolderSendsNoBootCommand)
{
    auto session = makeSession();
    // A name with a folder part is refused by the server, so the session aborts before any boot
    // command.
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("missing/fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(
        host.errorText,
        QStringLiteral("The update could not be completed because the update file could not by accessed."));
    // Gives any late command time to reach the tower before the check that none arrived.
    spinEvents(100);
    EXPECT_FALSE(bootCommandSent());
    EXPECT_EQ(host.suspends, 0);
    EXPECT_EQ(wZTL_Server_Status(), 4);
}

TEST_F(UpdateSessionTest, TowerThatNeverLeavesAsksForPowerCycleAndCancelAborts)
{
    QTemporaryDir logDir;
    TLogger::openInFolder(logDir.path());
    // Enables session logging so the power-cycle and abort markers are written to the diagnostic
    // log.
    TLogger::enable(TFirmwareUpdateSession::LogTypeUpdateSessions, true);
    tower->ignoreCommand("bootra");
    // The tower ignores the boot command and never leaves; after 150 ms the session asks for a
    // power cycle. The answer is no, so the update aborts with no error text.
    settings.leaveTimeoutMs = 150;
    host.cyclePowerAnswer = false;
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    TLogger::close();

    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_TRUE(host.errorText.isEmpty()) << host.errorText.toStdString(); // the user chose it: no error box
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(wZTL_Server_Status(), 4);
    QFile log(QDir(logDir.path()).filePath(QStringLiteral("diagnostic.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains(">>> Torvik is taking too long.  Ask user to cycle power. <<<"));
    EXPECT_TRUE(text.contains(">>> Update aborted by user. <<<"));
}

TEST_F(UpdateSessionTest, BootLoaderThatNeverComesBackEndsInTheDefaultFailure)
{
    towersim::TowerTiming timing = tower->timing();
    timing.bootLoaderDelayMs = -1; // stays away until the power is cycled
    tower->setTiming(timing);
    // With both return timeouts at 100 ms, the first timeout shows the power-cycle title and the
    // second ends the update with the default failure.
    settings.returnTimeoutMs = 100;
    settings.returnAgainTimeoutMs = 100;
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(host.errorText, kDefaultFailure);
    EXPECT_TRUE(host.titles.contains(
        QStringLiteral("To continue the update, please turn the device off and back on.")));
    EXPECT_EQ(wZTL_Server_Status(), 4);
}

TEST_F(UpdateSessionTest, WatchdogEndsAWaitWithoutProgress)
{
    towersim::TowerTiming timing = tower->timing();
    timing.bootLoaderDelayMs = -1;
    tower->setTiming(timing);
    // The boot loader never appears, and the 150 ms watchdog ends the wait with its own message;
    // updateFinished must still be called only once.
    settings.watchdogMs = 150;
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(host.errorText,
              QStringLiteral("The update process failed. \rClose this message, turn the device "
                             "off and back on and start the update again."));
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(wZTL_Server_Status(), 4);
}

TEST_F(UpdateSessionTest, SessionThatCannotOpenThePortIsStoppedWithItsMessage)
{
    // The tower stays, so after the power-cycle question the session starts at once, on a port
    // someone else holds.
    tower->ignoreCommand("bootra");
    settings.leaveTimeoutMs = 50;
    host.cyclePowerAnswer = true;
    TCommsModule holder(nullptr);
    // The holder takes the port inside beforeAnswer, just before the yes answer, so the restarted
    // session finds the port busy. ASSERT here only leaves the lambda.
    host.beforeAnswer = [&] { ASSERT_TRUE(holder.connectToDevice(tower->comPortNumber())); };
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(host.errorText,
              QStringLiteral("The update could not be completed. Please connect the device to your "
                             "computer with the USB cable and restart the update."));
    EXPECT_EQ(wZTL_Server_Status(), 4);
}

TEST_F(UpdateSessionTest, DestroyingARunningSessionStopsTheServer)
{
    tower->setBootLoaderClient(towersim::tftpBootLoaderClient());
    // A byte rate of 2000 keeps the transfer running long enough for the session to be destroyed
    // mid-update.
    tower->setByteRate(2000);
    std::unique_ptr<TFirmwareUpdateSession> session = makeSession();
    bool running = false;
    host.onPhase = [&](EFirmwareUpdatePhase phase) {
        running = running || phase == EFirmwareUpdatePhase::Running;
    };
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return running; }, 5000));
    EXPECT_EQ(wZTL_Server_Status(), 5);
    // The host drops its pointer first; destroying the session must then stop the server without
    // reporting a finish.
    host.session = nullptr;
    session.reset();
    EXPECT_EQ(wZTL_Server_Status(), 4);
    EXPECT_EQ(host.finished, 0);
}

TEST_F(UpdateSessionTest, MissingKeysetFileStopsBeforeTheServer)
{
    QFile::remove(path("program/keyset1.txt"));
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    // Checked without waiting: with the key file missing, start returns true but has already
    // finished the session, with a message naming the support page.
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(host.errorText,
              QStringLiteral("The update could not be completed. Please visit support.example for support."));
    EXPECT_EQ(wZTL_Server_Status(), 4);
    EXPECT_FALSE(bootCommandSent());
}

// Checks copyFileToAppDataFolder case by case. With mfgName set the copy is named 7314R.BIN.QBM. A
// file already in the data folder is left in place. A missing source, or a destination folder that
// does not exist, fails with a message ending in the given support page. The destination name is
// filled in even when the copy fails.
TEST(UpdateImageCopy, PlacesTheImageInTheDataFolder)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(data);
    QFile source(dir.filePath(QStringLiteral("fw.qbm")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("image");
    source.close();
    QFile same(data + QStringLiteral("Same.QBM"));
    ASSERT_TRUE(same.open(QIODevice::WriteOnly));
    same.close();

    struct Case
    {
        QString source;
        bool mfgName;
        bool ok;
        QString destination;
        QString error;
    };
    const QString support = QStringLiteral("Please visit help.example for support.");
    const Case cases[] = {
        {source.fileName(), false, true, data + QStringLiteral("fw.qbm"), {}},
        {source.fileName(), true, true, data + QStringLiteral("7314R.BIN.QBM"), {}},
        // Already in place: left alone (a copy onto itself would remove it first).
        {data + QStringLiteral("Same.QBM"), false, true, data + QStringLiteral("Same.QBM"), {}},
        {dir.filePath(QStringLiteral("gone.qbm")), false, false, data + QStringLiteral("gone.qbm"),
         QStringLiteral("The update could not be completed because the update file could not be found. ") +
             support},
        {source.fileName(), false, false, dir.filePath(QStringLiteral("nofolder/fw.qbm")),
         QStringLiteral("The update could not be completed. ") + support},
    };
    for (const Case& c : cases) {
        // Picks the data folder, or a "nofolder/" path that is never created, according to the
        // expected destination.
        const QString folder =
            c.destination.startsWith(data) ? data : dir.filePath(QStringLiteral("nofolder/"));
        QString destination;
        QString error;
        EXPECT_EQ(TFirmwareUpdateSession::copyFileToAppDataFolder(
                      folder, c.source, c.mfgName, QStringLiteral("help.example"), destination, error),
                  c.ok)
            << c.source.toStdString();
        EXPECT_EQ(destination, c.destination);
        EXPECT_EQ(error, c.error);
        if (c.ok) {
            // A successful copy must leave the destination file on disk.
            EXPECT_TRUE(QFile::exists(destination)) << destination.toStdString();
        }
    }
}

TEST_F(UpdateSessionTest, WatchdogWithdrawsAnUnansweredPowerCycleQuestion)
{
    tower->ignoreCommand("bootra");
    settings.leaveTimeoutMs = 50;
    settings.watchdogMs = 300;
    auto session = makeSession();
    // With no session to answer, the power-cycle question stays open until the 300 ms watchdog
    // ends the update.
    host.session = nullptr; // the question stays open
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.asked, 1);
    EXPECT_EQ(host.errorText,
              QStringLiteral("The update process failed. \rClose this message, turn the device "
                             "off and back on and start the update again."));
    // An answer after the finish must change nothing: the finish count stays 1 and the phase stays
    // Finished.
    session->answerCyclePower(true); // too late
    spinEvents(100);
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(session->phase(), EFirmwareUpdatePhase::Finished);
    EXPECT_EQ(wZTL_Server_Status(), 4);
}

namespace {

QByteArray bytesOf(const std::vector<uint8_t>& data)
{
    // Copies the simulator's byte vector into a QByteArray so it can be compared with imageBytes.
    return QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
}

QByteArray readAll(const QString& file)
{
    QFile f(file);
    // A file that cannot be opened reads as empty, so it fails any comparison with expected
    // content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The library serves a folder of the image and the key file alone: the boot loader line cannot
// fetch the options, layouts or history lying in the application data folder.
TEST_F(UpdateSessionTest, OnlyTheImageAndTheKeyFileCanBeFetched)
{
    // Decoy files with the same content are placed next to the image in the app folder.
    for (const char* other :
         {"app/Options.ini", "app/update-history.txt", "app/Layouts.xml", "app/diagnostic.log"})
        writeFile(QString::fromLatin1(other), QByteArray("Access=secret\r\n"));
    std::mutex lock;
    std::map<std::string, bool> fetched; // file name: whether the line gave it
    bootsim::BootLoaderRun run;
    tower->setBootLoaderClient(
        [&](towersim::BootLoaderLink& line, const towersim::BootLoaderRequest& request) {
            bootsim::TowerLink link(line);
            for (const char* name :
                 {"Options.ini", "update-history.txt", "Layouts.xml", "diagnostic.log", "winztl.log"}) {
                bootsim::FetchOptions probe;
                probe.file = name;
                probe.options = {{"tsize", "0"}, {"multi", "1"}};
                probe.sendClosing = false;
                probe.replyTimeoutMs = 500;
                const bootsim::FetchResult got = bootsim::fetchFile(link, probe);
                std::lock_guard guard(lock);
                fetched[name] = got.ok;
            }
            bootsim::BootLoaderRun whole = bootsim::runBootLoader(link, request.imageName);
            towersim::BootLoaderResult result;
            result.success = whole.ok;
            std::lock_guard guard(lock);
            run = std::move(whole);
            return result;
        });
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 30000));

    std::lock_guard guard(lock);
    // All five names must have been tried and none served, while the real run still receives the
    // exact image and key file.
    ASSERT_EQ(fetched.size(), 5u);
    for (const auto& [name, ok] : fetched)
        EXPECT_FALSE(ok) << name << " was served";
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Ok) << host.errorText.toStdString();
    EXPECT_TRUE(run.ok) << run.message;
    EXPECT_EQ(bytesOf(run.image), imageBytes());
    EXPECT_EQ(bytesOf(run.keyset), QByteArray(48, 'k'));
}

// The key file in the application data folder is replaced when the one beside the program is
// newer (the administrator put a new one there), and kept when it is the newer one.
TEST_F(UpdateSessionTest, KeyFileCopyFollowsANewerOriginal)
{
    // Each case writes both key files, sets their modification times one hour apart, and checks
    // which content ensureKeysetFile leaves in the app folder.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct
    {
        const char* what;
        QDateTime copyTime;
        QDateTime originalTime;
        const char* served;
    } cases[] = {
        {"original newer", now.addSecs(-3600), now, "original"},
        {"copy newer", now, now.addSecs(-3600), "copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(QStringLiteral("app/keyset1.txt"), QByteArray("copy"));
        writeFile(QStringLiteral("program/keyset1.txt"), QByteArray("original"));
        for (const auto& [file, time] : {std::pair{path("app/keyset1.txt"), c.copyTime},
                                         std::pair{path("program/keyset1.txt"), c.originalTime}}) {
            QFile f(file);
            // The file is opened ReadWrite so that its modification time can be set.
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        auto session = makeSession();
        ASSERT_TRUE(session->ensureKeysetFile());
        EXPECT_EQ(readAll(path("app/keyset1.txt")), QByteArray(c.served));
        if (QByteArray(c.served) == "original") { // the user's copy is a secret of the user's
            EXPECT_EQ(filePermissions(path("app/keyset1.txt")), 0600);
        }
    }
}

// Success is what the boot loader got: a transfer the library calls complete that sent less than
// the whole image (the boot loader asked for less, or gave no size) is no success, in the result
// and in the history.
TEST_F(UpdateSessionTest, SucceedsOnlyWhenTheWholeImageWasSent)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> imageOptions;
    } cases[] = {
        {"whole image", {{"tsize", "0"}}},
        {"asks for 100 bytes", {{"tsize", "100"}}},
        {"no size", {}},
    };
    // A history file is set so each case can check the single entry it writes.
    settings.historyFile = path("app") + QStringLiteral("/update-history.txt");
    std::mutex lock;
    QByteArray received;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(settings.historyFile);
        // The host is reset between cases; makeSession sets its session pointer again.
        host = RecordingHost();
        {
            std::lock_guard guard(lock);
            received.clear();
        }
        tower->setBootLoaderClient([&, options = c.imageOptions](towersim::BootLoaderLink& line,
                                                                 const towersim::BootLoaderRequest& request) {
            bootsim::TowerLink link(line);
            bootsim::FetchOptions keyset;
            keyset.file = "keyset1.txt";
            keyset.options = {{"tsize", "0"}, {"multi", "1"}};
            keyset.sendClosing = false;
            towersim::BootLoaderResult result;
            // Without the key file the client reports failure and never asks for the image.
            if (!bootsim::fetchFile(link, keyset).ok)
                return result;
            bootsim::FetchOptions image;
            image.file = request.imageName;
            image.options = options;
            image.replyTimeoutMs = 1000;
            const bootsim::FetchResult got = bootsim::fetchFile(link, image);
            std::lock_guard guard(lock);
            received = bytesOf(got.data);
            result.success = got.ok;
            return result;
        });
        auto session = makeSession();
        ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
        ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 30000));
        session.reset();

        std::unique_lock guard(lock);
        // The result and the history entry must both agree with whether exactly the whole image
        // arrived.
        const bool whole = received == imageBytes();
        EXPECT_EQ(host.result, whole ? EFirmwareUpdateResult::Ok : EFirmwareUpdateResult::Abort)
            << received.size() << " bytes received";
        const std::vector<TUpdateHistoryEntry> history = TUpdateHistory(settings.historyFile).entries();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].succeeded, whole) << received.size() << " bytes received";
        // With no size option it is not fixed in advance how much arrives, so only that agreement
        // is checked.
        if (std::string(c.what) != "no size") {
            EXPECT_EQ(whole, std::string(c.what) == "whole image");
        }
        guard.unlock();
        // Whatever the boot loader made of it, the next case starts with a tower in its firmware.
        tower->unplug();
        // Unplugging and replugging returns the tower to its firmware, and the waits make sure the
        // monitor has seen both changes before the next case.
        ASSERT_TRUE(waitUntil([&] { return probeCount() == 0; }, 10000));
        ASSERT_TRUE(tower->plug());
        ASSERT_TRUE(waitUntil([&] { return probeCount() == 1; }, 10000));
    }
}

// A name with a line end in it would put a second command on the line after the boot loader
// command: nothing of it reaches the tower.
TEST_F(UpdateSessionTest, ANameWithALineEndNeverReachesTheTower)
{
    // The '\r' would split the boot command in two. The file is really written under this name, so
    // the failure is not a missing file.
    const QString name = QStringLiteral("8251_A_EN-US_9_99.bin.qbm\rfactoryreset");
    writeFile(QStringLiteral("app/") + name, imageBytes());
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), name));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(host.errorText,
              QStringLiteral("The update could not be completed because the update command could "
                             "not be sent to the device."));
    spinEvents(200);
    // No command at all may reach the tower, and the tower must stay in its firmware.
    EXPECT_EQ(tower->receivedCommands(), std::vector<std::string>());
    EXPECT_EQ(tower->mode(), towersim::TowerMode::Firmware);
}

// A library session that does not stop keeps the port: it is stopped again until it does, and
// the user is told, even after a transfer that went well.
TEST_F(UpdateSessionTest, SessionThatDoesNotStopIsStoppedAgainAndTheUserTold)
{
    tower->setBootLoaderClient(towersim::tftpBootLoaderClient());
    int calls = 0;
    settings.stopRetryMs = 20;
    // The first two stop calls return WZTL_STOP_NOT_DONE; the third does the real stop. With
    // retries 20 ms apart this gives 3 calls.
    settings.sessionStop = [&calls](wztlSession_t* s) {
        return ++calls < 3 ? int(WZTL_STOP_NOT_DONE) : wZTL_Session_Stop(s);
    };
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 30000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Ok);
    // The transfer itself succeeded, so the result is Ok, but the text warns that the connection
    // was not released.
    EXPECT_TRUE(host.errorText.contains(QStringLiteral("could not release the connection to the device")))
        << host.errorText.toStdString();
    // One stop is still pending when the session finishes; it must complete even after the session
    // is destroyed.
    EXPECT_EQ(TFirmwareUpdateSession::pendingStops(), 1);
    session.reset(); // the window closes; the stop goes on
    ASSERT_TRUE(waitUntil([&] { return TFirmwareUpdateSession::pendingStops() == 0; }, 5000));
    EXPECT_EQ(calls, 3);
}
