#include "Logger.h"
#include "TestUtils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Logger, NewFileGetsBomAndCrLfLines)
{
    QTemporaryDir dir;
    TLogger::info(QStringLiteral("before open"));
    TLogger::openInFolder(dir.path());
    TLogger::info(QStringLiteral("hello"));
    const QString path = TLogger::logFilePath();
    ASSERT_TRUE(waitUntil([&] { return readAll(path).contains("hello"); }));
    TLogger::close();
    const QByteArray content = readAll(path);
    EXPECT_TRUE(content.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(content.endsWith(" I hello\r\n"));
    EXPECT_FALSE(content.contains("before open"));
}

TEST(Logger, EscapesControlCharacters)
{
    EXPECT_EQ(TLogger::escapeControlChars(QStringLiteral("summary\r")), QStringLiteral("summary<0x0D>"));
    EXPECT_EQ(TLogger::escapeControlChars(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
