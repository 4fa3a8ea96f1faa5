/*
 * Test fixture for the self-update checker. SetUp creates the site, state and log folders in one
 * temporary folder and opens the logger in the log folder. A test then starts the update simulator
 * on the site folder, writes a feed into it, builds a checker whose state file lives in the state
 * folder, and waits until enough checkFinished results have gathered in results. startServer has
 * to run before baseUrl, feedUrl or writeFeed, because all three read sim.
 */
#pragma once

#include "Logger.h"
#include "SoftwareUpdateChecker.h"
#include "TestUtils.h"
#include "UpdateSimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// An update server on loopback serving the program's feed from "site" (the program runs 2.0 on a
// 6.1 system), a checker keeping its state in "state", and the log in "log"; all below one
// temporary folder.
class SelfUpdateFixture : public ::testing::Test
{
protected:
    // The path, below the site folder, where writeFeed puts the feed by default and that feedUrl
    // points to.
    static inline const char* kFeedPath = "updates/software/rss/2965_A/win/appcast.xml";

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        for (const char* sub : {"site", "state", "log"})
            QDir(m_dir.path()).mkdir(QString::fromLatin1(sub));
        TLogger::openInFolder(path("log"));
    }

    void TearDown() override
    {
        // The checker is destroyed first, while the server is still running.
        checker.reset();
        if (sim)
            sim->stop();
        TLogger::close();
    }

    void startServer(updatesim::Config config = {})
    {
        // Any siteFolder the caller gives is overwritten, so the server always serves this
        // fixture's site folder.
        config.siteFolder = path("site").toStdString();
        sim = std::make_unique<updatesim::UpdateSimulator>(config);
        ASSERT_TRUE(sim->start());
    }

    QString baseUrl() const { return QString::fromStdString(sim->baseUrl()); }
    QUrl feedUrl() const { return QUrl(baseUrl() + QString::fromLatin1(kFeedPath)); }

    TSoftwareUpdateChecker& makeChecker(TSoftwareUpdateSettings settings = {})
    {
        // These fields overwrite whatever the caller set. Each call replaces the previous checker,
        // but results keeps what earlier checkers reported.
        settings.stateFile = path("state") + QStringLiteral("/softwareupdate.ini");
        settings.currentVersion = QStringLiteral("2.0");
        settings.systemVersion = QStringLiteral("6.1");
        settings.timeoutMs = 5000;
        checker = std::make_unique<TSoftwareUpdateChecker>(settings);
        QObject::connect(checker.get(), &TSoftwareUpdateChecker::checkFinished,
                         [this](const TSoftwareUpdateResult& r) { results.push_back(r); });
        return *checker;
    }

    // A feed with one release of `version` for this system, its notes as given.
    void writeFeed(const QString& version, const QString& notes = QStringLiteral("<p>Better</p>"),
                   const QString& relative = QString::fromLatin1(kFeedPath))
    {
        // The multi-argument arg fills %1, %2 and %3 in one pass, so a percent sign in the version
        // or notes is not substituted again. The enclosure URL uses baseUrl, so the server must
        // already be running.
        writeSite(relative,
                  QStringLiteral("<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                                 "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                                 "<channel><title>Podeska</title><item><title>Version %1</title>"
                                 "<sparkle:version>%1</sparkle:version>"
                                 "<description><![CDATA[%2]]></description>"
                                 "<enclosure url=\"%3download/podeska-%1.tar.gz\" sparkle:os=\"linux\"/>"
                                 "</item></channel></rss>\n")
                      .arg(version, notes, baseUrl())
                      .toUtf8());
    }

    void writeSite(const QString& relative, const QByteArray& bytes)
    {
        const QString file = path("site") + QLatin1Char('/') + relative;
        // Creates any subfolders that the relative path names.
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        // A failed open ends the helper here, and nothing is written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    bool waitForResults(size_t count, int timeoutMs = 10000)
    {
        // count is a running total over the whole test, not a count of new results.
        return waitUntil([&] { return results.size() >= count; }, timeoutMs);
    }

    QByteArray logText() const
    {
        // Closing the logger first makes its output readable from diagnostic.log. Logging stays
        // closed afterwards, and an unreadable file gives an empty array.
        TLogger::close();
        QFile log(path("log") + QStringLiteral("/diagnostic.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QString path(const char* sub) const { return m_dir.filePath(QString::fromLatin1(sub)); }

    std::unique_ptr<updatesim::UpdateSimulator> sim;
    std::unique_ptr<TSoftwareUpdateChecker> checker;
    std::vector<TSoftwareUpdateResult> results;

private:
    QTemporaryDir m_dir;
};
