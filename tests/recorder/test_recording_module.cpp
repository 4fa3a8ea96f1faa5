/*
 * Runs the recording module as its own process and drives it through its HTTP commands. Each test
 * starts it through the fixture, steers it with knobs (answer delays, scripted errors, encode
 * speed) and checks the answers, the capture states, the files on disk and the exit codes.
 * verifiedFrames checks an encoded output by reading the frame count from its header and comparing
 * each 64-byte frame with the text expected for the capture id. Several tests end the module by
 * Shutdown, SIGKILL or the end of the process it watches, then start a second LauncherProcess on
 * the same m_temp and m_port to check what comes back.
 */
#include "RecordingModuleFixture.h"
#include "TrelmXml.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Copies the whole file through the stream buffer, byte for byte. A file that cannot be opened
// gives an empty string, because nothing is inserted.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Checks an encoded file: a header naming the frame count, then exactly those frames in order.
long verifiedFrames(const fs::path& file, const std::string& id)
{
    const std::string content = readFile(file);
    // The header ends at the first blank line, and the frame data starts right after it.
    const auto headerEnd = content.find("\n\n");
    const auto framesAt = content.find("\nframes=");
    // Returns -1 when there is no header end or no frames line, -2 when the data size does not
    // match, and -3 at the first frame whose text differs. A caller's EXPECT_GE therefore fails on
    // any of them.
    if (headerEnd == std::string::npos || framesAt == std::string::npos)
        return -1;
    // The +8 skips the eight characters of "\nframes=". stol then reads the digits and stops at
    // the first non-digit.
    const long frames = std::stol(content.substr(framesAt + 8));
    const std::string data = content.substr(headerEnd + 2);
    // Every frame takes exactly 64 bytes, so stray bytes after the last frame fail too. For
    // example, frames=3 needs exactly 192 bytes of data.
    if (data.size() != static_cast<std::size_t>(frames) * 64)
        return -2;
    for (long f = 0; f < frames; ++f) {
        char expected[64];
        // The fixed prefix "frame 0000000000 of " takes 20 characters, so an id of up to 43
        // characters fits in the buffer. A longer id is cut off, and only the cut text is
        // compared.
        std::snprintf(expected, sizeof expected, "frame %010ld of %s", f, id.c_str());
        // Only the first strlen(expected) bytes of each frame are compared. Whatever fills the
        // rest of the 64 bytes is not checked.
        if (data.compare(static_cast<std::size_t>(f) * 64, std::strlen(expected), expected) != 0)
            return -3;
    }
    return frames;
}

// Limit for the module's process to end after a crash, a Shutdown or its program's end. The JVM's
// own exit waits for threads running native code, a compiler thread among them for up to 10 s:
// a busy machine makes a compilation (and so the exit) that slow.
constexpr auto moduleEndLimitMs = 30000;

} // namespace

TEST_F(RecordingModuleTest, TestRunSucceeds)
{
    // Unlike the launcher runs in the next test, this one passes m_environment.
    EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, {"-test"}, m_environment), 0);
}

TEST_F(RecordingModuleTest, StartErrorsBecomeTheirExitCodes)
{
    // The running module occupies m_temp and m_port, which makes the "already served" and "already
    // taken" cases possible.
    ASSERT_TRUE(startModule());
    const std::string file = m_dir.path().toStdString() + "/plain-file";
    // A path that exists but is a plain file, for the -102 case.
    std::ofstream(file) << "x";
    // This folder is not served by the running module, so in the -104 case only the port can
    // clash.
    const std::string otherTemp = m_dir.path().toStdString() + "/other/";
    // Every case names this test process as the one to watch.
    const std::string pid = "-pid=" + std::to_string(getpid());
    // A free port of its own: a module that took m_port's place would answer -104 for the wrong reason.
    const ReservedPort spare;
    const std::string sparePort = "-port=" + std::to_string(spare.port());
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int expected;
    };
    // Each case changes one thing, so only one check can fail. The "folder already served" case
    // uses the spare port so that the port is not the reason. The "port already taken" case uses
    // otherTemp so that the folder is not the reason.
    const Case cases[] = {
        {"no port", {"-tmpdir=" + m_temp, pid}, -101},
        {"no temporary folder", {sparePort, pid}, -101},
        {"temporary folder is a file", {sparePort, "-tmpdir=" + file, pid}, -102},
        {"folder already served", {sparePort, "-tmpdir=" + m_temp, pid}, -103},
        {"port already taken", {"-port=" + std::to_string(m_port), "-tmpdir=" + otherTemp, pid}, -104},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, c.args), c.expected) << c.name;
}

TEST_F(RecordingModuleTest, ListensOnLoopbackAddressOnly)
{
    ASSERT_TRUE(startModule());
    EXPECT_TRUE(httpGet(m_port, "/GetCaptures", 2000, "127.0.0.1").ok);
    EXPECT_FALSE(httpGet(m_port, "/GetCaptures", 2000, "127.0.0.2").ok);
}

TEST_F(RecordingModuleTest, RecordsPausesAndEncodesACapture)
{
    ASSERT_TRUE(startModule());
    // The module is expected to list exactly two audio-device elements.
    const Answer devices = command("GetAudioDevices");
    EXPECT_EQ(devices.code, "OK");
    EXPECT_EQ(devices.doc.documentElement()
                  .firstChildElement("audio-devices")
                  .elementsByTagName("audio-device")
                  .size(),
              2);

    // A name the program must escape: blank, "&", "=", "#", "+", "%" and non-ASCII letters.
    const std::string name = "Lesson 1 & 2 = R#1+x 100% Caf\xC3\xA9.m4a";
    const std::string id = startRecording(name);
    ASSERT_FALSE(id.empty());
    // A second StartCapture is refused while a capture is recording.
    EXPECT_EQ(command("StartCapture", {{"captureType", "video"}, {"outputPath", m_output + "/b.mp4"}}).code,
              "BAD_STATE_CHANGE");
    // Waits until at least one second has been counted, so the state and path are read from a
    // capture that is under way.
    ASSERT_TRUE(waitForSeconds(id, 1));
    const Capture recording = capture(id);
    EXPECT_EQ(recording.state, "Recording");
    // The output path is the folder plus the name exactly as given, with no escaping left in it.
    EXPECT_EQ(recording.outputPath, m_output + "/" + name);

    EXPECT_EQ(command("PauseCapture").code, "OK");
    const long pausedAt = capture(id).seconds;
    // Nothing to wait for here: the check is that nothing happens. captureSeconds counts whole
    // seconds, so a clock that ran on while paused shows only after more than one.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(capture(id).state, "RecordingPaused");
    EXPECT_EQ(capture(id).seconds, pausedAt);
    // Pausing twice is refused, and so is any pause while no recording is running.
    EXPECT_EQ(command("PauseCapture").code, "BAD_STATE_CHANGE");
    EXPECT_EQ(command("UnPauseCapture").code, "OK");
    EXPECT_TRUE(waitForCapture(id, [&](const Capture& c) { return c.seconds > pausedAt; }));

    // Slow enough that the polls see the encoding part-way, then hurried to its end.
    setKnobs("encodeMs=20000\n");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    Capture partWay;
    // Keeps the capture from each poll, so the one that ended the wait can be checked afterwards.
    ASSERT_TRUE(waitForCapture(id, [&](const Capture& c) {
        partWay = c;
        return c.state == "Encoding" && c.percent > 0;
    }));
    EXPECT_LT(partWay.percent, 100);
    // The encoding that is running has queue position 0, and waiting ones count from 1.
    EXPECT_EQ(partWay.queuePosition, 0);
    // Shortening the encode time lets the rest of the encoding finish quickly.
    setKnobs("encodeMs=100\n");
    ASSERT_TRUE(waitForState(id, "Encoded"));
    const Capture done = capture(id);
    EXPECT_EQ(done.percent, 100);
    const long frames = verifiedFrames(m_output + "/" + name, id);
    // Ten frames are expected per counted second, and seconds counts whole seconds. For example,
    // done.seconds = 3 allows 30 to 39 frames.
    EXPECT_GE(frames, done.seconds * 10);
    EXPECT_LT(frames, (done.seconds + 1) * 10);

    // Cancelling an Encoded capture removes it from the list but leaves its file in place.
    EXPECT_EQ(command("CancelCapture", {{"captureId", id}}).code, "OK");
    EXPECT_TRUE(captures().empty());
    EXPECT_TRUE(fs::exists(m_output + "/" + name)) << "dropping an encoded capture keeps its file";
}

TEST_F(RecordingModuleTest, EncodingsWaitInQueueOrder)
{
    // Set before the module starts, so the first encoding is slow from its beginning.
    setKnobs("encodeMs=600000\n"); // the first encoding lasts until the queue has been looked at
    ASSERT_TRUE(startModule());
    const std::string first = startRecording("first.m4a");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", first}}).code, "OK");
    const std::string second = startRecording("second.mp4", "video");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", second}}).code, "OK");
    const std::string third = startRecording("third.mp4", "audiovideo");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", third}}).code, "OK");
    ASSERT_TRUE(waitForState(first, "Encoding"));
    // The later encodings wait in the order they were asked for.
    EXPECT_EQ(capture(second).state, "EncodingQueued");
    EXPECT_EQ(capture(second).queuePosition, 1);
    EXPECT_EQ(capture(third).queuePosition, 2);
    EXPECT_EQ(command("CancelCapture", {{"captureId", second}}).code, "OK");
    // Cancelling a queued capture moves the ones behind it up, here from 2 to 1.
    EXPECT_EQ(capture(third).queuePosition, 1);
    setKnobs("encodeMs=100\n");
    // Once the fast encode time applies, the third one can only finish after the first, because of
    // queue order.
    EXPECT_TRUE(waitForState(third, "Encoded"));
    EXPECT_EQ(capture(first).state, "Encoded");
    // A capture cancelled while it was queued never writes its output.
    EXPECT_FALSE(fs::exists(m_output + "/second.mp4"));
}

TEST_F(RecordingModuleTest, RefusesCommandsThatDoNotFit)
{
    ASSERT_TRUE(startModule());
    const std::string out = m_output + "/x.m4a";
    struct Case
    {
        const char* command;
        std::vector<std::pair<std::string, std::string>> args;
        const char* expected;
    };
    // With no capture current, pause and unpause are refused. Other refusals cover an unknown or
    // missing capture id, an unknown captureType, an audio capture with no device, a relative or
    // non-numeric parameter, and an unknown command. Device 9 is not listed at all, and device 2
    // is listed but cannot be opened as an input control.
    const Case cases[] = {
        {"PauseCapture", {}, "BAD_STATE_CHANGE"},
        {"UnPauseCapture", {}, "BAD_STATE_CHANGE"},
        {"EncodeCapture", {{"captureId", "nope"}}, "INVALID_PARAMS"},
        {"EncodeCapture", {}, "INVALID_PARAMS"},
        {"CancelCapture", {{"captureId", "nope"}}, "INVALID_PARAMS"},
        {"StartCapture",
         {{"captureType", "film"}, {"audioDeviceId", "1"}, {"outputPath", out}},
         "INVALID_PARAMS"},
        {"StartCapture", {{"captureType", "audio"}, {"outputPath", out}}, "INVALID_PARAMS"},
        {"StartCapture",
         {{"captureType", "audio"}, {"audioDeviceId", "1"}, {"outputPath", "x.m4a"}},
         "INVALID_PARAMS"},
        {"StartCapture",
         {{"captureType", "audio"}, {"audioDeviceId", "1"}, {"encodeMaxWidth", "wide"}, {"outputPath", out}},
         "INVALID_PARAMS"},
        {"StartCapture",
         {{"captureType", "audio"}, {"audioDeviceId", "9"}, {"outputPath", out}},
         "AUDIO_DEVICE_FAILED"},
        {"StartCapture",
         {{"captureType", "video"}, {"outputPath", m_output + "/missing/x.mp4"}},
         "OUTPUT_UNWRITABLE"},
        {"OpenAudioInputControl", {{"audioDeviceId", "1"}}, "OK"},
        {"OpenAudioInputControl", {{"audioDeviceId", "2"}}, "AUDIO_DEVICE_FAILED"},
        {"OpenAudioInputControl", {{"audioDeviceId", "9"}}, "AUDIO_DEVICE_FAILED"},
        {"OpenAudioInputControl", {}, "INVALID_PARAMS"},
        {"NoSuchCommand", {}, "INVALID_PARAMS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command(c.command, c.args).code, c.expected) << c.command;
    // None of the refused StartCapture calls may leave a capture behind.
    EXPECT_TRUE(captures().empty());
}

TEST_F(RecordingModuleTest, ScriptedStartErrors)
{
    ASSERT_TRUE(startModule());
    for (const char* code :
         {"AUDIO_DEVICE_FAILED", "OUTPUT_UNWRITABLE", "OUTPUT_DISK_FULL", "TEMP_DISK_FULL"}) {
        // Each pass writes a single startError line, so every code is tried on its own.
        setKnobs(std::string("startError=") + code + "\n");
        const Answer a =
            command("StartCapture", {{"captureType", "video"}, {"outputPath", m_output + "/v.mp4"}});
        EXPECT_EQ(a.code, code);
        // A failed start gives no captureId, and the later check on captures() confirms that no
        // capture was kept.
        EXPECT_TRUE(a.child("captureId").empty());
    }
    EXPECT_TRUE(captures().empty());
}

TEST_F(RecordingModuleTest, ARecordingThatFailsCanStillBeFinalized)
{
    ASSERT_TRUE(startModule());
    for (const char* code : {"AUDIO_DEVICE_FAILED", "TEMP_DISK_FULL"}) {
        // Clears the recordingError left by the previous pass before the next recording starts.
        setKnobs("");
        const std::string id = startRecording(std::string(code) + ".m4a");
        ASSERT_TRUE(waitForSeconds(id, 1)) << code;
        setKnobs(std::string("recordingError=") + code + "\n");
        ASSERT_TRUE(waitForState(id, "RecordingError")) << code;
        EXPECT_EQ(capture(id).error, code);
        // A capture in RecordingError is no longer the current one, so there is nothing to pause.
        EXPECT_EQ(command("PauseCapture").code, "BAD_STATE_CHANGE")
            << "a failed recording is no longer current";
        // Clears the scripted error so that it cannot fail the encoding as well.
        setKnobs("");
        ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
        ASSERT_TRUE(waitForState(id, "Encoded")) << code;
        // At least ten frames, that is, the one second recorded before the error.
        EXPECT_GE(verifiedFrames(m_output + "/" + code + ".m4a", id), 10);
    }
}

TEST_F(RecordingModuleTest, AFailedEncodingCanBeRetargeted)
{
    ASSERT_TRUE(startModule());
    struct Case
    {
        const char* knobs;
        bool removeOutputFolder;
        const char* expectedError;
    };
    const Case cases[] = {
        {"encodingError=OUTPUT_DISK_FULL\n", false, "OUTPUT_DISK_FULL"},
        {"encodingError=TEMP_DISK_FULL\n", false, "TEMP_DISK_FULL"},
        {"", true, "OUTPUT_UNWRITABLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedError);
        // Each case records into its own subfolder of m_output.
        const std::string folder = m_output + "/" + c.expectedError;
        // The folder must exist before the start, because StartCapture refuses a missing output
        // folder with OUTPUT_UNWRITABLE.
        fs::create_directories(folder);
        setKnobs("");
        const std::string id = startRecording(std::string(c.expectedError) + "/rec.m4a");
        // Removed only after the start, so that the failure hits the encoding instead.
        if (c.removeOutputFolder)
            fs::remove_all(folder);
        setKnobs(c.knobs);
        ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
        ASSERT_TRUE(waitForState(id, "EncodingError"));
        EXPECT_EQ(capture(id).error, c.expectedError);
        setKnobs("");
        const std::string moved = m_output + "/moved-" + c.expectedError + ".m4a";
        // Passing an outputPath together with captureId encodes the failed capture again to a new
        // place.
        ASSERT_EQ(command("EncodeCapture", {{"captureId", id}, {"outputPath", moved}}).code, "OK");
        ASSERT_TRUE(waitForState(id, "Encoded"));
        EXPECT_EQ(capture(id).outputPath, moved);
        // A successful encoding resets the error to OK.
        EXPECT_EQ(capture(id).error, "OK");
        // No wait for seconds came before the encoding, so this checks only that the file is well
        // formed, not how long it is.
        EXPECT_GE(verifiedFrames(moved, id), 0);
    }
}

TEST_F(RecordingModuleTest, SlowAnswersAndCrashesCanBeScripted)
{
    ASSERT_TRUE(startModule());
    setKnobs("answerDelayMs=700\n");
    // The delay shows up in the time the command takes.
    EXPECT_GE(command("GetAudioDevices").elapsedMs, 700);
    setKnobs("crashOn=GetCaptures\n");
    // The request fails because the module dies while answering it.
    EXPECT_FALSE(httpGet(m_port, "/GetCaptures", 5000, "127.0.0.1", bearerHeader(m_token)).ok);
    ASSERT_TRUE(m_module.wait(moduleEndLimitMs));
    // 70 is the exit code expected after a scripted crash, as opposed to 0 after a Shutdown.
    EXPECT_EQ(m_module.exitCode(), 70);
}

TEST_F(RecordingModuleTest, ACaptureInterruptedByACrashComesBackIncompleteWithItsData)
{
    ASSERT_TRUE(startModule());
    const std::string id = startRecording("crashed.m4a");
    ASSERT_TRUE(waitForSeconds(id, 2));
    const long recorded = capture(id).seconds;
    // SIGKILL gives the module no chance to save or tidy anything.
    m_module.kill(SIGKILL);
    ASSERT_TRUE(m_module.wait(moduleEndLimitMs));

    LauncherProcess again;
    // Reuses m_temp and m_port, so the new module reads the same saved captures and answers where
    // the first one did.
    ASSERT_TRUE(startModule(again, m_temp, m_port));
    const Capture back = capture(id);
    EXPECT_EQ(back.state, "RecordingIncomplete");
    // Nothing recorded before the kill is lost. The count may even be higher.
    EXPECT_GE(back.seconds, recorded);
    EXPECT_EQ(back.outputPath, m_output + "/crashed.m4a");
    EXPECT_EQ(command("PauseCapture").code, "BAD_STATE_CHANGE")
        << "an incomplete recording does not record on";
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    ASSERT_TRUE(waitForState(id, "Encoded"));
    // At least ten frames per second counted before the kill. For example, recorded = 2 needs at
    // least 20 frames.
    EXPECT_GE(verifiedFrames(m_output + "/crashed.m4a", id), recorded * 10);
}

TEST_F(RecordingModuleTest, ShutdownEndsTheModuleAndKeepsItsCaptures)
{
    ASSERT_TRUE(startModule());
    const std::string encoded = startRecording("done.m4a");
    ASSERT_TRUE(waitForSeconds(encoded, 1));
    ASSERT_EQ(command("EncodeCapture", {{"captureId", encoded}}).code, "OK");
    ASSERT_TRUE(waitForState(encoded, "Encoded"));
    // Set only after the first encoding has finished, so that only the second one is slow.
    setKnobs("encodeMs=600000\n"); // still encoding at the shutdown
    const std::string encoding = startRecording("busy.m4a");
    ASSERT_TRUE(waitForSeconds(encoding, 1));
    ASSERT_EQ(command("EncodeCapture", {{"captureId", encoding}}).code, "OK");
    ASSERT_TRUE(waitForState(encoding, "Encoding"));
    const std::string recording = startRecording("kept.m4a");
    ASSERT_TRUE(waitForSeconds(recording, 1));

    EXPECT_EQ(command("Shutdown").code, "OK");
    ASSERT_TRUE(m_module.wait(moduleEndLimitMs));
    // A Shutdown ends the module with exit code 0, unlike the 70 after a crash.
    EXPECT_EQ(m_module.exitCode(), 0);

    LauncherProcess again;
    ASSERT_TRUE(startModule(again, m_temp, m_port));
    EXPECT_EQ(capture(encoded).state, "Encoded") << "left for the program to drop";
    EXPECT_GE(capture(encoded).seconds, 1);
    // An encoding cut short by the shutdown comes back as RecordingIncomplete, not as an encoding.
    EXPECT_EQ(capture(encoding).state, "RecordingIncomplete");
    EXPECT_GE(capture(encoding).seconds, 1);
    // The interrupted encoding leaves no output and no .part file.
    EXPECT_FALSE(fs::exists(m_output + "/busy.m4a"));
    EXPECT_FALSE(fs::exists(m_output + "/busy.m4a.part"));
    EXPECT_EQ(capture(recording).state, "RecordingIncomplete");
    EXPECT_GE(capture(recording).seconds, 1);

    // What names and holds the recordings is the teacher's alone.
    using fs::perms;
    const struct
    {
        std::string path;
        perms expected;
    } privateFiles[] = {
        {m_temp + "captures.xml", perms::owner_read | perms::owner_write},
        {m_temp + "recmodule.log", perms::owner_read | perms::owner_write},
        {m_temp + "captures", perms::owner_all},
    };
    for (const auto& f : privateFiles)
        EXPECT_EQ(fs::status(f.path).permissions() & perms::all, f.expected) << f.path;
}

namespace {

// The captures as the program reads them (its own XML reader), by id.
std::map<QString, TTrelmCaptureRecord> programsView(const HttpAnswer& http)
{
    // Keyed by id, so a test can look up a capture whatever order the answer lists them in.
    std::map<QString, TTrelmCaptureRecord> list;
    const TTrelmCapturesAnswer a = readCaptures(QByteArray::fromStdString(http.body));
    // EXPECT, not ASSERT, so a parse failure still returns an empty map. The caller's lookup with
    // operator[] then yields a default record, and its comparison fails.
    EXPECT_TRUE(a.answer.parsed) << a.answer.parseError.toStdString() << "\n" << http.body;
    EXPECT_EQ(a.answer.error, Result_OK);
    if (a.captures)
        for (const TTrelmCaptureRecord& c : *a.captures)
            list[c.id] = c;
    return list;
}

} // namespace

// A recording name with control characters (and a backslash, which the escaped form uses) stays
// readable in every answer, is saved, and is listed again with every earlier capture after a
// restart; the file is written under exactly that name.
TEST_F(RecordingModuleTest, ACaptureNamedWithControlCharactersSurvivesARestart)
{
    ASSERT_TRUE(startModule());
    const std::string earlier = startRecording("earlier.m4a");
    ASSERT_TRUE(waitForSeconds(earlier, 1));
    ASSERT_EQ(command("EncodeCapture", {{"captureId", earlier}}).code, "OK");
    ASSERT_TRUE(waitForState(earlier, "Encoded"));

    const std::string name =
        std::string("Lesson \x01 \x1b[31m red\x7f \\u0041 \\ \t\r\n") + "Caf\xC3\xA9.m4a";
    const std::string odd = startRecording(name);
    ASSERT_FALSE(odd.empty());
    ASSERT_TRUE(waitForSeconds(odd, 1));
    const QString expectedPath = QString::fromStdString(m_output + "/" + name);
    EXPECT_EQ(programsView(httpGet(m_port, "/GetCaptures", 5000, "127.0.0.1",
                                   bearerHeader(m_token)))[QString::fromStdString(odd)]
                  .outputPath,
              expectedPath);

    ASSERT_EQ(command("Shutdown").code, "OK");
    ASSERT_TRUE(m_module.wait(moduleEndLimitMs));
    LauncherProcess again;
    ASSERT_TRUE(startModule(again, m_temp, m_port));
    auto listed = programsView(httpGet(m_port, "/GetCaptures", 5000, "127.0.0.1", bearerHeader(m_token)));
    // Exactly the two captures come back, and the saved list held no extra entries.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[QString::fromStdString(earlier)].state, Encoded);
    EXPECT_EQ(listed[QString::fromStdString(odd)].state, RecordingIncomplete);
    EXPECT_EQ(listed[QString::fromStdString(odd)].outputPath, expectedPath);
    ASSERT_EQ(command("EncodeCapture", {{"captureId", odd}}).code, "OK");
    ASSERT_TRUE(waitForState(odd, "Encoded"));
    EXPECT_GE(verifiedFrames(m_output + "/" + name, odd), 10);
    EXPECT_TRUE(fs::exists(m_output + "/earlier.m4a"));
    // No file set aside as unreadable, so the saved list was read back as written.
    for (const auto& entry : fs::directory_iterator(m_temp))
        EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();
    // The module's log names the capture too, with its control characters escaped: a line break in
    // a name cannot start a line of its own.
    const std::string log = readFile(m_temp + "recmodule.log");
    EXPECT_NE(log.find("red\\u007F \\\\u0041"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x01'), std::string::npos);
    EXPECT_EQ(log.find("\r"), std::string::npos);
}

// A list that cannot be read (cut off, empty, or holding a control character as an older module
// wrote it) is kept aside under another name, and every capture comes back from its own file:
// the encoded one as it was, the one still recording as incomplete with all it recorded.
TEST_F(RecordingModuleTest, AnUnreadableCaptureListIsKeptAsideAndTheCapturesComeBack)
{
    ASSERT_TRUE(startModule());
    const std::string encoded = startRecording("encoded.m4a");
    ASSERT_TRUE(waitForSeconds(encoded, 1));
    ASSERT_EQ(command("EncodeCapture", {{"captureId", encoded}}).code, "OK");
    ASSERT_TRUE(waitForState(encoded, "Encoded"));
    const std::string recording = startRecording("recording.mp4", "audiovideo");
    ASSERT_TRUE(waitForSeconds(recording, 1));
    ASSERT_EQ(command("Shutdown").code, "OK");
    ASSERT_TRUE(m_module.wait(moduleEndLimitMs));
    // The list as a clean Shutdown saved it, used as the base for the damaged versions below.
    const std::string list = readFile(m_temp + "captures.xml");
    ASSERT_NE(list.find(recording), std::string::npos);

    struct Case
    {
        const char* name;
        std::string content;
    };
    std::string withControl = list;
    // Puts a raw control byte inside the recording's file name in the saved list.
    withControl.insert(withControl.find("recording.mp4"), "\x01");
    const Case cases[] = {
        {"cut off", list.substr(0, list.size() / 2)},
        {"empty", ""},
        {"raw control character", withControl},
        {"not a capture list", "<?xml version=\"1.0\"?><html/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file set aside in the previous pass, so each case finds exactly one.
        for (const auto& entry : fs::directory_iterator(m_temp))
            if (entry.path().filename().string().starts_with("captures.xml.unreadable"))
                fs::remove(entry.path());
        // Replaces the saved list with this case's content before the restart.
        std::ofstream(m_temp + "captures.xml", std::ios::binary | std::ios::trunc) << c.content;

        LauncherProcess again;
        ASSERT_TRUE(startModule(again, m_temp, m_port));
        const std::vector<Capture> back = captures();
        ASSERT_EQ(back.size(), 2u);
        // The captures come back in the order they were started: the encoded one first.
        EXPECT_EQ(back[0].id, encoded);
        EXPECT_EQ(back[0].state, "Encoded");
        EXPECT_EQ(back[0].outputPath, m_output + "/encoded.m4a");
        EXPECT_EQ(back[1].id, recording);
        EXPECT_EQ(back[1].state, "RecordingIncomplete");
        EXPECT_EQ(back[1].outputPath, m_output + "/recording.mp4");
        EXPECT_GE(back[1].seconds, 1);

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(m_temp))
            if (entry.path().filename().string().starts_with("captures.xml.unreadable"))
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        // The set-aside file keeps the damaged content byte for byte, and the log names it.
        EXPECT_EQ(readFile(aside[0]), c.content);
        EXPECT_NE(readFile(m_temp + "recmodule.log").find("kept as " + aside[0].filename().string()),
                  std::string::npos);

        // Frees m_temp and m_port for the next start. A second module on them would be refused
        // with -103 or -104.
        ASSERT_EQ(command("Shutdown").code, "OK");
        ASSERT_TRUE(again.wait(moduleEndLimitMs));
    }

    LauncherProcess last;
    ASSERT_TRUE(startModule(last, m_temp, m_port));
    // After every restore, the incomplete recording still encodes from its own data.
    ASSERT_EQ(command("EncodeCapture", {{"captureId", recording}}).code, "OK");
    ASSERT_TRUE(waitForState(recording, "Encoded"));
    EXPECT_GE(verifiedFrames(m_output + "/recording.mp4", recording), 10);
}

TEST_F(RecordingModuleTest, TheModuleEndsWithTheProgram)
{
    // The child only waits in pause() until it is killed, standing in for the program the module
    // watches.
    const pid_t program = fork();
    if (program == 0) {
        pause();
        _exit(0);
    }
    // Passes the child's pid, so the module watches it instead of this test process.
    ASSERT_TRUE(startModule(m_module, m_temp, m_port, program));
    kill(program, SIGKILL);
    // Reaps the child, so it does not linger as a zombie of this process.
    waitpid(program, nullptr, 0);
    ASSERT_TRUE(m_module.wait(moduleEndLimitMs));
    // The end of the watched program counts as a normal end, with exit code 0.
    EXPECT_EQ(m_module.exitCode(), 0);
}
