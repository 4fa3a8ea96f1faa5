// The recording module's ffmpeg backend, recording for real: an Xvfb screen with a moving picture
// and a private PulseAudio server whose null sink plays a tone. Recordings are kept small (a
// 320x240 screen, a few seconds) for a busy machine; speed is measured in bench/recording.
#include "RealRecording.h"
#include "RecordingModuleFixture.h"

#include <QDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

class FfmpegRecordingTest : public WithScreenAndSound<RecordingModuleTest>
{
protected:
    void SetUp() override
    {
        RecordingModuleTest::SetUp();
        if (!s_env->missing.empty())
            GTEST_SKIP() << "Real recordings need " << s_env->missing << " (scripts/deps.sh installs them)";
        ASSERT_TRUE(s_env->problem.empty()) << s_env->problem;
        m_environment = s_env->sound;
        m_environment.push_back({"DISPLAY", s_env->display});
        m_environment.push_back({"RECMODULE_BACKEND", "ffmpeg"});
        m_environment.push_back({"RECMODULE_SEGMENT_SECONDS", "2"});
        m_environment.push_back({"RECMODULE_TEMP_RESERVE_BYTES", "8000000"});
        m_waitLimit = 60s;
    }

    // The id of the null sink's monitor, the source that hears the tone.
    std::string toneSource()
    {
        const Answer a = command("GetAudioDevices");
        const QDomElement list = a.doc.documentElement().firstChildElement("audio-devices");
        for (QDomElement e = list.firstChildElement("audio-device"); !e.isNull();
             e = e.nextSiblingElement("audio-device"))
            if (e.firstChildElement("name").text() == QStringLiteral("Monitor of Null Output"))
                return e.firstChildElement("id").text().toStdString();
        return {};
    }

    Answer start(const std::string& type, const std::string& file, const std::string& source)
    {
        std::vector<std::pair<std::string, std::string>> args = {{"captureType", type}};
        if (type != "video")
            args.push_back({"audioDeviceId", source});
        args.insert(args.end(),
                    {{"encodeFramesPerSec", "10"}, {"encodeMaxWidth", "240"}, {"outputPath", file}});
        return command("StartCapture", args);
    }

    bool encoded(const std::string& id)
    {
        return waitForCapture(
                   id, [](const Capture& c) { return c.state == "Encoded" || c.state == "EncodingError"; }) &&
               capture(id).state == "Encoded";
    }

    std::string log() const
    {
        std::ifstream in(m_temp + "recmodule.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// A folder of `size` (as mount(8) writes it) on a tmpfs of its own, unmounted when it goes.
struct SmallFolder
{
    SmallFolder(std::string folder, const char* size) : path(std::move(folder))
    {
        std::filesystem::create_directories(path);
        mounted = mount("tmpfs", path.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
        error = mounted ? "" : strerror(errno);
    }
    ~SmallFolder()
    {
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
    }
    // Takes all its free space but `leave` bytes, as another program writing there would: "", or
    // what went wrong.
    std::string fillLeaving(long long leave) const
    {
        struct statvfs fs
        {
        };
        if (statvfs(path.c_str(), &fs) != 0)
            return strerror(errno);
        const long long fill = static_cast<long long>(fs.f_bavail) * fs.f_frsize - leave;
        return shell("fallocate -l " + std::to_string(fill) + " " + quoted(path + "/filler"));
    }
    std::string path;
    bool mounted = false;
    std::string error;
};

TEST_F(FfmpegRecordingTest, TheEnvironmentCheckNeedsFfmpeg)
{
    EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, {"-test"}, m_environment), 0);
    std::string output;
    auto without = m_environment;
    without.push_back({"RECMODULE_FFMPEG", m_dir.path().toStdString() + "/no-ffmpeg"});
    EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, {"-test"}, without, &output), 1 - 100); // the launcher's r - 100
    EXPECT_NE(output.find("not found"), std::string::npos) << output;
}

// "-test" fails (run's 3, the launcher's -97) only when nothing at all can be recorded: no screen
// (DISPLAY unset, or naming an X server that does not answer) and no sound (no sound server
// answers). With either one it passes, and its line on standard error says which.
TEST_F(FfmpegRecordingTest, TheEnvironmentCheckFailsOnlyWhenNothingCanBeRecorded)
{
    int dead = 99;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(dead)))
        ++dead;
    const std::string deadDisplay = ":" + std::to_string(dead);
    const std::string noServer = m_dir.path().toStdString() + "/no-sound-server";
    const LauncherProcess::Environment noSound = {{"HOME", noServer},
                                                  {"PULSE_RUNTIME_PATH", noServer},
                                                  {"PULSE_SERVER", "unix:" + noServer + "/native"}};
    struct Case
    {
        const char* name;
        std::string display;
        bool sound;
        int expected;
        const char* says;
    };
    const Case cases[] = {
        {"no display, no sound server", "", false, 3 - 100, "nothing can be recorded"},
        {"dead display, no sound server", deadDisplay, false, 3 - 100, "cannot be opened"},
        {"dead display, sound", deadDisplay, true, 0, "sound only"},
        {"display only", s_env->display, false, 0, "screen only"},
        {"sound only", "", true, 0, "sound only"},
        {"both", s_env->display, true, 0, "screen and sound can be recorded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LauncherProcess::Environment environment = c.sound ? s_env->sound : noSound;
        environment.push_back({"DISPLAY", c.display});
        environment.push_back({"RECMODULE_BACKEND", "ffmpeg"});
        std::string output;
        EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, {"-test"}, environment, &output), c.expected) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

TEST_F(FfmpegRecordingTest, RecordsScreenAndSoundIntoAPlayableMp4)
{
    ASSERT_TRUE(startModule());
    const std::string source = toneSource();
    ASSERT_FALSE(source.empty());
    const std::string file = m_output + "/Lesson 1.mp4";
    const Answer started = start("audiovideo", file, source);
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    const auto began = std::chrono::steady_clock::now();

    // While it records, the capture carries the input's level: the tone, well above silence.
    EXPECT_TRUE(waitForCapture(id, [](const Capture& c) { return c.inputLevel > -40; }))
        << capture(id).inputLevel;

    std::this_thread::sleep_until(began + 10s);
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    ASSERT_TRUE(encoded(id)) << log();
    const Probe p = probe(file);
    EXPECT_EQ(p.videoStreams, 1);
    EXPECT_EQ(p.audioStreams, 1);
    EXPECT_NEAR(p.seconds, 10.0, 0.5);
    EXPECT_EQ(p.width, 240);
    EXPECT_GT(p.meanVolumeDb, -40);
    EXPECT_EQ(capture(id).seconds, 10);
    // The segments go once the recording is encoded; no temporary file is left beside the output.
    EXPECT_FALSE(std::filesystem::exists(m_temp + "captures/" + id));
    EXPECT_EQ(QDir(QString::fromStdString(m_output)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// Without an X display (a Wayland session without XWayland) sound is still recorded; the pause
// is left out of the file; an output folder that is missing fails the encoding, which works once
// a good folder is named.
TEST_F(FfmpegRecordingTest, SoundOnlyWithoutADisplayLeavesOutThePause)
{
    m_environment.push_back({"DISPLAY", ""});
    ASSERT_TRUE(startModule());
    const std::string source = toneSource();
    EXPECT_EQ(start("audiovideo", m_output + "/picture.mp4", source).code, "INVALID_PARAMS");
    EXPECT_NE(log().find("DISPLAY is not set"), std::string::npos) << log();

    const Answer started = start("audio", m_output + "/sound.m4a", source);
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    const auto began = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    ASSERT_EQ(command("PauseCapture").code, "OK");
    const auto paused = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(3s);
    ASSERT_EQ(command("UnPauseCapture").code, "OK");
    const auto resumed = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const std::chrono::duration<double> recorded =
        std::chrono::steady_clock::now() - began - (resumed - paused);

    const std::string missing = m_dir.path().toStdString() + "/gone/sound.m4a";
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}, {"outputPath", missing}}).code, "OK");
    ASSERT_TRUE(waitForState(id, "EncodingError"));
    EXPECT_EQ(capture(id).error, "OUTPUT_UNWRITABLE");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}, {"outputPath", m_output + "/sound.m4a"}}).code,
              "OK");
    ASSERT_TRUE(encoded(id)) << log();

    const Probe p = probe(m_output + "/sound.m4a");
    EXPECT_EQ(p.videoStreams, 0);
    EXPECT_EQ(p.audioStreams, 1);
    EXPECT_NEAR(p.seconds, recorded.count(), 0.5);
    EXPECT_GT(p.meanVolumeDb, -40);
}

// A picture-only capture, so that type is recorded for real too.
TEST_F(FfmpegRecordingTest, AKilledModuleLeavesAnIncompleteCaptureThatStillEncodes)
{
    ASSERT_TRUE(startModule());
    const Answer started = start("video", m_output + "/crash.mp4", {});
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    ASSERT_TRUE(waitForSeconds(id, 6)); // six seconds into the recording
    m_module.kill(SIGKILL);
    ASSERT_TRUE(m_module.wait(30000));
    // Its ffmpeg dies with it instead of recording on unseen.
    EXPECT_TRUE(waitUntil([&] { return !processMentions(m_temp + "captures/" + id); }, 10000));

    LauncherProcess again;
    ASSERT_TRUE(startModule(again, m_temp, m_port));
    const Capture c = capture(id);
    EXPECT_EQ(c.state, "RecordingIncomplete");
    EXPECT_GE(c.seconds, 4);
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    ASSERT_TRUE(encoded(id)) << log();
    const Probe p = probe(m_output + "/crash.mp4");
    EXPECT_EQ(p.videoStreams, 1);
    EXPECT_EQ(p.audioStreams, 0);
    EXPECT_GE(p.seconds, 4.0);
}

// The program (the process the launcher watches) is killed: the module ends with it, and the next
// start gives the recording back.
TEST_F(FfmpegRecordingTest, WhenTheProgramIsKilledTheModuleEndsAndKeepsTheRecording)
{
    LauncherProcess program;
    ASSERT_TRUE(program.start(findProgram("sleep"), {"600"}, m_dir.path().toStdString()));
    ASSERT_TRUE(startModule(m_module, m_temp, m_port, program.pid()));
    const Answer started = start("audio", m_output + "/orphan.m4a", toneSource());
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    ASSERT_TRUE(waitForSeconds(id, 4));
    program.kill(SIGKILL);
    ASSERT_TRUE(m_module.wait(30000));
    EXPECT_TRUE(waitUntil([&] { return !processMentions(m_temp + "captures/" + id); }, 10000));

    LauncherProcess again;
    ASSERT_TRUE(startModule(again, m_temp, m_port));
    EXPECT_EQ(capture(id).state, "RecordingIncomplete");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    ASSERT_TRUE(encoded(id)) << log();
    const Probe p = probe(m_output + "/orphan.m4a");
    EXPECT_EQ(p.audioStreams, 1);
    EXPECT_GE(p.seconds, 3.5);
}

// The output folder fills while encoding: OUTPUT_DISK_FULL, no partial file left behind, and the
// recording encodes once a folder with room is named. Progress only grows on the way.
TEST_F(FfmpegRecordingTest, AFullOutputFolderFailsTheEncodingAndTheCaptureStaysEncodable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Mounting a small output folder needs root";
    const SmallFolder folder(m_dir.path().toStdString() + "/small-output", "4m");
    ASSERT_TRUE(folder.mounted) << folder.error;
    const std::string& small = folder.path;

    m_environment.push_back({"RECMODULE_OUTPUT_RESERVE_BYTES", "0"});
    ASSERT_TRUE(startModule());
    const Answer started = start("audio", small + "/full.m4a", toneSource());
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    ASSERT_TRUE(waitForSeconds(id, 4));
    // No room left at all, which the module's own check (told to ask for no free space here) does
    // not see coming: a sine tone encodes into very few bytes.
    ASSERT_EQ(folder.fillLeaving(0), "");

    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    ASSERT_TRUE(waitForState(id, "EncodingError")) << log();
    EXPECT_EQ(capture(id).error, "OUTPUT_DISK_FULL");
    EXPECT_EQ(QDir(QString::fromStdString(small)).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("filler")});

    std::vector<Capture> seen;
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}, {"outputPath", m_output + "/room.m4a"}}).code,
              "OK");
    ASSERT_TRUE(waitForCapture(
        id, [](const Capture& c) { return c.state == "Encoded" || c.state == "EncodingError"; }, &seen));
    ASSERT_EQ(capture(id).state, "Encoded") << log();
    long last = 0;
    for (const Capture& c : seen) {
        EXPECT_GE(c.percent, last);
        EXPECT_LE(c.percent, 100);
        last = c.percent;
    }
    EXPECT_GE(probe(m_output + "/room.m4a").seconds, 3.5);
}

TEST_F(FfmpegRecordingTest, AFullTemporaryFolderStopsTheRecordingAndKeepsWhatWasRecorded)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Mounting a small temporary folder needs root";
    const SmallFolder folder(m_dir.path().toStdString() + "/small", "32m");
    ASSERT_TRUE(folder.mounted) << folder.error;
    const std::string& small = folder.path;
    m_temp = small + "/temp/";

    ASSERT_TRUE(startModule());
    const Answer started = start("audio", m_output + "/full.m4a", toneSource());
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    ASSERT_TRUE(waitForSeconds(id, 3));
    // Something else fills the disk: less than the module's reserve (8 MB) stays free.
    ASSERT_EQ(folder.fillLeaving(4'000'000), "");

    ASSERT_TRUE(waitForState(id, "RecordingError"));
    EXPECT_EQ(capture(id).error, "TEMP_DISK_FULL");
    ASSERT_EQ(command("EncodeCapture", {{"captureId", id}}).code, "OK");
    ASSERT_TRUE(encoded(id)) << log();
    const Probe p = probe(m_output + "/full.m4a");
    EXPECT_EQ(p.audioStreams, 1);
    EXPECT_GE(p.seconds, 2.5);
    ASSERT_EQ(command("Shutdown").code, "OK");
    EXPECT_TRUE(m_module.wait(30000));
}

TEST_F(FfmpegRecordingTest, AudioDeviceIdsStayTheSameAcrossRestarts)
{
    std::vector<std::string> seen;
    for (int run = 0; run < 3; ++run) {
        LauncherProcess module;
        ASSERT_TRUE(startModule(module, m_temp, m_port));
        const Answer a = command("GetAudioDevices");
        EXPECT_EQ(a.code, "OK");
        seen.push_back(a.doc.documentElement().firstChildElement("audio-devices").text().toStdString() + " " +
                       toneSource());
        ASSERT_EQ(command("Shutdown").code, "OK");
        ASSERT_TRUE(module.wait(30000));
    }
    EXPECT_NE(seen[0].find("Monitor of Null Output"), std::string::npos) << seen[0];
    if (findProgram("pavucontrol").empty()) {
        // Without the desktop's sound settings an input is not controllable, and opening fails.
        EXPECT_NE(seen[0].find("false"), std::string::npos) << seen[0];
        LauncherProcess module;
        ASSERT_TRUE(startModule(module, m_temp, m_port));
        EXPECT_EQ(command("OpenAudioInputControl", {{"audioDeviceId", toneSource()}}).code,
                  "AUDIO_DEVICE_FAILED");
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
}

TEST_F(FfmpegRecordingTest, RequestsFromAnotherUserAreRefused)
{
    if (geteuid() != 0 || findProgram("setpriv").empty() || findProgram("curl").empty())
        GTEST_SKIP() << "Sending as another user needs root, setpriv and curl";
    ASSERT_TRUE(startModule());
    const std::string url =
        "http://127.0.0.1:" + std::to_string(m_port) +
        "/StartCapture?captureType=audio&audioDeviceId=" + toneSource() +
        "&encodeFramesPerSec=10&encodeMaxWidth=240&outputPath=" + percentEncode(m_output + "/x.m4a");
    // Even with the module's secret, as if it had leaked.
    const std::string secret = " -H " + quoted("Authorization: Bearer " + m_token) + " ";
    const std::string answer =
        shell("setpriv --reuid=nobody --regid=nogroup --clear-groups curl -s -o /dev/null "
              "-w '%{http_code}'" +
              secret + quoted(url));
    EXPECT_EQ(answer, "403");
    EXPECT_TRUE(captures().empty());
    EXPECT_NE(log().find("Refused /StartCapture"), std::string::npos) << log();
    // The module's own user is still served.
    EXPECT_EQ(shell("curl -s -o /dev/null -w '%{http_code}'" + secret + quoted(url)), "200");
    EXPECT_EQ(captures().size(), 1u);
}
