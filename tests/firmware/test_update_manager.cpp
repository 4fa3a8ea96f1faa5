/*
 * Tests TUpdateManager against an UpdateSimulator serving the fixture's "server" folder on
 * loopback: the check that builds the update list from that server and the "data" folder, the
 * image offered to a tower, and downloads. Each test writes images with image(), starts a server
 * with startServer(), which also builds a manager for it, and calls check(), which waits for the
 * CheckComplete notice posted to a TNoticeReceiver. Tests looping over cases reset manager and sim
 * after each. Assertions read the update list, the files left in "data", the request targets the
 * simulator saw and the diagnostic log.
 */
#include "Logger.h"
#include "TestUtils.h"
#include "UpdateManager.h"
#include "UpdateSimulator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failure messages for names and lists of names.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Records the update check notices posted to it.
class TNoticeReceiver : public QObject
{
public:
    // One posted event: its type, started or complete, and the result it carried.
    struct TNotice
    {
        QEvent::Type type;
        EUpdateResult result;
    };
    std::vector<TNotice> notices;

    // Counts only CheckComplete notices, so check() can wait for one more than before on a
    // receiver used for several checks.
    int completes() const
    {
        return int(std::count_if(notices.begin(), notices.end(), [](const TNotice& n) {
            return n.type == TUpdateCheckEvent::CheckComplete;
        }));
    }

protected:
    // Keeps the two check event types, read through TUpdateCheckEvent for their result, and passes
    // every other event to QObject.
    bool event(QEvent* e) override
    {
        if (e->type() == TUpdateCheckEvent::CheckStarted || e->type() == TUpdateCheckEvent::CheckComplete) {
            notices.push_back({e->type(), static_cast<TUpdateCheckEvent*>(e)->result()});
            return true;
        }
        return QObject::event(e);
    }
};

// Hidden and system files count too, so a leftover file starting with a dot is caught; subfolders
// are not listed. Sorted by name, so results compare with sorted lists.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// File names in the list's own order, which some tests assert.
QStringList names(const std::vector<TFirmwareUpdateFileDetails>& list)
{
    QStringList out;
    for (const TFirmwareUpdateFileDetails& e : list)
        out << e.filename;
    return out;
}

// A tower on firmware 1.45 (7314 images), an update server on loopback serving the folder
// "server", and a manager keeping its images in "data"; all below one temporary folder.
class UpdateManagerTest : public ::testing::Test
{
protected:
    // Each test gets a fresh folder tree and a logger writing into its "log" folder; "data" and
    // "server" start empty.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* sub : {"data", "server", "log"})
            QDir(root.path()).mkdir(QString::fromLatin1(sub));
        TLogger::openInFolder(path("log"));
    }

    // The manager goes first, while its server still runs; then the server is stopped if one was
    // started, and the log closed.
    void TearDown() override
    {
        manager.reset();
        if (sim)
            sim->stop();
        TLogger::close();
    }

    QString path(const QString& sub) const { return root.filePath(sub); }
    QString path(const char* sub) const { return path(QString::fromLatin1(sub)); }

    // An image: "oxem" and `size` - 4 more bytes.
    void image(const char* folder, const char* name, int size = 1000, const char* notes = nullptr)
    {
        QFile file(path(folder) + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray body("oxem");
        // Bytes after the first four are letters chosen by index: byte i is 'a' + i % 26, so byte
        // 4 is 'e'.
        for (int i = 4; i < size; ++i)
            body += char('a' + i % 26);
        file.write(body);
        // Notes go to a file named after the image with ".notes" added; for a server image they
        // come back as the listed description.
        if (notes) {
            QFile side(file.fileName() + QStringLiteral(".notes"));
            ASSERT_TRUE(side.open(QIODevice::WriteOnly));
            side.write(notes);
        }
    }

    void startServer(updatesim::Config config = {})
    {
        // The folder is always set here, whatever the caller's config holds.
        config.folder = path("server").toStdString();
        sim = std::make_unique<updatesim::UpdateSimulator>(config);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        // Each started server gets a new manager pointed at its base URL, replacing any earlier
        // one.
        makeManager(QString::fromStdString(sim->baseUrl()));
    }

    void makeManager(const QString& url, int timeoutMs = 3000)
    {
        TUpdateManagerSettings settings;
        settings.dataFolder = path("data");
        settings.serverUrl = url;
        settings.timeoutMs = timeoutMs;
        // maxImageBytes of 0 leaves the manager's own limit in place.
        if (maxImageBytes > 0)
            settings.maxImageBytes = maxImageBytes;
        settings.towerRules = [] { return TFirmwareFileRules(QStringLiteral("1.45"), false); };
        manager = std::make_unique<TUpdateManager>(settings);
    }

    void check()
    {
        // Counting from the current total lets one receiver serve several checks in a test.
        const int before = receiver.completes();
        manager->checkForUpdate(&receiver);
        ASSERT_TRUE(waitUntil([&] { return receiver.completes() == before + 1; }));
    }

    EUpdateResult lastResult() const { return receiver.notices.back().result; }

    // Answers with the offered file name and " local" or " server" for where it is, or an empty
    // string when nothing is offered, so one comparison covers both.
    QString available(const char* version, const char* locale)
    {
        TFirmwareUpdateFileDetails details;
        if (!manager->isUpdateAvailable(TVNVersionNumber(QString::fromLatin1(version)),
                                        QString::fromLatin1(locale), details))
            return {};
        return details.filename + (details.isLocal ? QStringLiteral(" local") : QStringLiteral(" server"));
    }

    QByteArray log()
    {
        // After this the logger stays closed until reopened, so later lines of the test do not
        // reach the file.
        TLogger::close(); // writes every waiting line
        QFile file(path("log") + QStringLiteral("/diagnostic.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
    qint64 maxImageBytes = 0; // 0: the manager's own limit
    TNoticeReceiver receiver;
    std::unique_ptr<updatesim::UpdateSimulator> sim;
    std::unique_ptr<TUpdateManager> manager;
};

// A check removes a local image when a newer one for the same model and locale is also in "data",
// keeps other locales, and lists what remains; the server here has no images.
TEST_F(UpdateManagerTest, CheckDeletesSupersededLocalImages)
{
    const struct
    {
        const char* older;
        const char* newer;
    } cases[] = {
        {"7314_A_EN-US_1_40.bin.qbm", "7314_A_EN-US_1_50.bin.qbm"},
        {"7314_A_EN-US_1_9.bin.qbm", "7314_A_EN-US_1_10.bin.qbm"}, // the newer one comes first by name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.older);
        // "data" is emptied so each case starts with only its own three images.
        for (const QString& f : filesIn(path("data")))
            QFile::remove(path("data") + QLatin1Char('/') + f);
        image("data", c.older);
        image("data", c.newer);
        image("data", "7314_A_FR-FR_1_30.bin.qbm"); // another locale stays
        startServer();
        check();
        EXPECT_EQ(lastResult(), UpdateCheckComplete);
        // In the second case "1_10" sorts before "1_9" by name, yet 1.10 is kept: the parts are
        // compared as numbers, 10 above 9.
        QStringList expected = {QString::fromLatin1("7314_A_FR-FR_1_30.bin.qbm"),
                                QString::fromLatin1(c.newer)};
        expected.sort();
        EXPECT_EQ(filesIn(path("data")), expected);
        QStringList listed = names(manager->updateList());
        // The list's order is not asserted here, so both sides are sorted.
        listed.sort();
        EXPECT_EQ(listed, expected);
        manager.reset();
        sim.reset();
    }
}

TEST_F(UpdateManagerTest, ServerImageSupersedesLocalOne)
{
    image("data", "7314_A_EN-US_1_50.bin.qbm");
    image("server", "7314_A_EN-US_1_60.bin.qbm", 2000, "Fixes\nmore fixes");
    image("server", "8251_A_EN-US_2_90.bin.qbm"); // for another model
    startServer();
    check();
    // Exactly two notices: started, then complete.
    ASSERT_EQ(receiver.notices.size(), 2u);
    EXPECT_EQ(receiver.notices[0].type, TUpdateCheckEvent::CheckStarted);
    EXPECT_EQ(lastResult(), UpdateCheckComplete);

    // Listed, not on disk: the older image stays on disk until the newer one is.
    EXPECT_EQ(filesIn(path("data")), QStringList{QStringLiteral("7314_A_EN-US_1_50.bin.qbm")});
    const std::vector<TFirmwareUpdateFileDetails> list = manager->updateList();
    // One entry: the 8251 image is for another model, and the local 1.50 is not listed beside the
    // newer 1.60.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].filename, QStringLiteral("7314_A_EN-US_1_60.bin.qbm"));
    EXPECT_FALSE(list[0].isLocal);
    // Size and description come from the server: 2000 bytes and the ".notes" text.
    EXPECT_EQ(list[0].filesize, 2000);
    EXPECT_EQ(list[0].description, QStringLiteral("Fixes\nmore fixes"));
    EXPECT_EQ(available("1.45", "EN-US"), QStringLiteral("7314_A_EN-US_1_60.bin.qbm server"));
    // A tower already on 1.60 is offered nothing.
    EXPECT_EQ(available("1.60", "EN-US"), QString());
}

TEST_F(UpdateManagerTest, FirstHigherEntryInListOrderWins)
{
    const struct
    {
        bool reverse;
        QStringList listed;
        const char* answer;
    } cases[] = {
        {false,
         {QStringLiteral("7314_A_EN-US_1_60.bin.qbm"), QStringLiteral("7314_A_EN-US_1_70.bin.qbm")},
         "7314_A_EN-US_1_60.bin.qbm server"},
        {true, {QStringLiteral("7314_A_EN-US_1_70.bin.qbm")}, "7314_A_EN-US_1_70.bin.qbm server"},
    };
    // Both images are on the server; only the order in which it lists them changes.
    image("server", "7314_A_EN-US_1_60.bin.qbm");
    image("server", "7314_A_EN-US_1_70.bin.qbm");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reverse ? "1.70 first" : "1.60 first");
        updatesim::Config config;
        config.reverseOrder = c.reverse;
        startServer(config);
        check();
        EXPECT_EQ(names(manager->updateList()), c.listed);
        // Listed 1.60 then 1.70, both stay and 1.60 is offered: the first entry above the tower's
        // 1.45, not the highest. Listed 1.70 first, the 1.60 after it is dropped, so only 1.70
        // remains and is offered.
        EXPECT_EQ(available("1.45", "EN-US"), QString::fromLatin1(c.answer));
        manager.reset();
        sim.reset();
    }
}

TEST_F(UpdateManagerTest, LocalImageWinsOverServerEntryOfSameName)
{
    image("data", "7314_A_EN-US_1_60.bin.qbm", 700);
    image("server", "7314_A_EN-US_1_60.bin.qbm", 2000, "from the server");
    startServer();
    check();
    const std::vector<TFirmwareUpdateFileDetails> list = manager->updateList();
    ASSERT_EQ(list.size(), 1u);
    // The data folder's copy is taken as it is: local, 700 bytes, no description; the server's
    // size and notes are not used.
    EXPECT_TRUE(list[0].isLocal);
    EXPECT_EQ(list[0].filesize, 700);
    EXPECT_EQ(list[0].description, QString());
    EXPECT_EQ(available("1.45", "EN-US"), QStringLiteral("7314_A_EN-US_1_60.bin.qbm local"));
}

TEST_F(UpdateManagerTest, EmptyTowerLocaleMeansExactlyEnUs)
{
    image("server", "7314_A_EN-US_1_70.bin.qbm");
    image("server", "7314_A_en-US_1_60.bin.qbm");
    startServer();
    check();
    // Locales are matched as written: an empty tower locale takes only "en-US", "EN-US" takes only
    // "EN-US", and "en-us" matches neither.
    EXPECT_EQ(manager->updateList().size(), 2u);
    EXPECT_EQ(available("1.45", ""), QStringLiteral("7314_A_en-US_1_60.bin.qbm server"));
    EXPECT_EQ(available("1.45", "EN-US"), QStringLiteral("7314_A_EN-US_1_70.bin.qbm server"));
    EXPECT_EQ(available("1.45", "en-us"), QString());
}

TEST_F(UpdateManagerTest, UnreachableServerCompletesWithZeroAndKeepsTheList)
{
    image("data", "7314_A_EN-US_1_50.bin.qbm");
    const ReservedPort closed; // bound, never listening: connections are refused
    makeManager(QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()));
    // The check still ends with a CheckComplete notice, which check() waits for; its result is the
    // connection error.
    check();
    EXPECT_EQ(lastResult(), ErrorCouldNotConnectToUpdateServer);
    // The local list and files stay as they were before the failed check.
    EXPECT_EQ(names(manager->updateList()), QStringList{QStringLiteral("7314_A_EN-US_1_50.bin.qbm")});
    EXPECT_EQ(filesIn(path("data")), QStringList{QStringLiteral("7314_A_EN-US_1_50.bin.qbm")});
    EXPECT_TRUE(log().contains("Checking for updates..."));
}

TEST_F(UpdateManagerTest, ListThatIsNotXmlIsLoggedAndStillCompletes)
{
    const struct
    {
        // Each case is a list body (unclosed HTML, plain text, XML cut off inside its second file
        // entry) and the names the list holds afterwards.
        const char* text;
        QStringList kept;
    } cases[] = {
        {"<html><body>Service unavailable</body>", {}},
        {"Service unavailable", {}},
        {"<updates><filelist><file><filename>7314_A_EN-US_1_60.bin.qbm</filename><filesize>5</filesize></"
         "file>"
         "<file><filename>7314_A_DE-DE_1_60.bin.qbm</filename><filesi",
         {QStringLiteral("7314_A_EN-US_1_60.bin.qbm")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Closed, removed and reopened, so each case's log holds only its own lines.
        TLogger::close();
        QFile::remove(path("log") + QStringLiteral("/diagnostic.log"));
        TLogger::openInFolder(path("log"));
        updatesim::Config config;
        config.listText = c.text;
        startServer(config);
        check();
        // The entry parsed before the break, EN-US 1.60, stays; the cut DE-DE one does not.
        EXPECT_EQ(lastResult(), UpdateCheckComplete);
        EXPECT_EQ(names(manager->updateList()), c.kept);
        // log() closes the logger each time, so the second call in the failure message reads the
        // same file.
        EXPECT_TRUE(log().contains(" E Update Check XML Error: ")) << log().constData();
        manager.reset();
        sim.reset();
    }
}

TEST_F(UpdateManagerTest, EachCheckNotifiesTheOneWhoAskedOnly)
{
    startServer();
    TNoticeReceiver other;
    auto gone = std::make_unique<TNoticeReceiver>();
    // Three checks queued at once, each for its own receiver; the third is deleted before its
    // notices can arrive.
    manager->checkForUpdate(&receiver);
    manager->checkForUpdate(&other);
    manager->checkForUpdate(gone.get());
    gone.reset(); // deleted while its check runs: its notices are dropped
    ASSERT_TRUE(waitUntil([&] { return receiver.completes() == 1 && other.completes() == 1; }));
    for (const TNoticeReceiver* r : {&receiver, &other}) {
        ASSERT_EQ(r->notices.size(), 2u);
        EXPECT_EQ(r->notices[0].type, TUpdateCheckEvent::CheckStarted);
        EXPECT_EQ(r->notices[1].result, UpdateCheckComplete);
    }
    // Late events get time to arrive; the receiver still holds only its own two, so no notice
    // meant for another check reaches it.
    spinEvents(50);
    EXPECT_EQ(receiver.notices.size(), 2u);
}

TEST_F(UpdateManagerTest, DownloadArrivesWholeWithProgress)
{
    image("server", "7314_A_EN-US_1_60.bin.qbm", 10000);
    updatesim::Config config;
    // 10000 bytes in 1500-byte chunks: seven chunks, the last one 1000 bytes.
    config.chunkBytes = 1500;
    config.chunkDelayMs = 5;
    startServer(config);
    for (const bool redirected : {false, true}) {
        SCOPED_TRACE(redirected ? "through a redirect" : "direct");
        // Removed each round so the download must write the file again.
        QFile::remove(path("data") + QStringLiteral("/7314_A_EN-US_1_60.bin.qbm"));
        if (redirected)
            makeManager(QString::fromStdString(sim->baseUrl()) + QStringLiteral("redirect/"));
        // The check comes first so the manager knows the listed file before the download asks for
        // it.
        check();
        std::vector<qint64> progress;
        QObject::connect(manager.get(), &TUpdateManager::downloadProgress, manager.get(),
                         [&](qint64 received) { progress.push_back(received); });
        EXPECT_EQ(manager->downloadFirmwareFile(QStringLiteral("7314_A_EN-US_1_60.bin.qbm")),
                  UpdateDownloadComplete);
        EXPECT_EQ(filesIn(path("data")), QStringList{QStringLiteral("7314_A_EN-US_1_60.bin.qbm")});
        QFile got(path("data") + QStringLiteral("/7314_A_EN-US_1_60.bin.qbm"));
        QFile sent(path("server") + QStringLiteral("/7314_A_EN-US_1_60.bin.qbm"));
        ASSERT_TRUE(got.open(QIODevice::ReadOnly) && sent.open(QIODevice::ReadOnly));
        EXPECT_EQ(got.readAll(), sent.readAll());
        // At least two reports, never decreasing, ending at the full 10000 bytes.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 10000);
    }
}

TEST_F(UpdateManagerTest, FailedDownloadLeavesNoFileAnywhere)
{
    // Ways to fail: a body cut halfway, a body one byte off its listed size, chunks 3000 ms apart
    // against a 300 ms timeout, 100 'x' bytes rather than an image from image(), a name not on the
    // server, and three listed names that step out of the folder or into a subfolder.
    const struct
    {
        const char* what;
        const char* name;
        bool cut;
        long long sizeSkew;
        int stallMs;
    } cases[] = {
        {"cut half-way", "7314_A_EN-US_1_60.bin.qbm", true, 0, 0},
        {"wrong size", "7314_A_EN-US_1_60.bin.qbm", false, 1, 0},
        {"stalls", "7314_A_EN-US_1_60.bin.qbm", false, 0, 3000},
        {"not an image", "7314_A_EN-US_1_70.bin.qbm", false, 0, 0},
        {"not on the server", "7314_A_EN-US_1_80.bin.qbm", false, 0, 0},
        {"leaves the folder", "../7314_A_EN-US_1_90.bin.qbm", false, 0, 0},
        {"backslash", "..\\7314_A_EN-US_1_90.bin.qbm", false, 0, 0},
        {"subfolder", "x/7314_A_EN-US_1_90.bin.qbm", false, 0, 0},
    };
    image("server", "7314_A_EN-US_1_60.bin.qbm", 20000);
    QFile bad(path("server") + QStringLiteral("/7314_A_EN-US_1_70.bin.qbm"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(100, 'x'));
    bad.close();
    // The root holds only the three folders, no files; comparing after each case shows no download
    // wrote beside them.
    const QStringList rootBefore = filesIn(root.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        updatesim::Config config;
        config.cutHalfway = c.cut;
        config.sizeSkew = c.sizeSkew;
        config.chunkDelayMs = c.stallMs;
        // Listed by the server though no such files exist, so the manager sees these names in its
        // list.
        config.extraNames = {"../7314_A_EN-US_1_90.bin.qbm", "..\\7314_A_EN-US_1_90.bin.qbm",
                             "x/7314_A_EN-US_1_90.bin.qbm"};
        startServer(config);
        // Replaces startServer's manager with one that gives up after 300 ms, so the 3000 ms stall
        // fails.
        makeManager(QString::fromStdString(sim->baseUrl()), 300);
        check();
        EXPECT_EQ(manager->downloadFirmwareFile(QString::fromLatin1(c.name)),
                  ErrorCouldNotConnectToUpdateServer);
        EXPECT_EQ(filesIn(path("data")), QStringList());
        // filesIn lists no folders, so this also checks that no subfolder such as "x" was made.
        EXPECT_EQ(QDir(path("data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        EXPECT_EQ(filesIn(root.path()), rootBefore);
        manager.reset();
        sim.reset();
    }
}

TEST_F(UpdateManagerTest, UnsafeNamesAreRefusedBeforeAnyRequest)
{
    updatesim::Config config;
    config.extraNames = {"../7314_A_EN-US_1_90.bin.qbm"};
    startServer(config);
    check();
    EXPECT_EQ(manager->updateList().size(), 0u); // listed by the server, never taken
    EXPECT_EQ(manager->downloadFirmwareFile(QStringLiteral("../7314_A_EN-US_1_90.bin.qbm")),
              ErrorCouldNotConnectToUpdateServer);
    // The list is the only request the server saw: the download was refused before asking for
    // anything.
    EXPECT_EQ(sim->targets(), std::vector<std::string>{"/updates/firmware/lst"});
}

} // namespace

namespace {

// A list naming a newer image deletes nothing: the older image goes only once the newer one is on
// disk and checked, so a failed download leaves the tower its image.
TEST_F(UpdateManagerTest, OlderImageStaysUntilTheNewerOneIsDownloaded)
{
    const QString older = QStringLiteral("7314_A_EN-US_1_80.bin.qbm");
    const QString newer = QStringLiteral("7314_A_EN-US_1_90.bin.qbm");
    image("data", "7314_A_EN-US_1_80.bin.qbm");
    image("data", "7314_A_FR-FR_1_20.bin.qbm"); // another locale, never touched
    image("server", "7314_A_EN-US_1_90.bin.qbm", 20000);
    const QStringList before = filesIn(path("data"));

    // Two ways the newer image fails to arrive: the body breaks off, or the server's file is
    // overwritten with 20000 '<' bytes.
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "download breaks off" : "the server sends a page, not an image");
        updatesim::Config config;
        config.cutHalfway = cut;
        if (!cut) {
            QFile page(path("server") + QStringLiteral("/7314_A_EN-US_1_90.bin.qbm"));
            ASSERT_TRUE(page.open(QIODevice::WriteOnly));
            page.write(QByteArray(20000, '<'));
        }
        startServer(config);
        check();
        // The check deletes nothing, though the list offers the newer 1.90 from the server.
        EXPECT_EQ(filesIn(path("data")), before);
        EXPECT_EQ(available("1.45", "EN-US"), newer + QStringLiteral(" server"));
        EXPECT_EQ(manager->downloadFirmwareFile(newer), ErrorCouldNotConnectToUpdateServer);
        // After the failed download the older 1.80 and the FR-FR image are both still there.
        EXPECT_EQ(filesIn(path("data")), before);
        manager.reset();
        sim.reset();
    }

    // A process started afterwards, with the server out of reach, still offers the older image.
    const ReservedPort closed;
    // A manager whose server refuses connections finds only the local images, so 1.80 is offered.
    makeManager(QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()));
    check();
    EXPECT_EQ(available("1.45", "EN-US"), older + QStringLiteral(" local"));
    manager.reset();

    // Restores the real image, which the second round overwrote.
    image("server", "7314_A_EN-US_1_90.bin.qbm", 20000);
    startServer();
    check();
    ASSERT_EQ(manager->downloadFirmwareFile(newer), UpdateDownloadComplete);
    // Once 1.90 is on disk, 1.80 is removed and the FR-FR image stays; 1.90 is then offered as
    // local.
    EXPECT_EQ(filesIn(path("data")), (QStringList{QStringLiteral("7314_A_EN-US_1_90.bin.qbm"),
                                                  QStringLiteral("7314_A_FR-FR_1_20.bin.qbm")}));
    EXPECT_EQ(available("1.45", "EN-US"), newer + QStringLiteral(" local"));
}

// A server that sends more than it lists, or without a listed size more than any image may have:
// the download stops at that size, and nothing of it is left.
TEST_F(UpdateManagerTest, OversizedDownloadStopsAtTheLimit)
{
    // 32 << 20 is 33554432 extra bytes and 64 << 10 a cap of 65536. With sizes listed, the
    // 10000-byte image plus overrun must stop by 10000; without sizes, by the 65536 cap; 10000
    // bytes under that cap succeed; a listed 10000 above a 5000 cap is refused with no progress at
    // all.
    const struct
    {
        const char* what;
        bool listSizes;
        qint64 cap;
        long long overrun;
        bool ok;
        qint64 limit;
    } cases[] = {
        {"more than listed", true, 0, 32 << 20, false, 10000},
        {"no size listed, beyond the cap", false, 64 << 10, 32 << 20, false, 64 << 10},
        {"no size listed, within the cap", false, 64 << 10, 0, true, 10000},
        {"listed size beyond the cap", true, 5000, 0, false, 0},
    };
    image("server", "7314_A_EN-US_1_60.bin.qbm", 10000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        updatesim::Config config;
        config.omitSizes = !c.listSizes;
        config.overrunBytes = c.overrun;
        // Set before startServer, which builds the manager and reads maxImageBytes; 0 keeps the
        // manager's own limit.
        maxImageBytes = c.cap;
        startServer(config);
        check();
        qint64 most = 0;
        QObject::connect(manager.get(), &TUpdateManager::downloadProgress, manager.get(),
                         [&](qint64 received) { most = std::max(most, received); });
        EXPECT_EQ(manager->downloadFirmwareFile(QStringLiteral("7314_A_EN-US_1_60.bin.qbm")),
                  c.ok ? UpdateDownloadComplete : ErrorCouldNotConnectToUpdateServer);
        // No progress report may exceed the case's limit.
        EXPECT_LE(most, c.limit);
        EXPECT_EQ(filesIn(path("data")),
                  c.ok ? QStringList{QStringLiteral("7314_A_EN-US_1_60.bin.qbm")} : QStringList());
        if (c.overrun > 0) {
            // One hang-up means the client dropped the connection rather than reading the whole
            // overrun.
            EXPECT_TRUE(waitUntil([&] { return sim->hangUps() == 1; })) << "the body was read to its end";
        }
        // "data" is emptied before the next case.
        for (const QString& f : filesIn(path("data")))
            QFile::remove(path("data") + QLatin1Char('/') + f);
        manager.reset();
        sim.reset();
    }
}

// A name that carries a line end (or any other character outside letters, digits, ".", "_" and
// "-") is no firmware name: it is not listed, offered or fetched.
TEST_F(UpdateManagerTest, ListedNamesWithControlCharactersAreRefused)
{
    updatesim::Config config;
    // Four names carry a carriage return, a line feed, a tab or a space; the fifth is a plain name
    // the server lists without having the file.
    config.extraNames = {"7314_A_EN-US_9_99.bin.qbm\rfactoryreset", "7314_A_EN-US_9_98.bin.qbm\nfactoryreset",
                         "7314_A_EN-US_9_97\t.bin.qbm", "7314_A_EN-US_9_96.bin.qbm factoryreset",
                         "7314_A_EN-US_1_60.bin.qbm"};
    startServer(config);
    check();
    // Only the plain name is listed and offered.
    EXPECT_EQ(names(manager->updateList()), QStringList{QStringLiteral("7314_A_EN-US_1_60.bin.qbm")});
    EXPECT_EQ(available("1.45", "EN-US"), QStringLiteral("7314_A_EN-US_1_60.bin.qbm server"));
    EXPECT_EQ(manager->downloadFirmwareFile(QStringLiteral("7314_A_EN-US_9_99.bin.qbm\rfactoryreset")),
              ErrorCouldNotConnectToUpdateServer);
    // The download was refused without a request of its own: only the list was fetched, and
    // nothing was written to "data".
    EXPECT_EQ(sim->targets(), std::vector<std::string>{"/updates/firmware/lst"});
    EXPECT_EQ(filesIn(path("data")), QStringList());
}

} // namespace
