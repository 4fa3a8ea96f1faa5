// The recording module's ffmpeg backend, recording for real: an Xvfb screen with a moving picture
// and a private PulseAudio server whose null sink plays a tone. Recordings are kept small (a
// 320x240 screen, a few seconds) for a busy machine; speed is measured in bench/recording.
#include "RecordingModuleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string findProgram(const std::string& name)
{
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString path = dir + QLatin1Char('/') + QString::fromStdString(name);
        if (QFileInfo(path).isExecutable())
            return path.toStdString();
    }
    return {};
}

// Runs a shell command line and returns what it wrote (standard error included).
std::string shell(const std::string& command, int* status = nullptr)
{
    std::string text;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        text.append(buffer, n);
    const int s = pclose(p);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return text;
}

std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// What ffprobe and ffmpeg's volumedetect say about a recording.
struct Probe
{
    int videoStreams = 0, audioStreams = 0, width = 0;
    double seconds = 0, meanVolumeDb = -999;
};

Probe probe(const std::string& file)
{
    Probe p;
    const QString text = QString::fromStdString(
        shell("ffprobe -v error -show_entries stream=codec_type,width:format=duration -of default=nw=1 " +
              quoted(file)));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line == QStringLiteral("codec_type=video"))
            ++p.videoStreams;
        else if (line == QStringLiteral("codec_type=audio"))
            ++p.audioStreams;
        else if (line.startsWith(QStringLiteral("width=")))
            p.width = line.mid(6).toInt();
        else if (line.startsWith(QStringLiteral("duration=")))
            p.seconds = line.mid(9).toDouble();
    }
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("mean_volume: (-?[0-9.]+) dB"))
            .match(QString::fromStdString(shell("ffmpeg -hide_banner -nostats -i " + quoted(file) +
                                                " -vn -af volumedetect -f null -")));
    if (m.hasMatch())
        p.meanVolumeDb = m.captured(1).toDouble();
    return p;
}

// Whether any process still runs with `text` on its command line (an ffmpeg left behind).
bool processMentions(const std::string& text)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmdline.find(text) != std::string::npos && cmdline.find("setpriv") == std::string::npos &&
            entry.path().filename() != std::to_string(getpid()))
            return true;
    }
    return false;
}

// One Xvfb screen with a moving test picture, and one PulseAudio server with a null sink that a
// 440 Hz tone plays into; both private to this test program.
class ScreenAndSound
{
public:
    ScreenAndSound()
    {
        for (const char* tool : {"Xvfb", "ffmpeg", "ffprobe", "pulseaudio", "pactl"})
            if (findProgram(tool).empty())
                missing += std::string(missing.empty() ? "" : ", ") + tool;
        if (!missing.empty())
            return;
        const std::string dir = m_dir.path().toStdString();
        sound = {{"HOME", dir},
                 {"PULSE_RUNTIME_PATH", dir + "/pulse"},
                 {"PULSE_SERVER", "unix:" + dir + "/pulse.sock"}};
        m_pulse.start(findProgram("pulseaudio"),
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
                       "-L", "module-native-protocol-unix socket=" + dir + "/pulse.sock auth-anonymous=1",
                       "-L", "module-null-sink sink_name=podeska_test", "-L",
                       "module-sine sink=podeska_test frequency=440"},
                      dir, sound);
        // A display number nobody uses: Xvfb ends at once when it is taken, and the next is tried.
        for (int n = 100 + getpid() % 400; display.empty() && n < 1000; n += 7) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                continue;
            auto x = std::make_unique<LauncherProcess>();
            x->start(findProgram("Xvfb"),
                     {":" + std::to_string(n), "-screen", "0", "320x240x24", "-nolisten", "tcp"}, dir);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (x->running() && !std::filesystem::exists(socket) &&
                   std::chrono::steady_clock::now() < deadline)
                x->wait(50);
            if (x->running() && std::filesystem::exists(socket)) {
                display = ":" + std::to_string(n);
                m_x = std::move(x);
            }
        }
        const std::string pactl = "PULSE_SERVER=unix:" + dir + "/pulse.sock pactl info >/dev/null";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        int status = 1;
        while (m_pulse.running() && std::chrono::steady_clock::now() < deadline &&
               (shell(pactl, &status), status))
            std::this_thread::sleep_for(100ms);
        if (status != 0)
            problem = "the private PulseAudio server did not start: " + m_pulse.output();
        else if (display.empty())
            problem = "no Xvfb display could be started";
        if (const std::string ffplay = findProgram("ffplay"); problem.empty() && !ffplay.empty())
            m_picture.start(ffplay,
                            {"-loglevel", "error", "-noborder", "-left", "0", "-top", "0", "-f", "lavfi",
                             "-i", "testsrc=size=320x240:rate=10"},
                            dir, {{"DISPLAY", display}, {"SDL_AUDIODRIVER", "dummy"}});
    }

    std::string missing; // tools not installed
    std::string problem; // installed, but could not be started
    std::string display;
    LauncherProcess::Environment sound;

private:
    QTemporaryDir m_dir;
    LauncherProcess m_pulse;
    std::unique_ptr<LauncherProcess> m_x;
    LauncherProcess m_picture;
};

} // namespace

class FfmpegRecordingTest : public RecordingModuleTest
{
protected:
    static void SetUpTestSuite() { s_env = new ScreenAndSound; }
    static void TearDownTestSuite()
    {
        delete s_env;
        s_env = nullptr;
    }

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

    static ScreenAndSound* s_env;
};

ScreenAndSound* FfmpegRecordingTest::s_env = nullptr;

TEST_F(FfmpegRecordingTest, TheEnvironmentCheckNeedsFfmpeg)
{
    EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, {"-test"}, m_environment), 0);
    std::string output;
    auto without = m_environment;
    without.push_back({"RECMODULE_FFMPEG", m_dir.path().toStdString() + "/no-ffmpeg"});
    EXPECT_EQ(runLauncher(RECMODULE_BIN_DIR, {"-test"}, without, &output), 1 - 100); // the launcher's r - 100
    EXPECT_NE(output.find("not found"), std::string::npos) << output;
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
    std::this_thread::sleep_for(6s);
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

TEST_F(FfmpegRecordingTest, AFullTemporaryFolderStopsTheRecordingAndKeepsWhatWasRecorded)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "Mounting a small temporary folder needs root";
    const std::string small = m_dir.path().toStdString() + "/small";
    std::filesystem::create_directories(small);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=32m"), 0) << strerror(errno);
    struct Unmount
    {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    m_temp = small + "/temp/";

    ASSERT_TRUE(startModule());
    const Answer started = start("audio", m_output + "/full.m4a", toneSource());
    ASSERT_EQ(started.code, "OK");
    const std::string id = started.child("captureId");
    std::this_thread::sleep_for(3s);
    // Something else fills the disk: less than the module's reserve (8 MB) stays free.
    struct statvfs fs
    {
    };
    ASSERT_EQ(statvfs(small.c_str(), &fs), 0);
    const long long fill = static_cast<long long>(fs.f_bavail) * fs.f_frsize - 4'000'000;
    ASSERT_EQ(shell("fallocate -l " + std::to_string(fill) + " " + quoted(small + "/filler")), "");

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
    const std::string answer =
        shell("setpriv --reuid=nobody --regid=nogroup --clear-groups curl -s -o /dev/null "
              "-w '%{http_code}' " +
              quoted(url));
    EXPECT_EQ(answer, "403");
    EXPECT_TRUE(captures().empty());
    EXPECT_NE(log().find("Refused /StartCapture"), std::string::npos) << log();
    // The module's own user is still served.
    EXPECT_EQ(shell("curl -s -o /dev/null -w '%{http_code}' " + quoted(url)), "200");
    EXPECT_EQ(captures().size(), 1u);
}
