// How the readers of the recording module's answers treat documents nested deeper than any answer.
#include "TrelmXml.h"

#include <gtest/gtest.h>

namespace {

// A start answer whose elements reach `depth` levels, the capture id at the bottom.
QByteArray startAnswerOfDepth(int depth)
{
    const int inner = depth - 2; // below <response><captureId>
    return "<response><result><code>OK</code></result><captureId>" + QByteArray("<a>").repeated(inner) +
           "c1" + QByteArray("</a>").repeated(inner) + "</captureId></response>";
}

TEST(TrelmXml, AnswersNestedDeeperThan64LevelsAreUnreadable)
{
    const TTrelmStartAnswer within = readStartAnswer(startAnswerOfDepth(64));
    EXPECT_TRUE(within.answer.parsed);
    EXPECT_EQ(within.answer.error, Result_OK);
    EXPECT_EQ(within.captureId, QStringLiteral("c1"));

    // 100 000 levels (700 KB) kept Qt's DOM builder busy for minutes.
    for (const int depth : {65, 100000}) {
        SCOPED_TRACE(depth);
        const TTrelmStartAnswer a = readStartAnswer(startAnswerOfDepth(depth));
        EXPECT_FALSE(a.answer.parsed);
        EXPECT_TRUE(a.answer.parseError.contains(QLatin1String("nested deeper than 64")))
            << a.answer.parseError.toStdString();
        EXPECT_EQ(a.answer.error, Result_INVALID_RESPONSE);
        EXPECT_TRUE(a.captureId.isEmpty());
    }
}

} // namespace
