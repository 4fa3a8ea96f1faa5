// The serial console keeps a bounded amount of text however long the tower talks.
#include "SerialDebugFrm.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

QString numberedLines(int from, int to)
{
    QString text;
    for (int i = from; i < to; ++i)
        text += QStringLiteral("line %1\r").arg(i);
    return text;
}

TEST(SerialConsoleLimits, KeepsTheNewestLines)
{
    constexpr int limit = TSerialDebugForm::kMaxConsoleLines;
    TSerialDebugForm form(nullptr);
    // One piece with many lines, then single lines: both count against the limit.
    form.AddLine(numberedLines(0, limit));
    for (int i = limit; i < limit + 25; ++i)
        form.AddLine(numberedLines(i, i + 1));
    const QTextDocument* document = form.ConsoleWindow->document();
    EXPECT_EQ(document->blockCount(), limit);
    EXPECT_EQ(document->firstBlock().text(), QStringLiteral("line 25"));
    EXPECT_EQ(document->lastBlock().text(), QStringLiteral("line %1").arg(limit + 24));
}

TEST(SerialConsoleLimits, ALineThatNeverEndsKeepsOnlyItsNewestCharacters)
{
    constexpr int limit = TSerialDebugForm::kMaxHeldLineChars;
    TSerialDebugForm form(nullptr);
    const QString piece(1000, QLatin1Char('x'));
    for (int i = 0; i < 2 * limit / 1000; ++i)
        form.AddLine(piece);
    form.AddLine(QStringLiteral("end\r"));
    EXPECT_EQ(form.ConsoleWindow->toPlainText(), QString(limit, QLatin1Char('x')) + QStringLiteral("end"));
}

} // namespace
