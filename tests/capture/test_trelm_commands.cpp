// Commands, queries and answers of the recording module, against a scripted HTTP server.
#include "ScriptedModule.h"
#include "TestUtils.h"
#include "TrelmManager.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// A null id or state leaves out its element, so passing {} builds a capture without it. extra goes
// just before the closing tag.
QByteArray capture(const QByteArray& id, const QByteArray& state, const QByteArray& extra = {})
{
    QByteArray c = "<capture>";
    if (!id.isNull())
        c += "<id>" + id + "</id>";
    if (!state.isNull())
        c += "<state>" + state + "</state>";
    return c + extra + "</capture>";
}

// Wraps the entries in a captures element inside an OK answer.
QByteArray captures(const QByteArray& inner)
{
    return ScriptedModule::ok("<captures>" + inner + "</captures>");
}

class TrelmCommands : public ::testing::Test
{
protected:
    // The manager's state is static and shared by every test. Each test first points the manager
    // at its own module and polls an empty list, which clears tasks left by earlier tests.
    void SetUp() override
    {
        TTrelmSettings s;
        s.port = module.port();
        s.connectTimeoutMs = 2000;
        s.readTimeoutMs = 2000;
        TTrelmManager::setSettings(s);
        module.answer(QStringLiteral("GetCaptures"), captures({}));
        TTrelmManager::poll(false);
    }
    // Default settings are restored so that later tests do not reach this module's port.
    void TearDown() override { TTrelmManager::setSettings(TTrelmSettings()); }

    ScriptedModule module;
};

struct StartCase
{
    const char* name;
    QByteArray answer;
    ETrelmResult error;
    QString captureId;
};

TEST_F(TrelmCommands, StartAnswersGiveIdOrInvalidResponse)
{
    // The id " c1 " is trimmed to "c1". A blank id, a missing code, a wrong root element or broken
    // XML each give an invalid response. A code word the client does not know gives UNKNOWN_CODE.
    const StartCase cases[] = {
        {"ok with id", ScriptedModule::ok("<captureId> c1 </captureId>"), Result_OK, QStringLiteral("c1")},
        {"ok without id", ScriptedModule::ok(), Result_INVALID_RESPONSE, {}},
        {"ok with empty id", ScriptedModule::ok("<captureId>  </captureId>"), Result_INVALID_RESPONSE, {}},
        {"module error", ScriptedModule::code("OUTPUT_DISK_FULL"), Result_OUTPUT_DISK_FULL, {}},
        {"unknown word", ScriptedModule::code("MELTED"), Result_UNKNOWN_CODE, {}},
        {"no code", "<response><result><other/></result></response>", Result_INVALID_RESPONSE, {}},
        {"wrong root",
         "<answer><result><code>OK</code></result><captureId>x</captureId></answer>",
         Result_INVALID_RESPONSE,
         {}},
        {"not xml", "<response><result>", Result_INVALID_RESPONSE, {}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        module.answer(QStringLiteral("StartCapture"), c.answer);
        // startCapture reads the list after it starts a capture. The scripted list holds the new
        // id as Recording only when a task is expected, so each iteration's answer also drops the
        // task left by the one before.
        module.answer(
            QStringLiteral("GetCaptures"),
            captures(c.captureId.isEmpty() ? QByteArray() : capture(c.captureId.toUtf8(), "Recording")));
        QString id;
        ETrelmResult error = Result_OK;
        // The call returns true in every case, because the module answered. The module's verdict
        // is carried in error.
        EXPECT_TRUE(
            TTrelmManager::startCapture(cap_audio, QStringLiteral("/rec/a.m4a"), 3, 15, 1024, id, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(id, c.captureId);
        EXPECT_EQ(TTrelmManager::tasks().size(), c.captureId.isEmpty() ? 0u : 1u);
        // For the OK case, the result must map to the text "OK".
        EXPECT_EQ(resultToStr(error), c.error == Result_OK ? QStringLiteral("OK") : resultToStr(c.error));
    }
}

TEST_F(TrelmCommands, DuplicateStartIdResetsTheTaskButKeepsItsProgress)
{
    module.answer(QStringLiteral("GetCaptures"),
                  captures(capture("d1", "Encoding",
                                   "<outputPath>/old.mp4</outputPath><captureSeconds>40</captureSeconds>"
                                   "<encodingProgressPercent>55</encodingProgressPercent>"
                                   "<encodingQueuePosition>2</encodingQueuePosition>")));
    // The first poll loads d1 as Encoding with a path, 40 seconds, 55 % and queue position 2.
    ASSERT_TRUE(TTrelmManager::poll(false));
    // The module's list does not answer this time, so the task shows what the start set.
    module.answer(QStringLiteral("GetCaptures"), ScriptedModule::code("EXCEPTION"));
    module.answer(QStringLiteral("StartCapture"), ScriptedModule::ok("<captureId>d1</captureId>"));
    QString id;
    ETrelmResult error = Result_INVALID_RESPONSE;
    // The start returns the known id d1. Its state, error, path, seconds and queue position are
    // reset, while its encoding percent stays at 55.
    ASSERT_TRUE(TTrelmManager::startCapture(cap_video, QStringLiteral("/new.mp4"), 0, 10, 640, id, error));
    const TTrelmTask t = TTrelmManager::tasks().at(QStringLiteral("d1"));
    EXPECT_EQ(t.state, Recording);
    EXPECT_EQ(t.error, Result_OK);
    EXPECT_EQ(t.outputPath, QStringLiteral("/new.mp4"));
    EXPECT_EQ(t.capturedSeconds, 0u);
    EXPECT_EQ(t.queuePosition, 0);
    EXPECT_EQ(t.encodingPercent, 55);
}

TEST_F(TrelmCommands, StartRequestCarriesEvenWidthAndSkipsDeviceForVideoOnly)
{
    QString id;
    ETrelmResult error;
    // The odd width 1365 is sent as the even 1364, and 1366 is sent unchanged. The parameters go
    // in a fixed order, and outputPath is percent-encoded, with "/" sent as %2F.
    TTrelmManager::startCapture(cap_audioVideo, QStringLiteral("/r/x.mp4"), 7, 20, 1365, id, error);
    EXPECT_EQ(module.lastRequest(QStringLiteral("StartCapture")),
              "/StartCapture?captureType=audiovideo&audioDeviceId=7&encodeFramesPerSec=20&encodeMaxWidth=1364"
              "&outputPath=%2Fr%2Fx.mp4");
    // For video only, audioDeviceId is left out even though a device is given.
    TTrelmManager::startCapture(cap_video, QStringLiteral("/r/y.mp4"), 7, 20, 1366, id, error);
    EXPECT_EQ(
        module.lastRequest(QStringLiteral("StartCapture")),
        "/StartCapture?captureType=video&encodeFramesPerSec=20&encodeMaxWidth=1366&outputPath=%2Fr%2Fy.mp4");
    // A null output path leaves outputPath out of the request.
    TTrelmManager::encodeCapture(QStringLiteral("c9"), QString(), error);
    EXPECT_EQ(module.lastRequest(QStringLiteral("EncodeCapture")), "/EncodeCapture?captureId=c9");
}

TEST_F(TrelmCommands, QueryValuesArriveIntactWhateverTheyHold)
{
    const QString path = QStringLiteral("/rec/Maths & Physics = 1 #2 + 50% ÄÖ?.mp4");
    ETrelmResult error;
    // '&', '=', '#', '+', '%', '?' and non-ASCII letters must all be percent-encoded, so the query
    // parses as exactly two items and each value decodes back unchanged.
    TTrelmManager::encodeCapture(QStringLiteral("id&x=1"), path, error);
    // Putting a scheme and host in front turns the recorded path and query into a URL that
    // QUrlQuery can parse.
    const QUrlQuery query(
        QUrl(QString::fromUtf8("http://h" + module.lastRequest(QStringLiteral("EncodeCapture")))));
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 2);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("captureId"), QUrl::FullyDecoded),
              QStringLiteral("id&x=1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("outputPath"), QUrl::FullyDecoded), path);
}

TEST_F(TrelmCommands, PollMergesTheModulesList)
{
    // The list the module reports; then what the collection must hold afterwards.
    module.answer(QStringLiteral("GetCaptures"),
                  captures(capture("a", "RecordingPaused", "<captureSeconds>12</captureSeconds>") +
                           capture({}, "Encoding") +  // no id: skipped
                           capture("b", {}) +         // no state: Recording
                           capture("c", "Exploded") + // unknown state: counted by nobody
                           capture("q", "EncodingQueued", "<error>TEMP_DISK_FULL</error>") + "<capture/>"));
    // Of the six entries, the one without an id and the empty capture are skipped, which leaves
    // four tasks.
    EXPECT_TRUE(TTrelmManager::poll(false));
    TTrelmTaskCollection tasks = TTrelmManager::tasks();
    ASSERT_EQ(tasks.size(), 4u);
    EXPECT_EQ(tasks[QStringLiteral("a")].state, RecordingPaused);
    EXPECT_EQ(tasks[QStringLiteral("a")].capturedSeconds, 12u);
    // A capture that has no queue position gets -1.
    EXPECT_EQ(tasks[QStringLiteral("a")].queuePosition, -1);
    EXPECT_EQ(tasks[QStringLiteral("b")].state, Recording);
    EXPECT_EQ(tasks[QStringLiteral("c")].state, UnknownTaskState);
    EXPECT_EQ(tasks[QStringLiteral("q")].error, Result_TEMP_DISK_FULL);
    // Recording comes from b, paused from a, encoding from the queued q, and busy from the
    // recording. The entry whose state is Encoding has no id and counts for nothing.
    EXPECT_TRUE(TTrelmManager::isRecording());
    EXPECT_TRUE(TTrelmManager::isPaused());
    EXPECT_TRUE(TTrelmManager::isEncoding());
    EXPECT_TRUE(TTrelmManager::isBusy());
    EXPECT_FALSE(TTrelmManager::currentCaptureId().isEmpty());

    // A code other than OK leaves the collection as it is.
    module.answer(QStringLiteral("GetCaptures"), ScriptedModule::code("EXCEPTION", "<captures/>"));
    // The poll fails and the list stays as it was, even though the answer holds a captures
    // element.
    EXPECT_FALSE(TTrelmManager::poll(false));
    EXPECT_EQ(TTrelmManager::tasks().size(), 4u);

    // OK without "captures" empties it, and the poll fails.
    module.answer(QStringLiteral("GetCaptures"), ScriptedModule::ok());
    // An OK answer without captures counts as a failed poll, yet it still empties the collection.
    EXPECT_FALSE(TTrelmManager::poll(false));
    EXPECT_TRUE(TTrelmManager::tasks().empty());
    EXPECT_FALSE(TTrelmManager::isRecording());
    EXPECT_TRUE(TTrelmManager::currentCaptureId().isEmpty());
}

TEST_F(TrelmCommands, OnlyQueuedEncodingIsNotBusy)
{
    module.answer(QStringLiteral("GetCaptures"),
                  captures(capture("q", "EncodingQueued") + capture("i", "RecordingIncomplete")));
    TTrelmManager::poll(false);
    // A queued encoding counts as encoding but not as busy. RecordingIncomplete does not count as
    // recording.
    EXPECT_TRUE(TTrelmManager::isEncoding());
    EXPECT_FALSE(TTrelmManager::isBusy());
    EXPECT_FALSE(TTrelmManager::isRecording());
}

struct Counter : ITrelmEventListener
{
    int captures = 0;
    void trelmStatusChanged(ETrelmStatus) override {}
    void trelmError(ETrelmError) override {}
    // Only capturesChanged is counted; the other notifications are ignored.
    void capturesChanged() override { ++captures; }
};

TEST_F(TrelmCommands, NotifyingPollsReportChangesAndFinishedTasksEveryTime)
{
    Counter listener;
    TTrelmManager::addListener(&listener);
    module.answer(QStringLiteral("GetCaptures"), captures(capture("e", "Encoding")));
    // The first notifying poll adds e, making 1, and the repeat changes nothing. Encoded makes 2.
    // Encoded again makes 3, because finished tasks are reported on every notifying poll.
    // poll(false) reports nothing, so the total stays 3.
    TTrelmManager::poll(true);
    TTrelmManager::poll(true); // nothing changed
    EXPECT_EQ(listener.captures, 1);
    module.answer(QStringLiteral("GetCaptures"), captures(capture("e", "Encoded")));
    TTrelmManager::poll(true);
    TTrelmManager::poll(true); // still Encoded: reported again
    TTrelmManager::poll(false);
    EXPECT_EQ(listener.captures, 3);
    TTrelmManager::removeListener(&listener);
}

TEST_F(TrelmCommands, AudioDeviceAnswers)
{
    // Devices are keyed by id. Id 3 has no name and is kept. The second id 2 replaces the first,
    // and the empty entry and the "other" element are skipped, which leaves three devices. The
    // answer's code is EXCEPTION, yet the test expects the list to be read and the result to be
    // OK.
    module.answer(
        QStringLiteral("GetAudioDevices"),
        ScriptedModule::code(
            "EXCEPTION",
            "<audio-devices>"
            "<audio-device><id>1</id><name>Mic</name><controllable>yes</controllable></audio-device>"
            "<audio-device><id>2</id><name>Line</name></audio-device>"
            "<audio-device><id>3</id><controllable>Y</controllable></audio-device>"
            "<audio-device><id>2</id><name>Line B</name><controllable>0</controllable></audio-device>"
            "<audio-device/><other><id>9</id></other>"
            "</audio-devices>"));
    ETrelmResult error = Result_EXCEPTION;
    ASSERT_TRUE(TTrelmManager::getAudioDevices(error));
    EXPECT_EQ(error, Result_OK);
    TTrelmAudioDeviceCollection d = TTrelmManager::audioDeviceList();
    ASSERT_EQ(d.size(), 3u);
    // "yes" is not one of the words that count as true.
    EXPECT_FALSE(d[1].controllable); // only "Y", "1" and "true" are true
    EXPECT_EQ(d[2].name, QStringLiteral("Line B"));
    EXPECT_FALSE(d[2].controllable);
    EXPECT_TRUE(d[3].controllable);

    // An OK answer without a list still makes the call return true, but the result is an invalid
    // response and the earlier list is cleared.
    module.answer(QStringLiteral("GetAudioDevices"), ScriptedModule::ok());
    ASSERT_TRUE(TTrelmManager::getAudioDevices(error));
    EXPECT_EQ(error, Result_INVALID_RESPONSE);
    EXPECT_TRUE(TTrelmManager::audioDeviceList().empty());
}

TEST_F(TrelmCommands, CommandsWithoutModuleFailAndKeepState)
{
    module.answer(QStringLiteral("GetCaptures"), captures(capture("k", "Recording")));
    TTrelmManager::poll(false);
    TTrelmSettings s = TTrelmManager::settings();
    const ReservedPort unserved; // bound but never listening: every connection is refused
    s.port = unserved.port();
    TTrelmManager::setSettings(s);
    ETrelmResult error = Result_OK;
    // When the module cannot be reached, the command fails with INVALID_RESPONSE.
    EXPECT_FALSE(TTrelmManager::pauseCapture(error));
    EXPECT_EQ(error, Result_INVALID_RESPONSE);
    // The notifying poll fails too, and the task list from before is kept.
    EXPECT_FALSE(TTrelmManager::poll(true));
    EXPECT_EQ(TTrelmManager::tasks().size(), 1u);
}

} // namespace
