#include "AppOptions.h"
#include "SelfUpdateFixture.h"

#include <QLocale>
#include <QTimeZone>

namespace {

using Checker = SelfUpdateFixture;

std::vector<std::string> feedOnly(const char* path)
{
    return {std::string("/") + path};
}

// Newer, same and older releases; the check reads the feed and nothing else (no download, no
// picture or page the notes name).
TEST_F(Checker, ComparesTheNewestReleaseWithTheRunningVersion)
{
    struct Case
    {
        const char* version;
        bool withUi;
        TSoftwareUpdateResult::EKind expected;
    };
    const Case cases[] = {
        {"2.1", false, TSoftwareUpdateResult::UpdateAvailable},
        {"2.0.0.1", true, TSoftwareUpdateResult::UpdateAvailable},
        {"2.0.0", true, TSoftwareUpdateResult::UpToDate},
        {"1.9", false, TSoftwareUpdateResult::UpToDate},
        {"2.0b3", true, TSoftwareUpdateResult::UpToDate},
    };
    startServer();
    TSoftwareUpdateChecker& c = makeChecker();
    c.setAppcastUrl(feedUrl());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        results.clear();
        sim = nullptr, startServer(); // a fresh request log
        c.setAppcastUrl(feedUrl());
        writeFeed(
            QString::fromLatin1(k.version),
            QStringLiteral("<img src=\"%1notes.png\"><a href=\"%1notes.html\">more</a>").arg(baseUrl()));
        k.withUi ? c.checkUpdateWithUi() : c.checkUpdateWithoutUi();
        ASSERT_TRUE(waitForResults(1));
        EXPECT_EQ(results[0].kind, k.expected) << results[0].error.toStdString();
        EXPECT_EQ(results[0].withUi, k.withUi);
        EXPECT_EQ(results[0].currentVersion, QStringLiteral("2.0"));
        if (k.expected == TSoftwareUpdateResult::UpdateAvailable) {
            EXPECT_EQ(results[0].item.version, QString::fromLatin1(k.version));
            EXPECT_TRUE(results[0].item.releaseNotes.contains(QStringLiteral("notes.png")));
        }
        spinEvents(50);
        EXPECT_EQ(sim->targets(), feedOnly(kFeedPath));
        EXPECT_EQ(results.size(), 1u);
    }
}

// Each failure ends the check with its reason in the log; nothing is kept of an earlier answer.
TEST_F(Checker, FailuresAreReportedAndLogged)
{
    struct Case
    {
        const char* name;
        const char* feed; // nullptr: none
        bool cut;
        const char* inError;
    };
    ReservedPort closedPort; // bound, never listening: connections are refused
    const Case cases[] = {
        {"not XML", "Sorry, down today", false, "cannot be read"},
        {"an HTML page", "<html><body/></html>", false, "no RSS feed"},
        {"no feed there", nullptr, false, "Not Found"},
        {"cut off", "<rss version=\"2.0\"><channel><item><title>Version 3.0</title></item></channel></rss>",
         true, ""},
    };
    TSoftwareUpdateChecker& c = makeChecker();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        results.clear();
        sim = nullptr;
        updatesim::Config config;
        config.cutHalfway = k.cut;
        startServer(config);
        QFile::remove(path("site") + QLatin1Char('/') + QString::fromLatin1(kFeedPath));
        if (k.feed)
            writeSite(QString::fromLatin1(kFeedPath), k.feed);
        c.setAppcastUrl(feedUrl());
        c.checkUpdateWithoutUi();
        ASSERT_TRUE(waitForResults(1));
        EXPECT_EQ(results[0].kind, TSoftwareUpdateResult::CheckFailed);
        EXPECT_TRUE(results[0].error.contains(QString::fromLatin1(k.inError)))
            << results[0].error.toStdString();
        EXPECT_TRUE(results[0].error.startsWith(feedUrl().toString()));
    }
    results.clear();
    c.setAppcastUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(closedPort.port())));
    c.checkUpdateWithUi();
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(results[0].kind, TSoftwareUpdateResult::CheckFailed);
    EXPECT_TRUE(results[0].withUi);
    EXPECT_TRUE(results[0].error.contains(QStringLiteral("refused"))) << results[0].error.toStdString();
    EXPECT_EQ(logText().count(" E Software update check failed: http://127.0.0.1:"), 5);
}

// The last check time outlives the checker; the log line shows it in UTC whatever the time zone.
TEST_F(Checker, LastCheckTimeIsKeptAndLoggedInUtc)
{
    startServer();
    writeFeed(QStringLiteral("1.0"));
    EXPECT_FALSE(makeChecker().lastCheckTime().isValid());
    EXPECT_EQ(TSoftwareUpdateChecker::lastCheckLogLine(QDateTime()),
              QStringLiteral(">>>> Last software update check: never <<<<"));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    checker->setAppcastUrl(feedUrl());
    checker->checkUpdateWithoutUi();
    ASSERT_TRUE(waitForResults(1));
    makeChecker(); // a new run
    const QDateTime last = checker->lastCheckTime();
    EXPECT_EQ(last.timeSpec(), Qt::UTC);
    EXPECT_GE(last.toSecsSinceEpoch(), before);
    EXPECT_LE(last.toSecsSinceEpoch(), QDateTime::currentSecsSinceEpoch());

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime utc(QDate(2026, 1, 2), QTime(15, 4, 5), Qt::UTC);
    const QDateTime tokyo = utc.toTimeZone(QTimeZone("Asia/Tokyo"));
    for (const QDateTime& t : {utc, tokyo})
        EXPECT_EQ(TSoftwareUpdateChecker::lastCheckLogLine(t),
                  QStringLiteral(">>>> Last software update check: 02.01.26 15:04:05 UTC <<<<"));
    QLocale::setDefault(QLocale::c());
}

// The feed address is the options' server and path: a path edited by hand in Options.ini is the
// one asked for, and saving the options leaves it as the file had it (and never adds it).
TEST_F(Checker, FeedAddressComesFromTheOptionsAndIsNeverWrittenBack)
{
    startServer();
    writeFeed(QStringLiteral("2.5"), QStringLiteral("x"), QStringLiteral("school/feed.xml"));
    const QString withPath = path("state") + QStringLiteral("/Options.ini");
    const QString withoutPath = path("state") + QStringLiteral("/Plain.ini");
    for (const QString& file : {withPath, withoutPath}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\r\nvelunorServerURL=" + baseUrl().chopped(1).toUtf8() + "\r\n");
        if (file == withPath)
            f.write("SoftwareUpdateURLPath= school/feed.xml \r\n");
    }
    TAppOptions options(withPath);
    TSoftwareUpdateChecker& c = makeChecker();
    checkSoftwareUpdate(c, options, false);
    ASSERT_TRUE(waitForResults(1));
    EXPECT_EQ(results[0].kind, TSoftwareUpdateResult::UpdateAvailable);
    EXPECT_EQ(sim->targets(), feedOnly("school/feed.xml"));
    EXPECT_TRUE(c.automaticCheckForUpdates());

    for (const QString& file : {withPath, withoutPath}) {
        TAppOptions o(file);
        if (file == withoutPath) {
            EXPECT_EQ(TSoftwareUpdateChecker::feedUrl(o).toString(),
                      baseUrl() + QStringLiteral("updates/software/rss/2965_A/win/appcast.xml"));
        }
        o.softwareUpdateURLPath = QStringLiteral("changed/in/memory.xml");
        ASSERT_TRUE(o.save());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_EQ(text.count("SoftwareUpdateURLPath"), file == withPath ? 1 : 0) << text.data();
        EXPECT_FALSE(text.contains("changed/in/memory.xml"));
    }
    EXPECT_TRUE(logText().contains(" I >>>> Last software update check: never <<<<\r\n"));
}

// Once started with automatic checking on, the checker checks again without windows when the
// interval has passed since the last check (also one made in an earlier run), until cleaned up.
TEST_F(Checker, AutomaticChecksFollowTheLastCheckTime)
{
    startServer();
    writeFeed(QStringLiteral("2.5"));
    TSoftwareUpdateSettings settings;
    settings.checkIntervalMs = 300;
    TSoftwareUpdateChecker& c = makeChecker(settings);
    c.setAppcastUrl(feedUrl());
    c.init();
    c.checkUpdateWithUi();
    ASSERT_TRUE(waitForResults(1));
    spinEvents(900);
    EXPECT_EQ(results.size(), 1u); // automatic checking is off
    c.setAutomaticCheckForUpdates(true);
    ASSERT_TRUE(waitForResults(3, 5000));
    EXPECT_FALSE(results[1].withUi);
    EXPECT_FALSE(results[2].withUi);
    c.cleanup();
    const size_t seen = results.size();
    spinEvents(900);
    EXPECT_EQ(results.size(), seen);
    EXPECT_EQ(sim->targets().size(), seen);

    // A day-long interval: the next check is due a day after the one remembered from the last run.
    settings.checkIntervalMs = 24 * 60 * 60 * 1000;
    TSoftwareUpdateChecker& daily = makeChecker(settings);
    daily.setAutomaticCheckForUpdates(true);
    daily.init();
    const QDateTime due = daily.lastCheckTime().addDays(1);
    ASSERT_TRUE(daily.nextAutomaticCheck().isValid());
    EXPECT_LE(qAbs(daily.nextAutomaticCheck().secsTo(due)), 2);
}

// cleanup() ends a check still waiting for the server: no result, no remembered time. A request
// with windows during a check makes the running check show its outcome.
TEST_F(Checker, CleanupEndsACheckInFlight)
{
    updatesim::Config slow;
    slow.chunkBytes = 16;
    slow.chunkDelayMs = 150;
    startServer(slow);
    writeFeed(QStringLiteral("2.5"));
    TSoftwareUpdateChecker& c = makeChecker();
    c.setAppcastUrl(feedUrl());
    c.checkUpdateWithoutUi();
    ASSERT_TRUE(waitUntil([&] { return !sim->targets().empty(); }));
    c.cleanup();
    EXPECT_FALSE(c.isChecking());
    spinEvents(300);
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(c.lastCheckTime().isValid());

    c.checkUpdateWithoutUi();
    c.checkUpdateWithUi();
    ASSERT_TRUE(waitForResults(1, 30000));
    EXPECT_TRUE(results[0].withUi);
    EXPECT_EQ(results[0].kind, TSoftwareUpdateResult::UpdateAvailable);
    EXPECT_EQ(sim->targets().size(), 2u);
}

} // namespace
