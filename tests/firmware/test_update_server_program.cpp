/*
 * Starts the update server program as a child process on a temporary folder holding two firmware
 * images, then reads the URL it prints. A TUpdateManager is pointed at that URL to check the
 * update list, the reported size and a download. Afterwards the server is terminated and must exit
 * with 0, having logged the download request. A second run with a bad option must print usage and
 * exit with 1.
 */
#include "TestUtils.h"
#include "UpdateManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The update server program with its options, checked through the update manager.
TEST(UpdateServerProgramTest, ServesTheFolderWithItsOptions)
{
    QTemporaryDir root;
    QDir(root.path()).mkdir(QStringLiteral("data"));
    QDir(root.path()).mkdir(QStringLiteral("server"));
    for (const char* name : {"7314_A_EN-US_1_60.bin.qbm", "7314_A_EN-US_1_70.bin.qbm"}) {
        QFile image(root.filePath(QStringLiteral("server/") + QLatin1String(name)));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        // Each image is 100 bytes: four marker bytes plus 96 'q' bytes.
        image.write(QByteArray("oxem") + QByteArray(96, 'q'));
    }
    QProcess server;
    // As the expectations below show, --reverse makes 1.70 come first, and --size-skew 3
    // advertises each file 3 bytes larger than it is (100 + 3 = 103).
    server.start(QStringLiteral(UPDATESIM_PROGRAM),
                 {QStringLiteral("--folder"), root.filePath(QStringLiteral("server")),
                  QStringLiteral("--reverse"), QStringLiteral("--size-skew"), QStringLiteral("3")});
    QString url;
    // The server prints its URL followed by a newline on stdout; output can arrive in pieces, so
    // it is accumulated until the line is complete.
    ASSERT_TRUE(waitUntil([&] {
        url += QString::fromUtf8(server.readAllStandardOutput());
        return url.endsWith(QLatin1Char('\n'));
    })) << server.readAllStandardError().toStdString();
    url = url.trimmed();
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://127.0.0.1:"))) << url.toStdString();

    TUpdateManagerSettings settings;
    settings.dataFolder = root.filePath(QStringLiteral("data"));
    settings.serverUrl = url;
    settings.towerRules = [] { return TFirmwareFileRules(QStringLiteral("1.45"), false); };
    TUpdateManager manager(settings);
    // Counts only CheckComplete events but returns true for every event, so the receiver accepts
    // everything sent to it.
    struct TReceiver : QObject
    {
        int completes = 0;
        bool event(QEvent* e) override
        {
            completes += e->type() == TUpdateCheckEvent::CheckComplete;
            return true;
        }
    } receiver;
    manager.checkForUpdate(&receiver);
    ASSERT_TRUE(waitUntil([&] { return receiver.completes == 1; }));
    const std::vector<TFirmwareUpdateFileDetails> list = manager.updateList();
    ASSERT_EQ(list.size(), 1u); // 1.70 came first, so 1.60 was not taken
    EXPECT_EQ(list[0].filename, QStringLiteral("7314_A_EN-US_1_70.bin.qbm"));
    EXPECT_EQ(list[0].filesize, 103);
    // The advertised 103 bytes do not match the 100 bytes served, and the manager reports this as
    // ErrorCouldNotConnectToUpdateServer.
    EXPECT_EQ(manager.downloadFirmwareFile(list[0].filename),
              ErrorCouldNotConnectToUpdateServer); // wrong size

    server.terminate();
    // After termination the program must exit with 0, and its stdout must still hold the request
    // log line for the attempted download.
    EXPECT_TRUE(server.waitForFinished(5000));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_TRUE(
        server.readAllStandardOutput().contains("GET /updates/firmware/get/7314_A_EN-US_1_70.bin.qbm"));

    QProcess wrong;
    // "x" is given as the value of --slow; the program must reject the arguments before serving
    // anything.
    wrong.start(QStringLiteral(UPDATESIM_PROGRAM), {QStringLiteral("--slow"), QStringLiteral("x")});
    ASSERT_TRUE(wrong.waitForFinished(5000));
    EXPECT_EQ(wrong.exitCode(), 1);
    EXPECT_TRUE(wrong.readAllStandardError().contains("usage:"));
}

} // namespace
