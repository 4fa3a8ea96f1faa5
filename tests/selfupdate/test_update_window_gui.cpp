#include "AccessibleNames.h"
#include "ModalDriver.h"
#include "SelfUpdateFixture.h"
#include "SoftwareUpdateFrm.h"
#include "SoftwareUpdateUi.h"
#include "UrlCatcher.h"

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

namespace {

// A main window with the checker's outcome shown by TSoftwareUpdateUi.
class UpdateWindow : public SelfUpdateFixture
{
protected:
    void SetUp() override
    {
        SelfUpdateFixture::SetUp();
        startServer();
        makeChecker().setAppcastUrl(feedUrl());
        ui = std::make_unique<TSoftwareUpdateUi>(checker.get(), &host, [this] { return host.statusBar(); });
        host.resize(500, 300);
        host.show();
    }
    void TearDown() override
    {
        ui.reset();
        SelfUpdateFixture::TearDown();
    }

    std::vector<std::string> targets() const
    {
        spinEvents(100); // anything the window might still fetch
        return sim->targets();
    }

    QMainWindow host;
    std::unique_ptr<TSoftwareUpdateUi> ui;
    TUrlCatcher browser;
};

// The notes are shown as HTML without loading what they name (from the server or from the disk);
// the download page opens in the browser from the keyboard; the server sees only the feed.
TEST_F(UpdateWindow, NewerReleaseShowsItsNotesAndOpensTheDownloadPage)
{
    const QUrl localPicture = QUrl::fromLocalFile(path("site") + QStringLiteral("/picture.png"));
    QImage(4, 4, QImage::Format_RGB32).save(localPicture.toLocalFile());
    writeFeed(QStringLiteral("2.5"), QStringLiteral("<h2>What is new</h2><p>Quicker start</p>"
                                                    "<img src=\"%1tracker.png\"><img src=\"%2\">"
                                                    "<link rel=\"stylesheet\" href=\"%1style.css\">"
                                                    "<a href=\"%1more.html\">more</a>")
                                         .arg(baseUrl(), localPicture.toString()));
    checker->checkUpdateWithUi();
    ASSERT_TRUE(waitUntil([&] { return ui->form() && ui->form()->isVisible(); }));
    TSoftwareUpdateForm* form = ui->form();
    EXPECT_TRUE(form->VersionLabel->text().contains(QStringLiteral("2.5")));
    EXPECT_TRUE(form->VersionLabel->text().contains(QStringLiteral("running 2.0")));
    EXPECT_TRUE(form->ReleaseNotes->toPlainText().contains(QStringLiteral("What is new")));
    EXPECT_TRUE(form->ReleaseNotes->toHtml().contains(QStringLiteral("<h2")));
    EXPECT_FALSE(form->NotesLinkBttn->isVisible());
    EXPECT_TRUE(form->ReleaseNotes->document()
                    ->resource(QTextDocument::ImageResource, localPicture)
                    .toByteArray()
                    .isEmpty());
    const TAccessibleNamesReport names = checkAccessibleNames(form);
    EXPECT_GE(names.controls, 3);
    EXPECT_TRUE(names.unnamed.isEmpty()) << names.unnamed.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(targets(), std::vector<std::string>{std::string("/") + kFeedPath});

    QTest::keyClick(form, Qt::Key_Return);
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls[0], QUrl(baseUrl() + QStringLiteral("download/podeska-2.5.tar.gz")));
    EXPECT_TRUE(waitUntil([&] { return !ui->form(); }));
    EXPECT_EQ(targets().size(), 1u); // opened in the browser, never downloaded here
}

// Plain notes are shown as they are; notes only on the web get a button that opens them.
TEST_F(UpdateWindow, PlainNotesAndNotesOnTheWeb)
{
    TAppcastItem release;
    release.version = QStringLiteral("3.0");
    release.downloadUrl = QUrl(QStringLiteral("https://example.test/d"));
    release.releaseNotes = QStringLiteral("Fixes <b> in names");
    release.releaseNotesArePlainText = true;
    ui->showRelease(release, QStringLiteral("2.0"));
    ASSERT_TRUE(ui->form());
    EXPECT_EQ(ui->form()->ReleaseNotes->toPlainText(), QStringLiteral("Fixes <b> in names"));

    release.releaseNotes.clear();
    release.releaseNotesLink = QUrl(QStringLiteral("https://example.test/notes.html"));
    ui->showRelease(release, QStringLiteral("2.0"));
    TSoftwareUpdateForm* form = ui->form();
    EXPECT_TRUE(form->NotesLinkBttn->isVisible());
    form->NotesLinkBttn->click();
    ASSERT_EQ(browser.urls.size(), 1);
    EXPECT_EQ(browser.urls[0], release.releaseNotesLink);
    EXPECT_TRUE(form->isVisible()); // one window, still open
}

// The same version, and failures, are told in message boxes when the check was asked for.
TEST_F(UpdateWindow, WithWindowsUpToDateAndFailuresAreToldInMessageBoxes)
{
    struct Case
    {
        const char* feed;
        const char* inMessage;
    };
    const Case cases[] = {
        {"2.0", "You are running the newest version"},
        {"1.0", "You are running the newest version"},
        {nullptr, "The program could not find out whether a newer version exists."},
    };
    ModalDriver driver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feed ? c.feed : "not XML");
        if (c.feed)
            writeFeed(QString::fromLatin1(c.feed));
        else
            writeSite(QString::fromLatin1(kFeedPath), "Service unavailable");
        const qsizetype before = driver.messages.size();
        checker->checkUpdateWithUi();
        ASSERT_TRUE(waitUntil([&] { return driver.messages.size() == before + 1; }));
        EXPECT_TRUE(driver.messages.last().contains(QString::fromLatin1(c.inMessage)))
            << driver.messages.last().toStdString();
        EXPECT_FALSE(ui->form());
    }
    EXPECT_TRUE(driver.messages.last().contains(QStringLiteral("cannot be read")));
}

// Without windows: no window and no message; a newer release is one notice in the status bar
// (once per release in a run) that opens the window; failures are only logged.
TEST_F(UpdateWindow, WithoutWindowsANewerReleaseIsOneNoticeInTheStatusBar)
{
    EXPECT_FALSE(host.findChild<QStatusBar*>()); // nothing added while there is nothing to tell
    auto silentCheck = [&] {
        const size_t before = results.size();
        checker->checkUpdateWithoutUi();
        return waitForResults(before + 1);
    };
    writeSite(QString::fromLatin1(kFeedPath), "Service unavailable");
    ASSERT_TRUE(silentCheck());
    writeFeed(QStringLiteral("2.0"));
    ASSERT_TRUE(silentCheck());
    EXPECT_FALSE(ui->notice());

    writeFeed(QStringLiteral("2.5"));
    ASSERT_TRUE(silentCheck());
    spinEvents(50);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(ui->form());
    ASSERT_TRUE(ui->notice());
    EXPECT_TRUE(ui->notice()->isVisible());
    EXPECT_TRUE(ui->notice()->text().contains(QStringLiteral("2.5")));
    EXPECT_EQ(ui->notice()->accessibleName(), ui->notice()->text());

    ui->notice()->click();
    EXPECT_FALSE(ui->notice()->isVisible());
    ASSERT_TRUE(ui->form());
    EXPECT_TRUE(ui->form()->VersionLabel->text().contains(QStringLiteral("2.5")));
    ui->form()->CloseBttn->click();
    EXPECT_TRUE(waitUntil([&] { return !ui->form(); }));

    ASSERT_TRUE(silentCheck()); // the same release again: told already
    EXPECT_FALSE(ui->notice()->isVisible());
    writeFeed(QStringLiteral("2.6"));
    ASSERT_TRUE(silentCheck());
    EXPECT_TRUE(ui->notice()->isVisible());
    EXPECT_TRUE(ui->notice()->text().contains(QStringLiteral("2.6")));
    EXPECT_EQ(host.findChildren<QToolButton*>(QStringLiteral("SoftwareUpdateNotice")).size(), 1);
    EXPECT_TRUE(browser.urls.isEmpty());
    EXPECT_EQ(logText().count(" E Software update check failed: "), 1);
}

// Pictures for the documentation, saved only when PODESKA_CAPTURE_SHOTS names a folder.
TEST_F(UpdateWindow, Pictures)
{
    const QString folder = qEnvironmentVariable("PODESKA_CAPTURE_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PODESKA_CAPTURE_SHOTS names no folder";
    QDir().mkpath(folder);
    TAppcastItem release;
    release.version = QStringLiteral("1.1.0");
    release.downloadUrl = QUrl(QStringLiteral("https://example.test/podeska-1.1.0.tar.gz"));
    release.releaseNotes = QStringLiteral(
        "<h3>Velunor Podeska 1.1</h3><ul><li>Recordings start faster after the tower's voice command.</li>"
        "<li>The mixer keeps its position between runs.</li><li>Fixes for towers with five "
        "channels.</li></ul>");
    ui->showRelease(release, QStringLiteral("1.0.0.0"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui->form()));
    EXPECT_TRUE(ui->form()->grab().save(QDir(folder).filePath(QStringLiteral("software-update.png"))));
}

} // namespace
