// Faults of the tower manager's command handling, played by hand over a real pseudo-terminal: a
// callback command waiting while other commands go out, aux device letters, the trigger mode's
// callback, and a tower that keeps naming new properties in its notifications.
#include "TestUtils.h"
#include "TowerManager.h"
#include "TowerNotificationNames.h"
#include "TowerTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray Summary = "#NAME=Room 12#\r\n#MVOL=15#\r\n#sysflags=0#\r\n#statflags=0#\r\n#SUMMARYEOT#\r\n";
const TUSBSerialDeviceInfo Tower(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                 QStringLiteral("Torvik (ttyACM0)"), 1);

using M = TTowerManagerCore;
using Callback = TTowerAsyncOperationCallback;

class TowerFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLogger::openInFolder(logDir.path());
        ASSERT_TRUE(line.isOpen());
    }

    void TearDown() override
    {
        manager.reset();
        TLogger::close();
    }

    // A manager with its listener, and the hand-played tower plugged in as COM1 with its first
    // summary answered.
    void connectTower(int responseTimeoutMs = 15000)
    {
        TTowerManagerSettings settings;
        settings.responseTimeoutMs = responseTimeoutMs;
        manager = std::make_unique<TTowerManagerCore>(settings, &monitor);
        manager->addListener(&listener);
        plugIn();
    }

    void plugIn()
    {
        manager->deviceAdded(Tower);
        ASSERT_EQ(line.readSent(), QByteArray("summary\r"));
        feed(Summary);
        ASSERT_EQ(manager->strValue(QStringLiteral("NAME")), QStringLiteral("Room 12"));
        listener.events.clear();
    }

    // One chunk as the serial poll delivers it: with the comms module's current tag.
    void feed(const QByteArray& chunk)
    {
        manager->handleResponse(chunk.constData(), int(chunk.size()), manager->commsModule()->tag());
    }

    int logCount(const QByteArray& text)
    {
        TLogger::close(); // writes every waiting line
        QFile file(logDir.filePath(QStringLiteral("diagnostic.log")));
        const QByteArray log = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return int(log.count(text));
    }

    TScopedDeviceRoot root;
    TPtyTowerLine line{root.path(), 0};
    QTemporaryDir logDir;
    TUSBSerialDeviceMonitor monitor;
    std::unique_ptr<TTowerManagerCore> manager;
    TRecordingListener listener;
};

// Counts the calls of a command's callback and keeps the last result.
struct CallbackProbe
{
    int calls = 0;
    bool result = false;
    Callback callback()
    {
        return [this](bool ok) {
            ++calls;
            result = ok;
        };
    }
};

TEST_F(TowerFaultsTest, AuxDeviceNamesAndIconsNameTheDeviceByAnUpperCaseLetter)
{
    struct Case
    {
        bool icon;
        int device;
        QByteArray text;
        QByteArray answer;
        QString property;
    };
    const Case cases[] = {
        {false, 1, "rename aAvol Tuner\r", "AAVOL = Tuner\r\n", "AUX1NAME"},
        {false, 2, "rename aBvol Tuner\r", "ABVOL = Tuner\r\n", "AUX2NAME"},
        {false, 3, "rename aCvol Tuner\r", "ACVOL = Tuner\r\n", "AUX3NAME"},
        {false, 4, "rename aDvol Tuner\r", "ADVOL = Tuner\r\n", "AUX4NAME"},
        {true, 1, "icon aAvol Tuner\r", "ICON = Tuner\r\n", "AUX1ICON"},
        {true, 4, "icon aDvol Tuner\r", "ICON = Tuner\r\n", "AUX4ICON"},
    };
    connectTower();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.constData());
        CallbackProbe probe;
        const QString name = QStringLiteral("Tuner");
        ASSERT_TRUE(c.icon ? manager->setAuxDeviceIcon(c.device, name, probe.callback())
                           : manager->setAuxDeviceName(c.device, name, probe.callback()));
        EXPECT_EQ(line.readSent(), c.text);
        feed(c.answer);
        EXPECT_EQ(manager->strValue(c.property), name);
        EXPECT_EQ(probe.calls, 1);
    }
}

TEST_F(TowerFaultsTest, SetTriggerModeWithACallbackWaitsForItsAnswerLikeTheOtherCommands)
{
    connectTower();
    CallbackProbe probe;
    ASSERT_TRUE(manager->SetTriggerMode(true, probe.callback()));
    EXPECT_EQ(line.readSent(), QByteArray("ENABLETRIG 1\r"));
    EXPECT_TRUE(manager->isCallbackPending());
    EXPECT_TRUE(manager->isResponseTimerActive());

    // Refused like any callback command while its answer waits; nothing goes out.
    CallbackProbe refused;
    EXPECT_FALSE(manager->SetTriggerMode(false, refused.callback()));
    EXPECT_FALSE(manager->setMute(true, refused.callback()));
    EXPECT_EQ(line.readSent(200), QByteArray());

    feed("1\r\n");
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(probe.result);
    EXPECT_EQ(refused.calls, 0);
    EXPECT_EQ(manager->intValue(QStringLiteral("TriggerMode")), 1);
    EXPECT_EQ(listener.events, QStringList{QStringLiteral("details:TriggerMode")});
    EXPECT_FALSE(manager->isCallbackPending());
    EXPECT_FALSE(manager->isResponseTimerActive());

    // Without a callback it stays a plain send that goes out in every state.
    ASSERT_TRUE(manager->setMute(true, refused.callback()));
    EXPECT_TRUE(manager->SetTriggerMode(false));
    EXPECT_EQ(line.readSent(), QByteArray("MUTE 1\rENABLETRIG 0\r"));

    // While suspended the callback form is refused and sends nothing.
    manager->suspend();
    EXPECT_FALSE(manager->SetTriggerMode(true, probe.callback()));
    EXPECT_EQ(probe.calls, 1);
}

struct InterleaveCase
{
    const char* name;
    // The callback command; `property` and `value` are what its answer stores.
    std::function<bool(M&, const Callback&)> command;
    QString property;
    QString value;
    // The send that goes out while it waits, and what its answer stores.
    std::function<void(M&)> other;
    QString otherProperty;
    QString otherValue;
    // The answers as they arrive: the callback's own answer is complete with chunk `ownChunk`, the
    // other one with chunk `otherChunk` (-1: it has none).
    QList<QByteArray> chunks;
    int ownChunk;
    int otherChunk;
};

// A send without a callback that goes out while a callback command waits takes the comms module's
// tag for its own answer; the waiting command still gets its own answer, whichever comes first.
TEST_F(TowerFaultsTest, WaitingCallbackGetsItsOwnAnswerWhateverElseIsSentMeanwhile)
{
    const auto volume = [](M& m, const Callback& c) { return m.setMasterVolume(20, c); };
    const auto mute = [](M& m, const Callback& c) { return m.setMute(true, c); };
    const auto sensory = [](M& m) { m.getSensoryInitFlags(); };
    const auto summary = [](M& m) { m.getDeviceSummary(); };
    const auto console = [](M& m) { m.commsModule()->sendString(QStringLiteral("summary\r"), 0); };
    const QString mvol = QStringLiteral("MVOL");
    const QString flags = QStringLiteral("SensoryInitFlags");
    const QString muted = QStringLiteral("Mute");
    const QString name = QStringLiteral("NAME");
    const QList<InterleaveCase> cases = {
        {"other answered first", volume, mvol, "20", sensory, flags, "3", {"3, Sensory\r\n", "20\r\n"}, 1, 0},
        {"answers in the order sent, one chunk",
         volume,
         mvol,
         "20",
         sensory,
         flags,
         "3",
         {"20\r\n3, Sensory\r\n"},
         0,
         0},
        {"other answered first, one chunk",
         volume,
         mvol,
         "20",
         sensory,
         flags,
         "3",
         {"3, Sensory\r\n20\r\n"},
         0,
         0},
        {"answers in the order sent, split",
         volume,
         mvol,
         "20",
         sensory,
         flags,
         "3",
         {"2", "0\r\n3, Sen", "sory\r\n"},
         1,
         2},
        {"summary answered first in pieces",
         mute,
         muted,
         "1",
         summary,
         name,
         "Lab",
         {"#NAME=Lab#\r\n#MV", "OL=9#\r\n#SUMMARYEOT#\r\n", "1\r\n"},
         2,
         1},
        {"console line answered first",
         mute,
         muted,
         "1",
         console,
         name,
         "Lab",
         {"#NAME=Lab#\r\n#SUMMARYEOT#\r\n1\r\n"},
         0,
         0},
        {"defaults, which have no answer",
         mute,
         muted,
         "1",
         [](M& m) { m.resetToDefaults(); },
         muted,
         "1",
         {"1", "\r\n"},
         1,
         -1},
        {"trigger mode without a callback",
         [](M& m, const Callback& c) { return m.setTowerName("Lab", c); },
         name,
         "Lab",
         [](M& m) { m.SetTriggerMode(true); },
         "TriggerMode",
         "1",
         {"1\r\n", "MVolume = Lab\r\n"},
         1,
         0},
    };
    connectTower();
    for (const InterleaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        manager->deviceRemoved(Tower);
        plugIn();
        CallbackProbe probe;
        ASSERT_TRUE(c.command(*manager, probe.callback()));
        const qint32 ownTag = manager->commsModule()->tag();
        c.other(*manager);
        line.readSent();
        for (int i = 0; i < c.chunks.size(); ++i) {
            SCOPED_TRACE(i);
            feed(c.chunks[i]);
            const bool ownDone = i >= c.ownChunk;
            const bool otherDone = c.otherChunk >= 0 && i >= c.otherChunk;
            EXPECT_EQ(probe.calls, ownDone ? 1 : 0);
            EXPECT_EQ(manager->isResponseTimerActive(), !ownDone);
            if (otherDone) {
                EXPECT_EQ(manager->strValue(c.otherProperty), c.otherValue);
            }
            if (otherDone && !ownDone) {
                // The other answer is done: the waiting command's tag is current again.
                EXPECT_EQ(manager->commsModule()->tag(), ownTag);
            }
        }
        EXPECT_TRUE(probe.result);
        EXPECT_EQ(manager->strValue(c.property), c.value);
        EXPECT_EQ(manager->strValue(c.otherProperty), c.otherValue);
        EXPECT_FALSE(manager->isCallbackPending());
        EXPECT_FALSE(manager->isResponseTimerActive());
        EXPECT_TRUE(manager->receiveBuffer().isEmpty()) << manager->receiveBuffer().toStdString();
        EXPECT_EQ(manager->commsModule()->tag(), -1);
    }
}

// A callback or listener that sends while an answer is being handled keeps its send's tag, so the
// answer to that send is still recognised.
TEST_F(TowerFaultsTest, ASendFromInsideACallbackKeepsItsTag)
{
    connectTower();
    ASSERT_TRUE(manager->setMute(true, [this](bool) { manager->getDeviceSummary(); }));
    line.readSent();
    feed("1\r\n");
    EXPECT_EQ(line.readSent(), QByteArray("summary\r"));
    EXPECT_EQ(manager->commsModule()->tag(), 0);
    feed("#NAME=Lab#\r\n#SUMMARYEOT#\r\n");
    EXPECT_EQ(manager->strValue(QStringLiteral("NAME")), QStringLiteral("Lab"));
}

// A waiting command that has timed out no longer holds on: the next answer of another command
// ends it with failure. Pulling the tower out ends it with failure at once.
TEST_F(TowerFaultsTest, WaitingCallbackEndsWithFailureAfterItsTimeOutOrWithTheTower)
{
    connectTower(150);
    CallbackProbe probe;
    ASSERT_TRUE(manager->setMasterVolume(30, probe.callback()));
    line.readSent();
    ASSERT_TRUE(waitUntil([&] { return listener.count(QStringLiteral("error")) == 1; }, 3000));
    EXPECT_FALSE(manager->setMute(true, {}));
    manager->getSensoryInitFlags();
    line.readSent();
    feed("3, Sensory\r\n");
    EXPECT_EQ(probe.calls, 1);
    EXPECT_FALSE(probe.result);
    EXPECT_EQ(manager->intValue(QStringLiteral("SensoryInitFlags")), 3);
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 15);
    EXPECT_FALSE(manager->isCallbackPending());
    EXPECT_EQ(manager->commsModule()->tag(), -1);

    CallbackProbe unplugged;
    ASSERT_TRUE(manager->setMute(true, unplugged.callback()));
    line.readSent();
    manager->deviceRemoved(Tower);
    EXPECT_EQ(unplugged.calls, 1);
    EXPECT_FALSE(unplugged.result);
    EXPECT_FALSE(manager->isCallbackPending());
    plugIn();
    CallbackProbe after;
    ASSERT_TRUE(manager->setMute(false, after.callback()));
    EXPECT_EQ(line.readSent(), QByteArray("MUTE 0\r"));
    feed("0\r\n");
    EXPECT_EQ(after.calls, 1);
    EXPECT_TRUE(after.result);
    EXPECT_EQ(unplugged.calls, 1);
}

TEST_F(TowerFaultsTest, NotificationsAddOnlyABoundedNumberOfNewProperties)
{
    constexpr int limit = TTowerNotificationNames::kMaxNewNames;
    connectTower();
    const std::size_t known = manager->properties().size();
    for (int i = 0; i < limit + 40; i += 10) {
        QByteArray chunk;
        for (int k = i; k < i + 10; ++k)
            chunk += "$NEW" + QByteArray::number(k) + "=1$\r\n";
        feed(chunk);
    }
    EXPECT_EQ(manager->properties().size(), known + limit);
    EXPECT_EQ(manager->strValue(QStringLiteral("NEW") + QString::number(limit - 1)), QStringLiteral("1"));
    EXPECT_EQ(manager->strValue(QStringLiteral("NEW") + QString::number(limit)), QString());

    // Names the store has keep changing.
    feed("$MVOL=30$\r\n$NEW0=2$\r\n");
    EXPECT_EQ(manager->intValue(QStringLiteral("MVOL")), 30);
    EXPECT_EQ(manager->intValue(QStringLiteral("NEW0")), 2);

    // A new connection starts counting afresh.
    manager->deviceRemoved(Tower);
    plugIn();
    feed("$NEWER=1$\r\n");
    EXPECT_EQ(manager->strValue(QStringLiteral("NEWER")), QStringLiteral("1"));
    EXPECT_EQ(logCount("new properties; further new names are ignored"), 1);
}

} // namespace
