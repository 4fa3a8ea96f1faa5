/*
 * Drives a simulated tower through the fixture's `line` and checks two things: the exact text it
 * sends back, and the state it keeps afterwards, read directly through `flag` and `item`. Most
 * tests write with `send` or `ask` and collect bytes with `readUntil` and a stop predicate.
 * Several tests change how the tower emits bytes (chunking, delays, byte rate, silence,
 * interjected lines) and time what the reader sees. Some checks rely on commands being handled in
 * order, so that whatever arrives before one command's answer belongs to the command before it.
 */
#include "SimFixture.h"
#include "TestUtils.h"

#include <QRegularExpression>
#include <chrono>
#include <cstring>
#include <map>

using namespace towersim;

namespace {

// One table row: the text sent, the answer `ask` must return, and optionally a state name with its
// expected text.
struct CommandCase
{
    const char* command;
    const char* answer;
    // A null property skips the state check, so only the answer is compared.
    const char* property; // summary item or flag the command changes
    // Held as text because `stateValue` turns flags into text; for example, flag Mute 1 compares
    // as "1".
    const char* value;
};

// What the tower answers to each command and what it remembers.
const CommandCase commandCases[] = {
    {"MUTE 1", "1", "Mute", "1"},
    {"LOCK 1", "1", "Locked", "1"},
    {"?MVOL=25", "25", "MVOL", "25"},
    {"?WCVOL=7", "7", "WCVOL", "7"},
    {"?ABVOL=12", "12", "ABVOL", "12"},
    {"?EXVOL=30", "30", "EXVOL", "30"},
    {"?EQLVOL=-7", "-7", "EQLVOL", "-7"},
    {"?CLAR=3", "3", "CLAR", "3"},
    {"?SETKNOB=1", "1", "KNOB", "1"},
    {"?SQDTHRESH=9", "9", "SQDTHRESH", "9"},
    {"?AAATack=4", "4", "AAATACK", "4"},
    {"?AAARelease=6", "6", "AAARELEASE", "6"},
    {"?AAAMount=21", "21", "AAAMOUNT", "21"},
    {"RENAME MVOL Room 12 B", "MVolume = Room 12 B", "NAME", "Room 12 B"},
    {"rename abvol DVD Player", "ABVOL = DVD Player", "AUX2NAME", "DVD Player"},
    {"icon advol TV", "ICON = TV", "AUX4ICON", "TV"},
    {"COMCH 1", "1", "CommandChannel", "1"},
    {"BVX 1", "1", "Bivox", "1"},
    {"AAA 0", "0", "TeacherVoicePriOn", "0"},
    {"SetFBE 1", "1", "propChEFeedbackControl", "1"},
    {"ENABLETRIG 1", "1", "TriggerMode", "1"},
    {"ENABLETRIG", "1", nullptr, nullptr}, // reads back the mode just set
    {"SENSORYINIT", "0, Sensory", nullptr, nullptr},
    {"sleep", "OK", nullptr, nullptr},
    {"RECORD", "OK", nullptr, nullptr},
    {"PAUSE", "OK", nullptr, nullptr},
    {"STOP", "OK", nullptr, nullptr},
};

// Tries the name as a flag first and falls back to the summary item, so a name that exists as both
// is read as the flag.
std::string stateValue(const TowerSimulator& t, const std::string& name)
{
    if (auto f = t.flag(name))
        return std::to_string(*f);
    return t.item(name);
}

} // namespace

class TowerSimProtocol : public SimFixture
{
};

TEST_F(TowerSimProtocol, AnswersEveryCommandAndKeepsItsEffect)
{
    // All rows share one tower in order, so the bare "ENABLETRIG" row expects "1" because the row
    // before it set the mode to 1.
    for (const CommandCase& c : commandCases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(line->ask(c.command), c.answer);
        if (c.property) {
            EXPECT_EQ(stateValue(*tower, c.property), c.value);
        }
    }
    // Each of the 27 rows must leave exactly one entry in the tower's received-command list, so no
    // row may be split or merged.
    EXPECT_EQ(tower->receivedCommands().size(), std::size(commandCases));
}

TEST_F(TowerSimProtocol, MasterVolumeUnmutesAndSensoryStallIsSpelledOut)
{
    line->ask("MUTE 1");
    EXPECT_EQ(line->ask("?MVOL=11"), "11");
    // Setting the master volume while muted is expected to clear Mute.
    EXPECT_EQ(tower->flag("Mute"), 0);

    // With init flags 8 or 9 the answer gains " stalled", whereas the table row expects the plain
    // "0, …" form.
    for (int flags : {8, 9}) {
        tower->setSensoryInitFlags(flags);
        EXPECT_EQ(line->ask("SENSORYINIT"), std::to_string(flags) + ", Sensory stalled");
    }
}

TEST_F(TowerSimProtocol, SilentCommandsAndUnknownTextGetNoAnswer)
{
    // None of these three gets an answer; the rename sent after each one gives a known answer that
    // marks where this command's output ends.
    for (const char* command : {"HALTSYSTEM_NOT", "frobnicate", "SetDefaults"}) {
        line->send(command);
        // Commands are handled in order: what arrives before the next one's answer is this one's.
        line->send("RENAME MVOL next");
        const std::string got =
            line->readUntil([](const std::string& s) { return contains(s, "MVolume = next"); });
        ASSERT_TRUE(contains(got, "MVolume = next")) << command;
        // Anything the first command answered must come before the marker. The "$SETDEFAULTS$"
        // announcement is allowed, because only "OK" and numeric lines are ruled out.
        const std::string before = got.substr(0, got.find("MVolume = next"));
        EXPECT_FALSE(contains(before, "OK")) << command;
        // Without the multiline option, `^` anchors only at the start of `before`, so this looks
        // for a numeric answer line at its start.
        EXPECT_FALSE(QRegularExpression("^[0-9]+\r\n").match(QString::fromStdString(before)).hasMatch())
            << command;
    }
}

TEST_F(TowerSimProtocol, SummaryIsOneItemPerLineWithFlagWordsAndEndMarker)
{
    line->ask("MUTE 1");
    line->ask("LOCK 1");
    line->ask("RENAME MVOL Lab");
    // These flags are set directly on the simulator, with no command, to check how the summary
    // packs them.
    tower->setFlag("ChannelBBattery", 7);
    tower->setFlag("TorvikBoxPresent", 1);

    line->send("summary");
    const std::string text =
        line->readUntil([](const std::string& s) { return contains(s, "#SUMMARYEOT#\r\n"); });
    ASSERT_TRUE(contains(text, "#SUMMARYEOT#\r\n"));
    // An item line is "#NAME=value#", where the name is letters or digits and the value is at
    // least one character.
    const QRegularExpression item("^#([A-Za-z0-9]+)=(.+)#$");
    std::map<std::string, std::string> items;
    std::size_t pos = 0;
    std::string last;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        // Every line, the last included, must end in CRLF, so a dangling fragment fails here.
        ASSERT_NE(end, std::string::npos);
        last = text.substr(pos, end - pos);
        const QRegularExpressionMatch m = item.match(QString::fromStdString(last));
        if (m.hasMatch())
            items[m.captured(1).toStdString()] = m.captured(2).toStdString();
        else
            EXPECT_EQ(last, "#SUMMARYEOT#");
        pos = end + 2;
    }
    // The end marker must be the final line; no item may follow it.
    EXPECT_EQ(last, "#SUMMARYEOT#");
    EXPECT_EQ(items["NAME"], "Lab");
    EXPECT_EQ(items["LOCALE"], "en-US");
    EXPECT_FALSE(items["FWVERSION"].empty());
    EXPECT_EQ(items.count("CHCSERIAL"), 0u) << "empty items are left out";
    const unsigned long sys = std::stoul(items["sysflags"]);
    // The mask 0b110 (6) selects bits 1 and 2, so both must be set after "LOCK 1" and "MUTE 1".
    EXPECT_EQ(sys & 0b110, 0b110u) << "Locked is bit 1, Mute bit 2";
    // Bits 5 to 7 of batflags must carry the 7 given to ChannelBBattery.
    EXPECT_EQ((std::stoul(items["batflags"]) >> 5) & 7, 7u);
    // Bit 9 of statflags must reflect the second flag, which was set to 1.
    EXPECT_EQ((std::stoul(items["statflags"]) >> 9) & 1, 1u);
}

TEST_F(TowerSimProtocol, SetDefaultsRestoresFactorySettingsAndAnnouncesIt)
{
    line->ask("?MVOL=3");
    line->ask("RENAME MVOL Lab");
    line->send("SetDefaults");
    // The first line after the command must be the announcement itself, with no "OK" or other
    // answer ahead of it.
    EXPECT_EQ(line->readUntil([](const std::string& s) { return contains(s, "\n"); }), "$SETDEFAULTS$\r\n");
    // 20 is the factory master volume, replacing the 3 set above.
    EXPECT_EQ(tower->item("MVOL"), "20");
    EXPECT_EQ(tower->item("NAME"), "Torvik");
}

TEST_F(TowerSimProtocol, NotificationsAreLinesAndMoveTheTowerState)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> value;
        const char* line;
    };
    // A valued notification is framed as "$name=value$"; without a value it is "$name$". Each line
    // ends in CRLF.
    const Case cases[] = {
        {"REQRECORD", std::nullopt, "$REQRECORD$\r\n"},
        {"MVOL", "14", "$MVOL=14$\r\n"},
        {"L_C_D", std::nullopt, "$L_C_D$\r\n"},
        {"batstat", "224", "$batstat=224$\r\n"},
        {"DSPUPDATE", "Block->12/340", "$DSPUPDATE=Block->12/340$\r\n"},
    };
    for (const Case& c : cases) {
        tower->sendNotification(c.name, c.value);
        // The read stops once the expected length has arrived, so the equality also rules out
        // extra bytes.
        EXPECT_EQ(line->readUntil([&](const std::string& s) { return s.size() >= strlen(c.line); }), c.line);
    }
    EXPECT_EQ(tower->item("MVOL"), "14");
    EXPECT_EQ(tower->flag("Locked"), 1);
    // "batstat" 224 is 0b11100000, and 224 >> 5 is 7, the same bit layout the summary test checks
    // for batflags.
    EXPECT_EQ(tower->flag("ChannelBBattery"), 7);
}

TEST_F(TowerSimProtocol, ChunkedAnswerArrivesInPiecesWithGaps)
{
    tower->setChunking(4, 40);
    // Pieces of 4 bytes split the 19 bytes as 4+4+4+4+3, with 40 ms gaps between them.
    line->send("RENAME MVOL Room 12"); // "MVolume = Room 12\r\n": 19 bytes, five pieces
    const auto start = std::chrono::steady_clock::now();
    const std::string got = line->readUntil([](const std::string& s) { return contains(s, "\n"); });
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(got, "MVolume = Room 12\r\n");
    // At least 3 reads, not 5, because the reader may collect several pieces in one read.
    EXPECT_GE(line->reads(), 3);
    // Four gaps of 40 ms make 160 ms; 20 ms is allowed for timer slack.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4 * 40 - 20));
}

TEST_F(TowerSimProtocol, InterjectedNotificationLandsBetweenSummaryLines)
{
    tower->setChunking(50, 30);
    line->send("summary");
    const std::string head = line->readUntil([](const std::string& s) { return !s.empty(); });
    ASSERT_FALSE(head.empty());
    // Sent after the first piece has arrived, so the notification is injected while the summary is
    // still being sent.
    tower->interject("$REQRECORD$\r\n");
    const std::string text =
        head + line->readUntil([](const std::string& s) { return contains(s, "#SUMMARYEOT#\r\n"); });
    const std::size_t at = text.find("$REQRECORD$\r\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, text.find("#SUMMARYEOT#"));
    // Position `at` is at least `head.size()`, which is 1 or more, so `at - 1` is in range.
    EXPECT_EQ(text[at - 1], '\n') << "the notification starts a line of its own";
}

TEST_F(TowerSimProtocol, SilenceWithholdsAnswersButTheCommandStillActs)
{
    // Commands are handled in order: the first line after a withheld answer is the next command's.
    tower->silenceNext(1);
    // silenceNext(1) withholds only this answer. The volume still changes, and the next `ask` gets
    // its own answer.
    line->send("?MVOL=9");
    EXPECT_EQ(line->ask("MUTE 0"), "0");
    EXPECT_EQ(tower->item("MVOL"), "9");

    tower->setSilent(true);
    line->send("LOCK 1");
    // No answer is coming while silent, so the test polls the state instead of reading.
    ASSERT_TRUE(waitUntil([&] { return tower->flag("Locked") == 1; })); // handled while silent
    tower->setSilent(false);
    EXPECT_EQ(line->ask("LOCK 0"), "0");
}

TEST_F(TowerSimProtocol, AnswerDelayAndThrottleHoldBytesBack)
{
    tower->setAnswerDelay(150);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(line->ask("MUTE 1"), "1");
    // 10 ms below the 150 ms delay, for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));

    tower->setAnswerDelay(0);
    tower->setByteRate(2000);
    const std::string blob(600, 'x');
    start = std::chrono::steady_clock::now();
    tower->sendRaw(blob);
    EXPECT_EQ(line->readUntil([&](const std::string& s) { return s.size() >= blob.size(); }), blob);
    // 600 bytes at 2000 bytes/s cannot arrive in much less than 0.3 s.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}
