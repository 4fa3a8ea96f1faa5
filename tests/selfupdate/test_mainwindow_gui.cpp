#include "AppOptions.h"
#include "Logger.h"
#include "MainFrm.h"
#include "ModalDriver.h"
#include "ProcessInit.h"
#include "SoftwareUpdateChecker.h"
#include "SoftwareUpdateUi.h"
#include "TestUtils.h"
#include "UpdateSimulator.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const bool kWithoutRecordingModule = [] {
    TMainForm::startRecordingModule = false;
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    return true;
}();

const std::string kFeedTarget = "/updates/software/rss/2965_A/win/appcast.xml";

// The real main window, its options pointing at an update server on loopback that serves the
// program's feed with one release of `version`.
class MainWindowSoftwareUpdate : public ::testing::Test
{
protected:
    void startServer(const QString& version, updatesim::Config config = {})
    {
        ASSERT_TRUE(m_site.isValid());
        const QString feed = m_site.filePath(QString::fromStdString(kFeedTarget.substr(1)));
        QDir().mkpath(QFileInfo(feed).path());
        QFile f(feed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
                    "sparkle\"><channel><item><sparkle:version>%1</sparkle:version>"
                    "<enclosure url=\"https://example.test/podeska-%1.tar.gz\"/></item></channel></rss>")
                    .arg(version)
                    .toUtf8());
        config.siteFolder = m_site.path().toStdString();
        sim = std::make_unique<updatesim::UpdateSimulator>(config);
        ASSERT_TRUE(sim->start());
    }

    // Process set-up with the options as the test wants them, then the window up to the end of
    // its start-up.
    std::unique_ptr<TMainForm> startWindow(bool checkAtStart)
    {
        ProcessInit::initialise();
        TAppOptions& options = TAppOptions::instance();
        options.velunorServerURL = QString::fromStdString(sim->baseUrl());
        options.checkForSoftwareUpdates = checkAtStart;
        auto form = std::make_unique<TMainForm>();
        form->settleDelayMs = 20;
        bool completed = false;
        QObject::connect(form.get(), &TMainForm::startupCompleted, [&] { completed = true; });
        form->show();
        EXPECT_TRUE(waitUntil([&] { return completed && !form->initializing; }));
        return form;
    }

    QByteArray closeAndReadLog(std::unique_ptr<TMainForm>& form)
    {
        EXPECT_TRUE(form->close());
        form.reset();
        const QString log = TLogger::logFilePath();
        ProcessInit::finalise();
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ScopedDataHome home;
    std::unique_ptr<updatesim::UpdateSimulator> sim;

private:
    QTemporaryDir m_site;
};

// With checkForSoftwareUpdates off nothing is asked at start; "Check for Update Now" still
// checks, with windows, and switches the daily checks on.
TEST_F(MainWindowSoftwareUpdate, NoCheckAtStartWhenSwitchedOffButCheckNowWorks)
{
    startServer(QStringLiteral("1.0.0.0"));
    std::unique_ptr<TMainForm> form = startWindow(false);
    spinEvents(200);
    EXPECT_TRUE(sim->targets().empty());
    EXPECT_FALSE(form->softwareUpdateChecker()->automaticCheckForUpdates());

    ModalDriver driver;
    form->CheckSoftwareUpdate(true);
    ASSERT_TRUE(waitUntil([&] { return !driver.messages.isEmpty(); }));
    EXPECT_EQ(driver.messages, QStringList{QStringLiteral("You are running the newest version")});
    EXPECT_EQ(sim->targets(), std::vector<std::string>{kFeedTarget});
    EXPECT_TRUE(form->softwareUpdateChecker()->nextAutomaticCheck().isValid());
    const QByteArray log = closeAndReadLog(form);
    EXPECT_TRUE(log.contains(" I >>>> Last software update check: never <<<<\r\n"));
}

// With it on, the first show checks without windows: a newer release is a notice in the status
// bar, with no window; the remembered check time is logged by the next check.
TEST_F(MainWindowSoftwareUpdate, CheckAtStartShowsANoticeForANewerRelease)
{
    startServer(QStringLiteral("1.2"));
    std::unique_ptr<TMainForm> form = startWindow(true);
    ASSERT_TRUE(waitUntil([&] { return form->softwareUpdateUi()->notice(); }));
    EXPECT_TRUE(form->softwareUpdateUi()->notice()->isVisible());
    EXPECT_TRUE(form->softwareUpdateUi()->notice()->text().contains(QStringLiteral("1.2")));
    EXPECT_FALSE(form->softwareUpdateUi()->form());
    EXPECT_EQ(sim->targets(), std::vector<std::string>{kFeedTarget});

    const QDateTime last = form->softwareUpdateChecker()->lastCheckTime();
    ASSERT_TRUE(last.isValid());
    form->CheckSoftwareUpdate(false);
    const QByteArray log = closeAndReadLog(form);
    EXPECT_TRUE(log.contains(TSoftwareUpdateChecker::lastCheckLogLine(last).toUtf8())) << log.data();
}

// The close sequence ends a check that is still waiting for the server.
TEST_F(MainWindowSoftwareUpdate, CloseEndsACheckInFlight)
{
    updatesim::Config slow;
    slow.chunkBytes = 8;
    slow.chunkDelayMs = 200;
    startServer(QStringLiteral("1.2"), slow);
    std::unique_ptr<TMainForm> form = startWindow(true);
    TSoftwareUpdateChecker* checker = form->softwareUpdateChecker();
    ASSERT_TRUE(waitUntil([&] { return !sim->targets().empty(); }));
    ASSERT_TRUE(checker->isChecking());
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(checker->isChecking());
    EXPECT_FALSE(checker->nextAutomaticCheck().isValid());
    spinEvents(300);
    EXPECT_FALSE(form->softwareUpdateUi()->notice());
    form.reset();
    ProcessInit::finalise();
}

} // namespace
