// The update history file, and the line an update session adds to it when it ends.
#include "FirmwareUpdateSession.h"
#include "TestUtils.h"
#include "UpdateHistory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder; path() is the history file in it, named
// TUpdateHistory::FileName.
class UpdateHistoryTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(TUpdateHistory::FileName); }

    void writeFile(const QByteArray& bytes)
    {
        QFile file(path());
        // ASSERT_TRUE in a void helper returns from the helper only; the test goes on, marked
        // failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArrayList fileLines()
    {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // A file ending in a line end splits into one empty element past the last line; takeLast
        // checks it and drops it, so an empty file gives an empty list.
        QByteArrayList lines = file.readAll().split('\n');
        EXPECT_EQ(lines.takeLast(), QByteArray()); // ends with a line end
        return lines;
    }

    // A fixed entry: a UTC time to the whole second, tower serial, version 1.45 and 83240 ms;
    // callers change only image, result and what they set afterwards.
    static TUpdateHistoryEntry entry(const QString& image, bool succeeded = true)
    {
        TUpdateHistoryEntry e;
        e.time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
        e.towerSerial = QStringLiteral("TV7314-00042");
        e.versionBefore = QStringLiteral("1.45");
        e.image = image;
        e.succeeded = succeeded;
        e.durationMs = 83240;
        return e;
    }

    QTemporaryDir m_dir;
};

// Each entry becomes one tab-separated line: time in ISO form with Z, serial, version, image,
// "succeeded" or "failed: " plus the reason, and the duration in seconds with one decimal. In
// fields, each run of tabs, line ends and other control characters, with spaces next to it,
// becomes one space, as the second expected line shows.
TEST_F(UpdateHistoryTest, LinesAreAppendedOldestFirstWithTabsAndLineEndsInFieldsMadeBlank)
{
    const TUpdateHistory history(path());
    ASSERT_TRUE(history.append(entry(QStringLiteral("7314_A_en-US_1_60.bin.qbm"))));
    TUpdateHistoryEntry failed = entry(QStringLiteral("odd\tname\r\n.qbm"), false);
    failed.towerSerial = QStringLiteral("TV\x01 7");
    failed.reason = QStringLiteral("An error occurred. \rClose this message,\r\n\tthen try again.");
    // 49 ms is written as "0.0".
    failed.durationMs = 49;
    ASSERT_TRUE(history.append(failed));

    const QByteArrayList lines = fileLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0],
              "2026-03-04T05:06:07Z\tTV7314-00042\t1.45\t7314_A_en-US_1_60.bin.qbm\tsucceeded\t83.2");
    EXPECT_EQ(lines[1],
              "2026-03-04T05:06:07Z\tTV 7\t1.45\todd name .qbm\tfailed: An error occurred. Close this "
              "message, then try again.\t0.0");

    const std::vector<TUpdateHistoryEntry> read = history.entries();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read[0].succeeded);
    EXPECT_EQ(read[0].time, entry(QString()).time);
    // Reading back gives 83200: the file keeps tenths of a second, so 83240 ms written as 83.2
    // loses its last 40 ms.
    EXPECT_EQ(read[0].durationMs, 83200);
    EXPECT_FALSE(read[1].succeeded);
    EXPECT_EQ(read[1].image, QStringLiteral("odd name .qbm"));
    EXPECT_EQ(read[1].reason, QStringLiteral("An error occurred. Close this message, then try again."));
}

// A line is read only with six tab-separated fields, a readable time, a result of "succeeded" or
// "failed" (with an optional reason) and a non-negative number of seconds; a CRLF end, a last line
// without line end and empty middle fields are accepted. Here S1, S8 and S9 pass; the blank line
// and S2 to S7 are skipped.
TEST_F(UpdateHistoryTest, MalformedLinesAreSkippedOnReadingAndKeptOnAppending)
{
    writeFile("2026-01-02T03:04:05Z\tS1\t1.45\ta.qbm\tsucceeded\t10.5\r\n"
              "\n"
              "2026-01-02T03:04:05Z\tS2\t1.45\ta.qbm\tsucceeded\n"               // five fields
              "2026-01-02T03:04:05Z\tS3\t1.45\ta.qbm\tsucceeded\t1\textra\n"     // seven
              "yesterday\tS4\t1.45\ta.qbm\tsucceeded\t1\n"                       // time
              "2026-01-02T03:04:05Z\tS5\t1.45\ta.qbm\tmaybe\t1\n"                // result
              "2026-01-02T03:04:05Z\tS6\t1.45\ta.qbm\tfailed\t-1\n"              // negative
              "2026-01-02T03:04:05Z\tS7\t1.45\ta.qbm\tfailed\tnan\n"             // not a number
              "2026-01-02T03:04:05Z\tS8\t\t\tfailed\t0\n"                        // empty fields are fine
              "2026-01-02T03:04:05Z\tS9\t1.45\ta.qbm\tfailed: port gone\t2.25"); // no line end
    const TUpdateHistory history(path());
    std::vector<TUpdateHistoryEntry> read = history.entries();
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].towerSerial, QStringLiteral("S1"));
    // 10.5 seconds reads as 10500 ms, and 2.25 as 2250 below.
    EXPECT_EQ(read[0].durationMs, 10500);
    EXPECT_EQ(read[1].towerSerial, QStringLiteral("S8"));
    EXPECT_TRUE(read[1].image.isEmpty());
    EXPECT_EQ(read[2].reason, QStringLiteral("port gone"));
    EXPECT_EQ(read[2].durationMs, 2250);

    ASSERT_TRUE(history.append(entry(QStringLiteral("b.qbm"))));
    const QByteArrayList lines = fileLines();
    // Ten lines were written, one of them blank: the nine others plus the new one make ten, with
    // S3 still at index 2 and S9, which had no line end, at index 8.
    ASSERT_EQ(lines.size(), 10); // the empty line is gone, the rest stays as it was
    EXPECT_TRUE(lines[2].contains("\tS3\t"));
    EXPECT_TRUE(lines[8].endsWith("port gone\t2.25"));
    // Only the well-formed lines are read back: S1, S8, S9 and the new one.
    EXPECT_EQ(history.entries().size(), 4u);
}

// From a full file of MaxLines lines, two appends push out the two oldest, S0 and S1, so S2 comes
// first and the new entries are last.
TEST_F(UpdateHistoryTest, KeepsTheNewestThousandLines)
{
    QByteArray bytes;
    for (int i = 0; i < TUpdateHistory::MaxLines; ++i)
        bytes += "2026-01-02T03:04:05Z\tS" + QByteArray::number(i) + "\t1.45\ta.qbm\tsucceeded\t1\n";
    writeFile(bytes);
    const TUpdateHistory history(path());
    ASSERT_TRUE(history.append(entry(QStringLiteral("newest.qbm"))));
    ASSERT_TRUE(history.append(entry(QStringLiteral("newer still.qbm"))));

    const std::vector<TUpdateHistoryEntry> read = history.entries();
    ASSERT_EQ(read.size(), std::size_t(TUpdateHistory::MaxLines));
    EXPECT_EQ(read.front().towerSerial, QStringLiteral("S2"));
    EXPECT_EQ(read[read.size() - 2].image, QStringLiteral("newest.qbm"));
    EXPECT_EQ(read.back().image, QStringLiteral("newer still.qbm"));
}

// No file yet reads as no entries. A plain file at path() makes path()/history.txt impossible to
// create, so append returns false and fills the error text.
TEST_F(UpdateHistoryTest, MissingFileReadsEmptyAndAnUnwritablePlaceFailsWithAReason)
{
    EXPECT_TRUE(TUpdateHistory(path()).entries().empty());
    writeFile("not a folder");
    QString error;
    EXPECT_FALSE(
        TUpdateHistory(path() + QStringLiteral("/history.txt")).append(entry(QStringLiteral("a")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// The history names towers and images: only the owner may read it, whatever the umask, and an
// older file that others could read is replaced by one they cannot.
TEST_F(UpdateHistoryTest, OnlyTheOwnerCanReadTheFile)
{
    // With umask 0 nothing narrows the mode the file is created with, so 0600 must come from the
    // history code itself.
    const ScopedUmask open(0);
    ASSERT_TRUE(TUpdateHistory(path()).append(entry(QStringLiteral("a.qbm"))));
    EXPECT_EQ(filePermissions(path()), 0600);
    // The file is widened to be readable by others; the next append must set 0600 again without
    // losing the first line.
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    ASSERT_TRUE(TUpdateHistory(path()).append(entry(QStringLiteral("b.qbm"))));
    EXPECT_EQ(filePermissions(path()), 0600);
    EXPECT_EQ(fileLines().size(), 2);
}

// A session that ends at once (no key file to copy) still leaves its line.
class NoHost : public IFirmwareUpdateSessionHost
{
public:
    void askCyclePower() override {}
    void updateFinished(EFirmwareUpdateResult, const QString&) override { ++finished; }
    int finished = 0;
};

// The program folder does not exist, so start ends before returning and calls updateFinished, as
// the count checked right after shows.
TEST_F(UpdateHistoryTest, SessionAddsALineWhenItEndsOnlyWhenAHistoryFileIsSet)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("app"));
    TFirmwareUpdateSessionSettings settings;
    settings.appDataFolder = m_dir.filePath(QStringLiteral("app/"));
    settings.programFolder = m_dir.filePath(QStringLiteral("nowhere"));
    settings.supportPage = QStringLiteral("support.example");
    settings.towerSerial = QStringLiteral("TV7314-7");
    settings.versionBefore = QStringLiteral("1.45");

    NoHost host;
    TFirmwareUpdateSession(&host, nullptr, nullptr, settings).start(1, QStringLiteral("fw.qbm"));
    ASSERT_EQ(host.finished, 1);
    // Without historyFile set, no history file is created.
    EXPECT_FALSE(QFile::exists(path()));

    settings.historyFile = path();
    // One second back, since the history keeps whole seconds and the written time may fall in the
    // second before this one.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    TFirmwareUpdateSession(&host, nullptr, nullptr, settings).start(1, QStringLiteral("fw.qbm"));
    ASSERT_EQ(host.finished, 2);
    const std::vector<TUpdateHistoryEntry> read = TUpdateHistory(path()).entries();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_GE(read[0].time, before);
    EXPECT_EQ(read[0].towerSerial, QStringLiteral("TV7314-7"));
    EXPECT_EQ(read[0].versionBefore, QStringLiteral("1.45"));
    EXPECT_EQ(read[0].image, QStringLiteral("fw.qbm"));
    EXPECT_FALSE(read[0].succeeded);
    // The failure reason names the support page from the settings.
    EXPECT_EQ(read[0].reason,
              QStringLiteral("The update could not be completed. Please visit support.example for support."));
}

} // namespace
