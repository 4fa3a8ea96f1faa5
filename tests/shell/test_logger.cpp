#include "Logger.h"
#include "TestUtils.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the log in a private folder, runs `body`, waits for `marker` to reach the file, closes.
QByteArray logAround(const QString& folder, const std::function<void()>& body, const char* marker)
{
    TLogger::openInFolder(folder);
    body();
    TLogger::info(QString::fromLatin1(marker));
    const QString path = TLogger::logFilePath();
    EXPECT_TRUE(waitUntil([&] { return readAll(path).contains(marker); }));
    TLogger::close();
    return readAll(path);
}

const QByteArray kBom("\xEF\xBB\xBF");

TEST(Logger, NewFileStartsWithBomAndLinesHaveTheDatedFormat)
{
    QTemporaryDir dir;
    TLogger::info(QStringLiteral("before open"));
    const QByteArray content = logAround(
        dir.path(), [] { TLogger::error(QStringLiteral("E line")); }, "--last line--");
    ASSERT_TRUE(content.startsWith(kBom));
    EXPECT_FALSE(content.contains("before open"));
    EXPECT_EQ(content.count(kBom), 1);

    const QString text = QString::fromUtf8(content.mid(3));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QDate today = QDate::currentDate();
    const QString datePart = QString::number(today.day()).rightJustified(2, QLatin1Char('0')) +
                             QLocale::system().monthName(today.month(), QLocale::ShortFormat) +
                             QString::number(today.year());
    const QRegularExpression shape(QStringLiteral("^(\\S+) \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ([DIE]) (.*)$"));
    const auto m = shape.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(1), datePart);
    EXPECT_EQ(m.captured(2), QStringLiteral("E"));
    EXPECT_EQ(m.captured(3), QStringLiteral("E line"));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" I --last line--\r\n")));
}

TEST(Logger, ExistingFileIsAppendedBelowTheLimitAndRestartedAtIt)
{
    struct Case
    {
        qint64 size;
        bool restarted;
    };
    const Case cases[] = {{0, true}, {3, false}, {10'239'999, false}, {10'240'000, true}, {10'240'001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnostic.log"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QByteArray old = c.size >= 3 ? kBom : QByteArray();
            old.append(QByteArray(c.size - old.size(), 'x'));
            f.write(old);
        }
        const QByteArray content = logAround(
            dir.path(), [] {}, "appended");
        EXPECT_EQ(content.count(kBom), 1);
        if (c.restarted) {
            EXPECT_TRUE(content.startsWith(kBom));
            EXPECT_LT(content.size(), 100);
        } else {
            EXPECT_GT(content.size(), c.size);
            EXPECT_EQ(content.left(c.size).count('x'), c.size - 3);
        }
    }
}

TEST(Logger, LogTypeEnabledBeforeRegistrationKeepsItsState)
{
    QTemporaryDir dir;
    const QString type = QStringLiteral("LogTypeLaterRegistered");
    const QByteArray content = logAround(
        dir.path(),
        [&] {
            TLogger::debug(type, QStringLiteral("unknown type"));
            TLogger::enable(type, true);
            TLogger::debug(type, QStringLiteral("enabled by name"));
            TLogger::registerLogType(type, QStringLiteral("Later"), false);
            TLogger::debug(type, QStringLiteral("after register"));
            TLogger::debug(QStringLiteral("GeneralLogging"), QStringLiteral("general is off by default"));
        },
        "--last line--");
    EXPECT_FALSE(content.contains("unknown type"));
    EXPECT_TRUE(content.contains(" D enabled by name\r\n"));
    EXPECT_TRUE(content.contains(" D after register\r\n"));
    EXPECT_FALSE(content.contains("general is off"));
    const auto types = TLogger::registeredLogTypes();
    ASSERT_EQ(types.count(type), 1u);
    EXPECT_TRUE(types.at(type).enabled);
    EXPECT_EQ(types.at(type).description, QStringLiteral("Later"));
    EXPECT_EQ(types.at(QStringLiteral("GeneralLogging")).description, QStringLiteral("General"));
    EXPECT_FALSE(TLogger::isEnabled(QStringLiteral("loglaterregistered")));
}

TEST(Logger, ExceptionTextAndControlCharactersAndLinesAfterClose)
{
    QTemporaryDir dir;
    const QString type = QStringLiteral("LogTypeRawSerial");
    TLogger::registerLogType(type, QStringLiteral("Raw"), true);
    const QByteArray content = logAround(
        dir.path(),
        [&] {
            TLogger::error(QStringLiteral("Could not start capturing: "), std::runtime_error("port busy"));
            TLogger::debugWithControlChars(type, QStringLiteral("summary\r"));
            TLogger::debugWithControlChars(type, QStringLiteral("a\x01\x7f\tb"));
            TLogger::debugWithControlChars(type, QStringLiteral("plain text"));
            TLogger::info(QStringLiteral("multi\nline"));
        },
        "--last line--");
    EXPECT_TRUE(content.contains(" E Could not start capturing: port busy\r\n"));
    EXPECT_TRUE(content.contains(" D summary<0x0D>\r\n"));
    EXPECT_TRUE(content.contains(" D a<0x01><0x7F><0x09>b\r\n"));
    EXPECT_TRUE(content.contains(" D plain text\r\n"));
    EXPECT_TRUE(content.contains(" I multi\nline\r\n"));

    TLogger::info(QStringLiteral("after close"));
    spinEvents(150);
    EXPECT_FALSE(readAll(dir.filePath(QStringLiteral("diagnostic.log"))).contains("after close"));
    EXPECT_TRUE(TLogger::logFilePath().isEmpty());
}

TEST(Logger, UnopenableFileLeavesTheProgramRunningWithoutALog)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TLogger::openInFolder(dir.filePath(QStringLiteral("file/sub")));
    for (int i = 0; i < 1000; ++i)
        TLogger::info(QStringLiteral("nowhere to go"));
    spinEvents(150);
    TLogger::close();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("file/sub/diagnostic.log"))));
    // A second open after close works again.
    const QByteArray content = logAround(
        dir.path(), [] {}, "reopened");
    EXPECT_TRUE(content.startsWith(kBom));
}

} // namespace
