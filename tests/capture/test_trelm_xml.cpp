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

// Text that XML cannot carry comes escaped, and marked so; unmarked text is taken as it is, even
// when it looks like an escape.
TEST(TrelmXml, EscapedTextReadsBackToTheOriginal)
{
    struct Case
    {
        const char* element;
        QString text;
    };
    const Case cases[] = {
        {R"(<outputPath escaped="#text">/r/a\u0001b\u001B.m4a</outputPath>)",
         QStringLiteral("/r/a") + QChar(1) + QStringLiteral("b") + QChar(0x1b) + QStringLiteral(".m4a")},
        {R"(<outputPath escaped="#text">/r/\\u0041\\\\x\uD800.mp4</outputPath>)",
         QStringLiteral("/r/\\u0041\\\\x") + QChar(0xd800) + QStringLiteral(".mp4")},
        {R"(<outputPath escaped="other #text">a\u00e9\u12</outputPath>)", QStringLiteral("a\u00e9\\u12")},
        {R"(<outputPath escaped="#text">\uZZZZ\</outputPath>)", QStringLiteral("\\uZZZZ\\")},
        {R"(<outputPath>/r/a\u0001\\b.m4a</outputPath>)", QStringLiteral("/r/a\\u0001\\\\b.m4a")},
        {R"(<outputPath escaped="outputPath">/r/a\u0001.m4a</outputPath>)",
         QStringLiteral("/r/a\\u0001.m4a")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const QByteArray xml = QByteArray("<response><result><code>OK</code></result><captures><capture>"
                                          "<id>c1</id>") +
                               c.element + "</capture></captures></response>";
        const TTrelmCapturesAnswer a = readCaptures(xml);
        ASSERT_EQ(a.answer.error, Result_OK);
        ASSERT_EQ(a.captures->size(), 1u);
        EXPECT_EQ(a.captures->front().outputPath, c.text);
    }
    const TTrelmDevicesAnswer devices = readAudioDevices(
        R"(<response><result><code>OK</code></result><audio-devices><audio-device><id>7</id>)"
        R"(<name escaped="#text">Mic\u0007 1</name></audio-device></audio-devices></response>)");
    ASSERT_EQ(devices.devices.count(7), 1u);
    EXPECT_EQ(devices.devices.at(7).name, QStringLiteral("Mic") + QChar(7) + QStringLiteral(" 1"));
}

} // namespace
