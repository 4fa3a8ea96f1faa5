// The tower manager's command protocol, summary and notifications, played by hand over a real
// pseudo-terminal: what the manager writes is read on the master side; answers are handed to the
// receive path chunk by chunk with the comms module's current tag, as the serial poll does.
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Summary answer that connectTower feeds by default. The tests below rely on its values: Locked
// and Mute decode to 1 from sysflags 6, MVOL is 15 and LOCALE is de-DE. The batflags value 225 is
// expected back under the name batstat. The closing SUMMARYEOT line is what lets the manager treat
// the summary as complete.
const QByteArray FirstSummary = "#NAME=Room 12#\r\n#MVOL=15#\r\n#LOCALE=de-DE#\r\n#CHANAME=007#\r\n"
                                "#sysflags=6#\r\n#statflags=0#\r\n#batflags=225#\r\n#SUMMARYEOT#\r\n";

// Each test gets its own pseudo-terminal line under a scoped device root, a log folder and a
// freshly built manager. The recording listener is registered in all four listener roles, so every
// kind of announcement lands in listener.events.
class TowerProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The logger is opened before the manager exists, so ListenerOrdersAndExceptions can find
        // the manager's exception lines in this folder's log file.
        TLogger::openInFolder(logDir.path());
        // Without an open master side, readSent has nothing to read, and every later expectation
        // on written text would be meaningless.
        ASSERT_TRUE(line.isOpen());
        // 15 s keeps the response timeout from firing during ordinary tests. The no-answer test
        // builds its own manager with 150 ms instead.
        settings.responseTimeoutMs = 15000;
        // The monitor is handed over by pointer. It is declared before the manager, so it is
        // destroyed after it.
        manager = std::make_unique<TTowerManagerCore>(settings, &monitor);
        manager->addListener(&listener);
        manager->addRecordingListener(&listener);
        manager->addBrickedTowerListener(&listener);
        manager->addTowerDSPUpdateListener(&listener);
    }

    void TearDown() override
    {
        // The manager is destroyed explicitly here. That way it is gone before the logger closes,
        // and before the listener member, which is declared after it and so destroyed first, goes
        // away.
        manager.reset();
        TLogger::close();
    }

    // Plugs the hand-played tower in as COM1 and answers its first summary.
    void connectTower(const QByteArray& summary = FirstSummary)
    {
        // Port number 1 is what devicePort reports afterwards. Adding the device makes the manager
        // write its first summary request on the line.
        manager->deviceAdded(TUSBSerialDeviceInfo(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                                  QStringLiteral("Torvik (ttyACM0)"), 1));
        // The summary request must be the very first thing written. Anything else would mean the
        // connection sequence changed.
        ASSERT_EQ(line.readSent(), QByteArray("summary\r"));
        // Passing an empty summary leaves the first summary unanswered, so a test can feed its own
        // chunks and watch what they announce.
        if (!summary.isEmpty())
            feed(summary);
        // Connection and details events from the setup are dropped, so each test's expectations
        // start from an empty list.
        listener.events.clear();
    }

    void feed(const QByteArray& chunk)
    {
        // The tag is read from the comms module at the moment of feeding, as the serial poll does.
        // The answer is therefore matched against whichever command the module last sent.
        manager->handleResponse(chunk.constData(), int(chunk.size()), manager->commsModule()->tag());
    }

    // Declared before line, because members are built in declaration order and line needs
    // root.path().
    TScopedDeviceRoot root;
    TPtyTowerLine line{root.path(), 0};
    QTemporaryDir logDir;
    TUSBSerialDeviceMonitor monitor;
    TTowerManagerSettings settings;
    std::unique_ptr<TTowerManagerCore> manager;
    TRecordingListener listener;
};

using Callback = TTowerAsyncOperationCallback;

// One row of the command table: the call that sends the command, the exact bytes expected on the
// wire, and the comms tag while it is outstanding. It also holds the answer bytes fed back and the
// property and value the answer should leave behind.
struct CommandCase
{
    const char* name;
    // Returns whether the manager accepted the command. Record, pause and stop ignore the callback
    // because they take none.
    std::function<bool(TTowerManagerCore&, const Callback&)> send;
    QByteArray text;
    int tag;
    QByteArray answer;
    QString property; // empty: the answer changes nothing
    QString value;
};

// Every row of the command table that is answered: the text sent, the tag, and what the answer
// stores. Each command is completed before the next one is sent.
TEST_F(TowerProtocolTest, EveryAnsweredCommandSendsItsTextAndStoresItsAnswer)
{
    using M = TTowerManagerCore;
    // Some rows share a tag: both devvol rows use 7, both eq rows 9 and both feedback rows 23.
    // Answers end in CR, LF or CR LF. The sleep answer "zz" and the recording answers "x" have no
    // line end at all, yet still complete their command. The name answer "MVolume = Room 7b"
    // stores only the text after the equals sign.
    const QList<CommandCase> cases = {
        {"name", [](M& m, const Callback& c) { return m.setTowerName(QStringLiteral("Room 7b"), c); },
         "RENAME MVOL Room 7b\r", 1, "MVolume = Room 7b\r\n", "NAME", "Room 7b"},
        {"mute", [](M& m, const Callback& c) { return m.setMute(true, c); }, "MUTE 1\r", 2, "1\r\n", "Mute",
         "1"},
        {"lock", [](M& m, const Callback& c) { return m.setLocked(false, c); }, "LOCK 0\r", 3, "0\r\n",
         "Locked", "0"},
        {"sleep", [](M& m, const Callback& c) { return m.setSleep(c); }, "sleep\r", 4, "zz", "", ""},
        {"mvol", [](M& m, const Callback& c) { return m.setMasterVolume(20, c); }, "?MVOL=20\r", 5, "20\r\n",
         "MVOL", "20"},
        {"chvol", [](M& m, const Callback& c) { return m.setChannelVolume(QStringLiteral("B"), 7, c); },
         "?WBVOL=7\r", 6, "7\r", "WBVOL", "7"},
        {"devvol E", [](M& m, const Callback& c) { return m.setDeviceVolume(QStringLiteral("E"), 9, c); },
         "?EXVOL=9\r", 7, "9\r", "EXVOL", "9"},
        {"devvol B", [](M& m, const Callback& c) { return m.setDeviceVolume(QStringLiteral("B"), 3, c); },
         "?ABVOL=3\r", 7, "3\r", "ABVOL", "3"},
        {"exvol", [](M& m, const Callback& c) { return m.setEXVolume(4, c); }, "?EXVOL=4\r", 8, "4\r",
         "EXVOL", "4"},
        {"eq 11 -3", [](M& m, const Callback& c) { return m.setEQBand(11, -3, c); }, "?EQLVOL=-3\r", 9,
         "-3\r\n", "EQLVOL", "-3"},
        {"eq 0", [](M& m, const Callback& c) { return m.setEQBand(0, 5, c); }, "?EQAVOL=5\r", 9, "5\n",
         "EQAVOL", "5"},
        {"clar", [](M& m, const Callback& c) { return m.setClarivoLevel(2, c); }, "?CLAR=2\r", 10, "2\r",
         "CLAR", "2"},
        {"auxname",
         [](M& m, const Callback& c) { return m.setAuxDeviceName(2, QStringLiteral("DVD player"), c); },
         "rename aBvol DVD player\r", 12, "ABVOL = DVD player\r\n", "AUX2NAME", "DVD player"},
        {"auxicon", [](M& m, const Callback& c) { return m.setAuxDeviceIcon(4, QStringLiteral("tv"), c); },
         "icon aDvol tv\r", 13, "ICON = tv\r", "AUX4ICON", "tv"},
        {"comch", [](M& m, const Callback& c) { return m.setVoiceCommandChannel(3, c); }, "COMCH 3\r", 14,
         "3\r", "CommandChannel", "3"},
        {"knob", [](M& m, const Callback& c) { return m.setVoiceCommandTolerance(5, c); }, "?SETKNOB=5\r", 15,
         "5\r", "KNOB", "5"},
        {"range", [](M& m, const Callback& c) { return m.setRangeExtenderValue(QStringLiteral("C"), 12, c); },
         "?SQCTHRESH=12\r", 16, "12\r", "SQCTHRESH", "12"},
        {"bivox", [](M& m, const Callback& c) { return m.setBivox(true, c); }, "BVX 1\r", 17, "1\r", "Bivox",
         "1"},
        {"voxlead", [](M& m, const Callback& c) { return m.setVoxleadEnabled(true, c); }, "AAA 1\r", 19,
         "1\r", "TeacherVoicePriOn", "1"},
        {"fadedown", [](M& m, const Callback& c) { return m.setVoxleadFadeDown(10, c); }, "?AAATack=10\r", 20,
         "10\r", "AAATACK", "10"},
        {"fadeup", [](M& m, const Callback& c) { return m.setVoxleadFadeUp(11, c); }, "?AAARelease=11\r", 21,
         "11\r", "AAARELEASE", "11"},
        {"dropdown", [](M& m, const Callback& c) { return m.setVoxleadDropDownLevel(6, c); }, "?AAAMount=6\r",
         22, "6\r", "AAAMOUNT", "6"},
        {"feedback 2", [](M& m, const Callback& c) { return m.setFeedbackControl(2, true, c); }, "SetFBB 1\r",
         23, "1\r", "propChBFeedbackControl", "1"},
        {"feedback 7", [](M& m, const Callback& c) { return m.setFeedbackControl(7, false, c); },
         "SetFBE 0\r", 23, "0\r", "propChEFeedbackControl", "0"},
        {"record", [](M& m, const Callback&) { return m.sendRecordCommand(); }, "RECORD\r", 29, "x", "", ""},
        {"pause", [](M& m, const Callback&) { return m.sendPauseRecordCommand(); }, "PAUSE\r", 30, "x", "",
         ""},
        {"stop", [](M& m, const Callback&) { return m.sendStopRecordCommand(); }, "STOP\r", 31, "x", "", ""},
    };
    // Connecting first fills the property map from the summary, so Mute starts at 1 before the
    // mvol row changes it.
    connectTower();
    // Rows run strictly one after another. An outstanding command with a callback refuses any
    // other, so each row must be answered before the next is sent.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        bool result = false;
        // ASSERT rather than EXPECT: a refused command would leave the wrong text on the line for
        // every later row.
        ASSERT_TRUE(c.send(*manager, [&](bool ok) {
            ++calls;
            result = ok;
        }));
        EXPECT_EQ(line.readSent(), c.text);
        EXPECT_EQ(manager->commsModule()->tag(), c.tag);
        // While a command is outstanding, the response timer runs and the periodic summary timer
        // is stopped.
        EXPECT_TRUE(manager->isResponseTimerActive());
        EXPECT_FALSE(manager->isSummaryTimerActive());
        feed(c.answer);
        if (!c.property.isEmpty()) {
            EXPECT_EQ(manager->strValue(c.property), c.value);
        }
        // Tags 29 to 31 are record, pause and stop, which are sent without a callback. For them
        // calls stays 0 and result keeps its initial false, so both expectations follow from one
        // flag.
        const bool withCallback = c.tag < 29;
        EXPECT_EQ(calls, withCallback ? 1 : 0);
        EXPECT_EQ(result, withCallback);
        // After any answer, even "zz" or "x" without a line end, the manager is back at rest. No
        // callback waits, the summary timer runs again, the tag is reset to -1 and nothing is left
        // in the receive buffer.
        EXPECT_FALSE(manager->isCallbackPending());
        EXPECT_FALSE(manager->isResponseTimerActive());
        EXPECT_TRUE(manager->isSummaryTimerActive());
        EXPECT_EQ(manager->commsModule()->tag(), -1);
        EXPECT_TRUE(manager->receiveBuffer().isEmpty());
    }
    // Only the name answer is announced; the others reach the caller through its callback.
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("details:NAME")});
    // The master volume answer also unmuted the tower.
    EXPECT_EQ(manager->strValue(QStringLiteral("Mute")), QStringLiteral("0"));
}

// A command sent without a callback or response timer: only its text and the tag it leaves on the
// comms module are checked.
struct DirectCase
{
    const char* name;
    std::function<void(TTowerManagerCore&)> send;
    QByteArray text;
    int tag;
};

TEST_F(TowerProtocolTest, DirectSendsWriteTheirTextWithoutTimerOrCallback)
{
    using M = TTowerManagerCore;
    // The summary uses tag 0 and the defaults reset leaves the tag at -1. The others use 24 to 28,
    // the range between the callback commands and recording's 29.
    const QList<DirectCase> cases = {
        {"summary", [](M& m) { m.getDeviceSummary(); }, "summary\r", 0},
        {"sensory", [](M& m) { m.getSensoryInitFlags(); }, "SENSORYINIT\r", 24},
        {"halt", [](M& m) { m.HaltSystem(); }, "HALTSYSTEM\r", 25},
        {"reboot", [](M& m) { m.RebootSystem(); }, "REBOOTSYSTEM\r", 26},
        {"get trigger", [](M& m) { m.GetTriggerMode(); }, "ENABLETRIG\r", 27},
        {"set trigger", [](M& m) { EXPECT_TRUE(m.SetTriggerMode(true)); }, "ENABLETRIG 1\r", 28},
        {"defaults", [](M& m) { EXPECT_TRUE(m.resetToDefaults()); }, "SetDefaults\r", -1},
    };
    connectTower();
    for (const DirectCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(*manager);
        EXPECT_EQ(line.readSent(), c.text);
        EXPECT_EQ(manager->commsModule()->tag(), c.tag);
        // None of these start the response timer, so an unanswered direct send never produces a
        // timeout error.
        EXPECT_FALSE(manager->isResponseTimerActive());
        EXPECT_FALSE(manager->isCallbackPending());
    }
}

// Trigger mode answers are stored as TriggerMode and announced through details. This differs from
// the callback commands, whose answers reach only the caller.
TEST_F(TowerProtocolTest, TriggerModeAnswersAreAnnounced)
{
    connectTower();
    manager->GetTriggerMode();
    // The sent text is discarded so the next readSent sees only the following command.
    line.readSent();
    feed("1\r\n");
    EXPECT_EQ(manager->intValue(QStringLiteral("TriggerMode")), 1);
    manager->SetTriggerMode(false);
    line.readSent();
    feed("0\r\n");
    EXPECT_EQ(manager->intValue(QStringLiteral("TriggerMode")), 0);
    // One details call per answer, each naming only TriggerMode.
    EXPECT_EQ(listener.detailsCalls(),
              (QStringList{QStringLiteral("TriggerMode"), QStringLiteral("TriggerMode")}));
}

// Line ends of every kind end an answer; digits without a line end are not an answer yet.
TEST_F(TowerProtocolTest, AnswerLinesEndAtCrLfOrCrLfAndNotBefore)
{
    // Rows cover a single chunk with each line end, the digits split across chunks, CR and LF in
    // separate chunks, a line end before the digits, and a junk line before the answer. In every
    // row the manager is expected to end with exactly one completion carrying 15.
    const QList<QList<QByteArray>> cases = {
        {"15\r"},           {"15\n"},         {"15\r\n"},         {"1", "5", "\r\n"},
        {"1", "5\r", "\n"}, {"\r\n15", "\r"}, {"junk\r\n15\r\n"},
    };
    connectTower();
    for (const QList<QByteArray>& chunks : cases) {
        SCOPED_TRACE(chunks.join('|').toStdString());
        int calls = 0;
        // A new command per row: the previous row's answer completed its command, so this one is
        // accepted.
        ASSERT_TRUE(manager->setMasterVolume(15, [&](bool) { ++calls; }));
        line.readSent();
        // MVOL is reset to "0" so that a value stored from the first digit alone would show up as
        // "1".
        manager->setStrValue(QStringLiteral("MVOL"), QStringLiteral("0"));
        for (int i = 0; i < chunks.size(); ++i) {
            feed(chunks[i]);
            const bool last = i == chunks.size() - 1;
            // The check runs on every chunk before the last, and on the last only if the callback
            // has not fired. A stored "1" at any of these points would mean a partial line was
            // taken as the answer.
            if (!last || calls == 0) {
                // The end of "15" may still be on the way; nothing partial is taken.
                EXPECT_NE(manager->strValue(QStringLiteral("MVOL")), QStringLiteral("1"));
            }
        }
        // Exactly one callback per row. The leading line end and the junk line are expected
        // neither to complete the command early nor to complete it twice.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 15);
        // A line feed left over from a CR LF split is dropped as data without a command.
        feed("\n");
    }
}

// SENSORYINIT answers of the form "number, text" are stored as SensoryInitFlags and announced when
// recognised. An unrecognised answer is kept whole in the receive buffer.
TEST_F(TowerProtocolTest, SensoryFlagsAnswers)
{
    struct Case
    {
        QByteArray answer;
        bool recognised;
        int value;
    };
    const QList<Case> cases = {
        {"8, Sensory stalled\r\n", true, 8},
        {"9, Sensory stalled\r\n", true, 9},
        {"3, Sensory\r\n", true, 3},
        {"0, sensory ok\r\n", true, 0},
        {"12, Sensory\r\n", true, 12},
        // Digits 7 to 9 are outside the stored pattern's bracket: not recognised.
        {"17, Sensory\r\n", false, 0},
        {"8, Sensory\r\n", false, 0},
    };
    connectTower();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // The sentinel "none" makes a skipped store visible, since every recognised value is a
        // number.
        manager->setStrValue(QStringLiteral("SensoryInitFlags"), QStringLiteral("none"));
        listener.events.clear();
        manager->getSensoryInitFlags();
        EXPECT_EQ(line.readSent(), QByteArray("SENSORYINIT\r"));
        feed(c.answer);
        if (c.recognised) {
            EXPECT_EQ(manager->strValue(QStringLiteral("SensoryInitFlags")), QString::number(c.value));
            EXPECT_EQ(listener.detailsCalls(), QStringList{QStringLiteral("SensoryInitFlags")});
            EXPECT_TRUE(manager->receiveBuffer().isEmpty());
        } else {
            EXPECT_EQ(manager->strValue(QStringLiteral("SensoryInitFlags")), QStringLiteral("none"));
            // The whole answer, line end included, is what stays buffered.
            EXPECT_EQ(manager->receiveBuffer(), QString::fromLatin1(c.answer));
            // Data that arrives with no answer rule clears the leftovers.
            manager->HaltSystem();
            // The halt text is discarded so the next row's readSent starts with SENSORYINIT.
            line.readSent();
            feed("x");
        }
    }
}

TEST_F(TowerProtocolTest, FirstSummaryReportsEveryPropertySortedOnceAndRepeatReportsNothing)
{
    // The first summary is left unanswered here, so its announcements are captured rather than
    // cleared by connectTower.
    connectTower(QByteArray());
    feed(FirstSummary);
    // The trigger mode is announced on its own as soon as it is decoded, then everything at once.
    const QStringList calls = listener.detailsCalls();
    // Exactly two details calls: TriggerMode alone, then one call listing every property.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls.first(), QStringLiteral("TriggerMode"));
    QStringList expected;
    // The expected list is built from the manager's own property map, minus the raw flag words
    // sysflags, statflags and batstat, which are not announced.
    for (const auto& [name, property] : manager->properties()) {
        if (name != QLatin1String("sysflags") && name != QLatin1String("statflags") &&
            name != QLatin1String("batstat"))
            expected.append(name);
    }
    // Case-insensitive order, so "CHANAME" comes before "ChannelABattery": after "chan", "a" sorts
    // before "n".
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The second call carries all names in one comma-joined string.
    EXPECT_EQ(calls.last().split(QLatin1Char(',')), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("NAME")));
    EXPECT_TRUE(expected.contains(QStringLiteral("ChannelEBattery")));
    EXPECT_TRUE(expected.contains(QStringLiteral("TriggerMode")));

    listener.events.clear();
    // The same summary again changes no value, so nothing at all is announced, not even an empty
    // details call.
    manager->getDeviceSummary();
    line.readSent();
    feed(FirstSummary);
    EXPECT_TRUE(listener.events.isEmpty());
}

TEST_F(TowerProtocolTest, FlagWordsDecodeIntoTheirProperties)
{
    // The default summary sets sysflags 6 and batflags 225, which the checks below decode.
    connectTower();
    // System word 6: bits 1 and 2.
    EXPECT_EQ(manager->strValue(QStringLiteral("Locked")), QStringLiteral("1"));
    EXPECT_EQ(manager->strValue(QStringLiteral("Mute")), QStringLiteral("1"));
    // Every other system flag from the table must stay "0", since bit 1 and bit 2 are the only
    // ones set in 6.
    for (const TTowerFlagEntry& e : towerFlagTable(ETowerFlagWord::System)) {
        if (e.property != QLatin1String("Locked") && e.property != QLatin1String("Mute")) {
            EXPECT_EQ(manager->strValue(e.property), QStringLiteral("0")) << e.property.toStdString();
        }
    }
    // Battery word 1 + 7 x 32.
    const QList<std::pair<const char*, int>> batteries = {{"ChannelABattery", 1},
                                                          {"ChannelBBattery", 7},
                                                          {"ChannelCBattery", 0},
                                                          {"ChannelDBattery", 0},
                                                          {"ChannelEBattery", 0}};
    // Channels C to E read 0 because 225 sets no higher bits than those of A and B.
    for (const auto& [name, level] : batteries)
        EXPECT_EQ(manager->intValue(QLatin1String(name)), level) << name;
    // The raw words are kept as well: sysflags as given, and batflags under the name batstat.
    EXPECT_EQ(manager->strValue(QStringLiteral("sysflags")), QStringLiteral("6"));
    EXPECT_EQ(manager->strValue(QStringLiteral("batstat")), QStringLiteral("225"));

    // A notification whose flag word is not a number sets everything.
    feed("$batstat=none$\r\n$SYSFLAGS=x$\r\n");
    // 7 is the level every battery property takes from a non-numeric word.
    for (const TTowerFlagEntry& e : towerFlagTable(ETowerFlagWord::Battery))
        EXPECT_EQ(manager->intValue(e.property), 7);
    for (const TTowerFlagEntry& e : towerFlagTable(ETowerFlagWord::System))
        EXPECT_TRUE(manager->boolValue(e.property));
    // The raw word itself reads back as -1.
    EXPECT_EQ(manager->intValue(QStringLiteral("sysflags")), -1);
}

// Notifications of the form $NAME=value$ or $NAME$ set a property and announce it. The recording
// and DSP words instead reach their own listeners.
TEST_F(TowerProtocolTest, NotificationsAndTheirActions)
{
    struct Case
    {
        const char* name;
        QByteArray chunk;
        QStringList events;
        QString property;
        QString value;
    };
    // Rows run in order and depend on each other. "same value again" follows the row that stored
    // 20, so it announces nothing. Numbers lose leading zeros, 007 becoming 7, while CHBNAME keeps
    // 0042. A bare name is stored as an empty value. Two notifications in one chunk produce a
    // single details call naming both.
    const QList<Case> cases = {
        {"lower-case mvol", "$mvol=20$\r\n", {"details:MVOL"}, "MVOL", "20"},
        {"same value again", "$MVOL=20$\r\n", {}, "MVOL", "20"},
        {"leading zeros of a number", "$MVOL=007$\r\n", {"details:MVOL"}, "MVOL", "7"},
        {"channel name digits", "$CHBNAME=0042$\r\n", {"details:CHBNAME"}, "CHBNAME", "0042"},
        {"name only", "$NEWTHING$\n", {"details:NEWTHING"}, "NEWTHING", ""},
        {"text value", "$FWVERSION=2.1.0$\r", {"details:FWVERSION"}, "FWVERSION", "2.1.0"},
        {"record", "$REQRECORD$\r\n", {"begin"}, "", ""},
        {"pause and stop in one chunk", "$REQPAUSE$\r\n$reqstop$\r\n", {"pause", "end"}, "", ""},
        {"dsp update", "$DSPUPDATE=Block->3/9$\r\n", {"dsp"}, "", ""},
        {"two properties", "$WAVOL=3$\r\n$WBVOL=4$\r\n", {"details:WAVOL,WBVOL"}, "WBVOL", "4"},
    };
    connectTower();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listener.events.clear();
        feed(c.chunk);
        EXPECT_EQ(listener.events, c.events);
        if (!c.property.isEmpty()) {
            EXPECT_EQ(manager->strValue(c.property), c.value);
        }
    }
    // Only the text after the equals sign is kept as the last DSP message.
    EXPECT_EQ(manager->lastDSPUpdateMessage(), QStringLiteral("Block->3/9"));
}

TEST_F(TowerProtocolTest, LockToggleNeedsALockedValueFromASummary)
{
    // No summary has been answered, so Locked does not exist yet.
    connectTower(QByteArray());
    // Without a Locked value, the toggle neither announces anything nor creates the property.
    feed("$L_C_D$\r\n");
    EXPECT_TRUE(listener.events.isEmpty());
    EXPECT_EQ(manager->properties().count(QStringLiteral("Locked")), 0u);

    feed(FirstSummary); // Locked = 1
    listener.events.clear();
    // After the summary, Locked is 1, and each toggle flips it. The lower-case form is accepted
    // too, and each flip is announced on its own.
    feed("$L_C_D$\r\n");
    EXPECT_EQ(manager->strValue(QStringLiteral("Locked")), QStringLiteral("0"));
    feed("$l_c_d$\r\n");
    EXPECT_EQ(manager->strValue(QStringLiteral("Locked")), QStringLiteral("1"));
    EXPECT_EQ(listener.detailsCalls(), (QStringList{QStringLiteral("Locked"), QStringLiteral("Locked")}));
}

// A summary split over four chunks, with a recording request cut in the middle of its name.
TEST_F(TowerProtocolTest, VoiceCommandInsideAChunkedSummaryIsHeardOnce)
{
    connectTower(QByteArray());
    feed("#NAME=Room 12#\r\n#MV");
    feed("OL=15#\r\n$REQREC");
    feed("ORD$\r\n#sysflags=");
    feed("6#\r\n");
    // The voice command is acted on as soon as its line is complete, before the summary ends. The
    // summary's own values are not announced yet.
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("begin")});
    feed("#SUMMARYEOT#\r\n");
    EXPECT_EQ(listener.count(QStringLiteral("begin")), 1);
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 15);
    // The whole summary is announced in one details call once SUMMARYEOT arrives, and the
    // recording request is not repeated.
    EXPECT_EQ(listener.detailsCalls().size(), 1);
}

TEST_F(TowerProtocolTest, SetDefaultsBurstRequestsOneSummary)
{
    connectTower();
    // Three defaults notifications 200 ms apart, with the event loop run between them so any
    // timers can fire.
    for (int i = 0; i < 3; ++i) {
        feed("$SETDEFAULTS$\r\n");
        spinEvents(200);
    }
    // The whole burst yields a single summary request on the line.
    EXPECT_EQ(line.readSent(300), QByteArray("summary\r"));
}

TEST_F(TowerProtocolTest, OutstandingCallbackBlocksOtherCommands)
{
    connectTower();
    int muteCalls = 0;
    ASSERT_TRUE(manager->setMute(true, [&](bool) { ++muteCalls; }));
    EXPECT_EQ(line.readSent(), QByteArray("MUTE 1\r"));
    // While the mute callback waits, another callback command is refused. So is record, which
    // takes no callback, and so is a channel volume sent with the default callback argument.
    EXPECT_FALSE(manager->setLocked(true, [](bool) {}));
    EXPECT_FALSE(manager->sendRecordCommand());
    EXPECT_FALSE(manager->setChannelVolume(QStringLiteral("A"), 3));
    // Waiting 200 ms shows that none of the refused commands reached the line.
    EXPECT_EQ(line.readSent(200), QByteArray());
    feed("1\r\n");
    EXPECT_EQ(muteCalls, 1);
    EXPECT_EQ(manager->strValue(QStringLiteral("Mute")), QStringLiteral("1"));

    // A command without a callback blocks nothing.
    ASSERT_TRUE(manager->sendRecordCommand());
    ASSERT_TRUE(manager->setMute(false, [&](bool) { ++muteCalls; }));
    EXPECT_EQ(line.readSent(), QByteArray("RECORD\rMUTE 0\r"));
    // The answer goes to mute, whose tag is the current one after it was sent last.
    feed("0\r\n");
    EXPECT_EQ(muteCalls, 2);

    // Inside its own callback the command is still outstanding.
    bool nested = true;
    // The nested setMute runs inside the lock callback, while the lock command still counts as
    // outstanding, and so it is refused. Once the callback returns, nothing waits.
    ASSERT_TRUE(manager->setLocked(true, [&](bool) { nested = manager->setMute(true, [](bool) {}); }));
    line.readSent();
    feed("1\r");
    EXPECT_FALSE(nested);
    EXPECT_FALSE(manager->isCallbackPending());
}

TEST_F(TowerProtocolTest, RefusedCommandDoesNotRedirectTheOutstandingAnswer)
{
    connectTower();
    ASSERT_TRUE(manager->setChannelVolume(QStringLiteral("A"), 5, [](bool) {}));
    line.readSent();
    // The refused second command does not change the tag, so the answer "5" is stored for channel
    // A and WBVOL stays empty.
    EXPECT_FALSE(manager->setChannelVolume(QStringLiteral("B"), 9, [](bool) {}));
    feed("5\r\n");
    EXPECT_EQ(manager->strValue(QStringLiteral("WAVOL")), QStringLiteral("5"));
    EXPECT_EQ(manager->strValue(QStringLiteral("WBVOL")), QString());
}

TEST_F(TowerProtocolTest, DataWithoutACommandIsDroppedAndStopsThePoll)
{
    connectTower();
    EXPECT_TRUE(manager->isSummaryTimerActive());
    // The halt leaves tag 25 and no callback, so the next data has no answer rule.
    manager->HaltSystem();
    line.readSent();
    feed("whatever\r\n");
    EXPECT_TRUE(manager->receiveBuffer().isEmpty());
    // Data without a command empties the buffer and also stops the periodic summary timer.
    EXPECT_FALSE(manager->isSummaryTimerActive());

    // A console line sent with the summary's tag waits for a summary end that never comes.
    manager->commsModule()->sendString(QStringLiteral("help\r"), 0);
    line.readSent();
    feed("commands: ...\r\n");
    EXPECT_EQ(manager->receiveBuffer(), QStringLiteral("commands: ...\r\n"));
}

TEST_F(TowerProtocolTest, NoAnswerGivesOneErrorAndBlocksUntilALateAnswer)
{
    // A 150 ms timeout with a rebuilt manager. Only the general listener is registered on it.
    settings.responseTimeoutMs = 150;
    manager = std::make_unique<TTowerManagerCore>(settings, &monitor);
    manager->addListener(&listener);
    connectTower();
    int calls = 0;
    // A successful callback adds 1 and a failed one adds 100, so the final total of 1 proves one
    // call with success and none with failure.
    ASSERT_TRUE(manager->setMasterVolume(30, [&](bool ok) { calls += ok ? 1 : 100; }));
    line.readSent();
    ASSERT_TRUE(waitUntil([&] { return listener.count(QStringLiteral("error")) == 1; }, 2000));
    // Another 400 ms shows the timeout reports its error once and does not repeat.
    spinEvents(400);
    EXPECT_EQ(listener.count(QStringLiteral("error")), 1);
    // After the timeout the command still counts as outstanding, so other callback commands stay
    // refused.
    EXPECT_FALSE(manager->setMute(true, [](bool) {}));

    // The late answer completes the command normally, stores 30 and frees the manager for new
    // commands.
    feed("30\r\n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 30);
    EXPECT_TRUE(manager->setMute(true, [](bool) {}));
}

TEST_F(TowerProtocolTest, BootLoaderRequestReportsABrickedTower)
{
    connectTower();
    ASSERT_TRUE(manager->setMute(true, [](bool) {}));
    line.readSent();
    // An explicit length of 14 is needed because the bytes contain NULs, and the const char*
    // constructor would stop at the first one. The first chunk alone announces nothing.
    feed(QByteArray("\x00\x01keyset1.txt\x00", 14));
    EXPECT_TRUE(listener.events.isEmpty());
    // With the second 14 bytes, the manager announces "bricked:1". It also clears the buffer and
    // stops the response timer, yet leaves the mute callback pending, uncalled.
    feed(QByteArray("octet\x00tsize\x00"
                    "0\x00",
                    14));
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("bricked:1")});
    EXPECT_TRUE(manager->receiveBuffer().isEmpty());
    EXPECT_FALSE(manager->isResponseTimerActive());
    EXPECT_TRUE(manager->isCallbackPending());
}

TEST_F(TowerProtocolTest, ListenerOrdersAndExceptions)
{
    // One shared log records each listener's events, prefixed by its name, so the order across
    // listeners can be checked.
    QStringList log;
    TRecordingListener first(&log, QStringLiteral("first"));
    TRecordingListener second(&log, QStringLiteral("second"));
    TRecordingListener third(&log, QStringLiteral("third"));
    // The fixture's listener is removed so that only the three named ones appear in the log.
    manager->removeListener(&listener);
    manager->addListener(&first);
    manager->addListener(&second);
    manager->addListener(&third);
    // The second listener throws on the connected event and on every details call.
    second.throwOn = QStringLiteral("connected");
    second.onDetails = [&](const QStringList&) { throw std::runtime_error("details failed"); };
    connectTower(QByteArray());
    // Connection events run from the last registered to the first; the throw ends the pass.
    EXPECT_EQ(log, (QStringList{QStringLiteral("third:connected"), QStringLiteral("second:connected")}));
    log.clear();
    feed(FirstSummary);
    // Details run from the first registered on; the second one throws, so the third hears nothing.
    ASSERT_FALSE(log.isEmpty());
    // The first listener may get several details calls, TriggerMode and then the rest. Every entry
    // must still come from it.
    for (const QString& entry : log)
        EXPECT_TRUE(entry.startsWith(QLatin1String("first:details:"))) << entry.toStdString();

    const QString logPath = TLogger::logFilePath();
    // The exception lines must reach the file before it is read.
    TLogger::close(); // writes every line still queued for the writer thread
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Exception TTowerManager notifyListeners: listener failed"));
    EXPECT_TRUE(text.contains("Exception TTowerManager notifyListenersDeviceDetailsChanged: details failed"));
    // These listeners are locals, destroyed at the end of the test body before TearDown destroys
    // the manager, so they must be removed first.
    manager->removeListener(&first);
    manager->removeListener(&second);
    manager->removeListener(&third);
}

TEST_F(TowerProtocolTest, ReadersWithoutATowerAndWhileSuspended)
{
    // With no tower attached, the readers return empty text, 0 and port -1.
    EXPECT_EQ(manager->towerLocale(), QString());
    EXPECT_EQ(manager->lastDSPUpdateMessage(), QString());
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 0);
    EXPECT_EQ(manager->devicePort(), -1);

    connectTower();
    EXPECT_EQ(manager->towerLocale(), QStringLiteral("de-DE"));
    EXPECT_EQ(manager->devicePort(), 1);
    EXPECT_TRUE(manager->boolValue(QStringLiteral("Locked")));
    // A blank locale reads back as en-US.
    manager->setStrValue(QStringLiteral("LOCALE"), QStringLiteral("  "));
    EXPECT_EQ(manager->towerLocale(), QStringLiteral("en-US"));

    manager->suspend();
    EXPECT_FALSE(manager->isTowerConnected());
    // While suspended, no tower is reported and commands are refused.
    EXPECT_FALSE(manager->setMute(true, [](bool) {}));
    feed("$REQRECORD$\r\n");
    // The only event is the one from setting LOCALE above. The recording request fed during the
    // suspension produced nothing.
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("details:LOCALE")});
    manager->resume();
    // Resuming announces a disconnection, since the tower is not known again until a device is
    // added.
    EXPECT_EQ(listener.events.last(), QStringLiteral("disconnected"));
}

TEST_F(TowerProtocolTest, PortThatCannotBeOpenedKeepsTheRecordUntilRemoved)
{
    const TUSBSerialDeviceInfo broken(QStringLiteral("VID_6C2E"), QStringLiteral("PID_7314"),
                                      QStringLiteral("gone"), 7);
    // Port 7 has no line under the device root, so it cannot be opened and an error is announced.
    // The record is kept: the manager reports a connected tower on port 7.
    manager->deviceAdded(broken);
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("error")});
    EXPECT_TRUE(manager->isTowerConnected());
    EXPECT_EQ(manager->devicePort(), 7);
    // A further tower is a second tower.
    manager->deviceAdded(TUSBSerialDeviceInfo(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                              QStringLiteral("Torvik (ttyACM0)"), 1));
    // The second tower is refused with a second error and nothing is written to the real line.
    EXPECT_EQ(listener.count(QStringLiteral("error")), 2);
    EXPECT_EQ(line.readSent(200), QByteArray());
    // Removing the device that failed to open clears the record: disconnected, no tower, port -1.
    manager->deviceRemoved(broken);
    EXPECT_EQ(listener.events.last(), QStringLiteral("disconnected"));
    EXPECT_FALSE(manager->isTowerConnected());
    EXPECT_EQ(manager->devicePort(), -1);
}

TEST_F(TowerProtocolTest, SummaryIsRequestedAgainAfterTheIntervalButNotWhileACallbackWaits)
{
    // A 150 ms summary interval, with no listener registered on this manager.
    settings.summaryIntervalMs = 150;
    manager = std::make_unique<TTowerManagerCore>(settings, &monitor);
    connectTower();
    QByteArray sent;
    // The timer needs the event loop, which a waiting readSent would block: look without waiting.
    ASSERT_TRUE(waitUntil([&] {
        // A zero wait returns at once, so waitUntil can keep the event loop running for the
        // summary timer.
        sent += line.readSent(0);
        return sent.endsWith("\r");
    }));
    EXPECT_EQ(sent, QByteArray("summary\r"));
    feed(FirstSummary);
    // With the mute callback waiting, the summary timer stays stopped.
    ASSERT_TRUE(manager->setMute(true, [](bool) {}));
    EXPECT_EQ(line.readSent(), QByteArray("MUTE 1\r"));
    // Notifications keep arriving, nothing is answered: no summary while the callback waits.
    feed("$MVOL=3$\r\n");
    // 500 ms covers more than three summary intervals, yet nothing is written, even though a
    // notification arrived in between.
    spinEvents(500);
    EXPECT_EQ(line.readSent(100), QByteArray());
}

// The class-level operations reach the one instance; without it they are harmless.
TEST(TowerManagerFacade, ForwardsToTheInstanceAndIsSafeWithoutOne)
{
    // A plain test with no fixture: no line, logger or manager exist until create is called.
    EXPECT_EQ(TTowerManager::instance(), nullptr);
    EXPECT_FALSE(TTowerManager::setMute(true, [](bool) {}));
    EXPECT_EQ(TTowerManager::intValue(QStringLiteral("MVOL")), 0);
    EXPECT_EQ(TTowerManager::devicePort(), -1);
    TTowerManager::suspend();

    TUSBSerialDeviceMonitor monitor;
    TTowerManager::create({}, &monitor);
    TTowerManagerCore* first = TTowerManager::instance();
    ASSERT_NE(first, nullptr);
    // A second create keeps the existing instance rather than replacing it.
    TTowerManager::create({}, &monitor);
    EXPECT_EQ(TTowerManager::instance(), first);
    TRecordingListener listener;
    TTowerManager::addListener(&listener);
    TTowerManager::suspend();
    EXPECT_TRUE(first->isSuspended());
    TTowerManager::resume();
    // Resuming announces a disconnection, as it does on the core directly.
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("disconnected")});
    TTowerManager::removeListener(&listener);
    // destroy clears the instance, so later calls fall back to the behaviour checked at the start.
    TTowerManager::destroy();
    EXPECT_EQ(TTowerManager::instance(), nullptr);
}

} // namespace
