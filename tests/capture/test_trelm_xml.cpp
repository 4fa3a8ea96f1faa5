// How the readers of the recording module's answers treat documents nested deeper than any answer,
// and the input level of a recording capture.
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

// The module adds the input's loudness to a recording capture once it has a reading; older
// modules never send it. Absent or unreadable means unknown, which must not read as silence.
TEST(TrelmXml, InputLevelOfACapture)
{
    struct Case
    {
        const char* children;
        std::optional<int> level;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"<inputLevel>-23</inputLevel>", -23},
        {"<inputLevel> -60 </inputLevel>", -60},
        {"<inputLevel>0</inputLevel>", 0},
        {"<inputLevel>-120</inputLevel>", -120},
        {"<inputLevel>-400</inputLevel>", -120},
        {"<inputLevel>3</inputLevel>", 0},
        {"<inputLevel></inputLevel>", std::nullopt},
        {"<inputLevel>-12.5</inputLevel>", std::nullopt},
        {"<inputLevel>loud</inputLevel>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        const QByteArray xml =
            QByteArray("<response><result><code>OK</code></result><captures><capture>"
                       "<id>c1</id><state>Recording</state><captureSeconds>7</captureSeconds>") +
            c.children + "</capture></captures></response>";
        const TTrelmCapturesAnswer a = readCaptures(xml);
        ASSERT_EQ(a.answer.error, Result_OK);
        ASSERT_EQ(a.captures->size(), 1u);
        EXPECT_EQ(a.captures->front().inputLevelDb, c.level);
        EXPECT_EQ(a.captures->front().capturedSeconds, 7u); // the other children read as before
    }
}

TEST(TrelmXml, MergingTakesTheInputLevelAndItsDisappearance)
{
    TTrelmTaskCollection tasks;
    TTrelmCaptureRecord c;
    c.id = QStringLiteral("c1");
    c.inputLevelDb = -30;
    EXPECT_TRUE(mergeCaptures(tasks, {c}));
    EXPECT_EQ(tasks.at(c.id).inputLevelDb, -30);
    EXPECT_FALSE(mergeCaptures(tasks, {c}));
    c.inputLevelDb.reset(); // paused: no reading
    EXPECT_TRUE(mergeCaptures(tasks, {c}));
    EXPECT_FALSE(tasks.at(c.id).inputLevelDb.has_value());
}

} // namespace
