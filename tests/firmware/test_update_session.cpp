// The update session against the simulated tower, the real library and the USB monitor, all under
// a private device root: a whole update, and the ways it ends early.
#include "FirmwareUpdateSession.h"
#include "Logger.h"
#include "TestUtils.h"
#include "TftpBootLoader.h"
#include "TowerSimulator.h"
#include "fendrel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace {

class RecordingHost : public IFirmwareUpdateSessionHost
{
public:
    void updateTitleChanged(const QString& text) override { titles << text; }
    void updateStatusChanged(const QString& text) override { statuses << text; }
    void askCyclePower() override
    {
        ++asked;
        if (session)
            session->answerCyclePower(cyclePowerAnswer);
    }
    void updateFinished(EFirmwareUpdateResult r, const QString& text) override
    {
        ++finished;
        result = r;
        errorText = text;
    }
    void suspendTowerLink() override { ++suspends; }
    void resumeTowerLink() override { ++resumes; }

    TFirmwareUpdateSession* session = nullptr;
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

        settings.appDataFolder = path("app") + QLatin1Char('/');
        settings.programFolder = path("program");
        settings.supportPage = QStringLiteral("support.example");

        towersim::TowerConfig config;
        config.root = path("root").toStdString();
        config.timing.bootLoaderDelayMs = 200;
        config.timing.dspUpdateDelayMs = 10;
        config.timing.dspUpdateGapMs = 5;
        config.logSink = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_towerLogLock);
            m_towerLog.push_back(line);
        };
        tower = std::make_unique<towersim::TowerSimulator>(config);
        ASSERT_TRUE(tower->isPlugged()) << tower->lastError();

        monitor.Start();
        ASSERT_TRUE(waitUntil([&] { return probeCount() == 1; }));
    }

    void TearDown() override
    {
        tower.reset();
        monitor.shutdown();
        qputenv("PODESKA_DEVICE_ROOT", m_oldRoot);
    }

    std::unique_ptr<TFirmwareUpdateSession> makeSession()
    {
        auto session = std::make_unique<TFirmwareUpdateSession>(&host, &monitor, nullptr, settings);
        host.session = session.get();
        return session;
    }

    // The towers the monitor knows, counted as the session counts them.
    int probeCount() const
    {
        return monitor.numConnected(QStringLiteral("VID_6C2E"), QStringLiteral("PID_7314")) +
               monitor.numConnected(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"));
    }

    bool bootCommandSent() const
    {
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

const QString kDefaultFailure = QStringLiteral(
    "An error occurred and the device could not be updated. \rClose this message, turn the device off "
    "and back on and start the update again.");

} // namespace

TEST_F(UpdateSessionTest, ServesTheImageToTheBootLoaderAndEndsOk)
{
    // The boot loader reports a new version once it has the whole image.
    towersim::BootLoaderClient transfer = towersim::tftpBootLoaderClient();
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
    EXPECT_EQ(tower->receivedCommands().front(), "bootra fw.qbm");
    EXPECT_TRUE(QFile::exists(settings.appDataFolder + QStringLiteral("keyset1.txt")));
    EXPECT_TRUE(host.statuses.contains(QStringLiteral("Waiting for Device...")));
    const QStringList transferring = host.statuses.filter(QStringLiteral("Transferring... "));
    ASSERT_FALSE(transferring.isEmpty()) << host.statuses.join('|').toStdString();
    const QRegularExpression line(QStringLiteral("^Transferring\\.\\.\\. (\\d+) bytes - (\\d+)%$"));
    for (const QString& status : transferring)
        EXPECT_TRUE(line.match(status).hasMatch()) << status.toStdString();
    EXPECT_EQ(host.suspends, 1);
    EXPECT_EQ(host.resumes, 1);
    EXPECT_EQ(wZTL_Server_Status(), 4);

    // Back in its firmware, the tower finishes its own part and shows the new version.
    ASSERT_TRUE(waitUntil([&] { return towerLogHas("DSPUPDATE=COMPLETE"); }, 10000));
    EXPECT_EQ(tower->mode(), towersim::TowerMode::Firmware);
    EXPECT_EQ(tower->item("FWVERSION"), "2.07");
}

TEST_F(UpdateSessionTest, ServerRefusingTheImageFolderSendsNoBootCommand)
{
    auto session = makeSession();
    ASSERT_TRUE(session->start(tower->comPortNumber(), QStringLiteral("missing/fw.qbm")));
    ASSERT_TRUE(waitUntil([&] { return host.finished > 0; }, 5000));
    EXPECT_EQ(host.result, EFirmwareUpdateResult::Abort);
    EXPECT_EQ(
        host.errorText,
        QStringLiteral("The update could not be completed because the update file could not by accessed."));
    spinEvents(100);
    EXPECT_FALSE(bootCommandSent());
    EXPECT_EQ(host.suspends, 0);
    EXPECT_EQ(wZTL_Server_Status(), 4);
}

TEST_F(UpdateSessionTest, TowerThatNeverLeavesAsksForPowerCycleAndCancelAborts)
{
    QTemporaryDir logDir;
    TLogger::openInFolder(logDir.path());
    TLogger::enable(TFirmwareUpdateSession::LogTypeUpdateSessions, true);
    tower->ignoreCommand("bootra");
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
