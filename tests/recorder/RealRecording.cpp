/*
 * Helpers for tests that record for real: finding tools on the PATH, running shell lines, reading
 * stream counts, width, duration and mean volume of a file through ffprobe and ffmpeg, and
 * scanning /proc for leftover processes. ScreenAndSound sets up a private PulseAudio server, an
 * Xvfb display and, when ffplay exists, a test picture on it. It never fails a test itself; it
 * reports through missing and problem. The PulseAudio server starts first, then a display is
 * searched for, then the test waits for the server to answer, and the picture starts only when
 * nothing went wrong.
 */
#include "RealRecording.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

std::string findProgram(const std::string& name)
{
    // Empty PATH entries are skipped, and the first executable match in PATH order wins.
    for (const QString& dir : qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString path = dir + QLatin1Char('/') + QString::fromStdString(name);
        if (QFileInfo(path).isExecutable())
            return path.toStdString();
    }
    return {};
}

std::string shell(const std::string& command, int* status)
{
    std::string text;
    // Standard error joins standard output in the pipe. *status becomes -1 after a death by signal
    // and is left untouched when popen fails.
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
    // Each embedded quote closes the quoting, adds an escaped quote and reopens: it's becomes
    // 'it'\''s'.
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Probe probe(const std::string& file)
{
    Probe p;
    const QString text = QString::fromStdString(
        shell("ffprobe -v error -show_entries stream=codec_type,width:format=duration -of default=nw=1 " +
              quoted(file)));
    // With nw=1, each value comes as a bare key=value line. When several video streams exist, the
    // last one's width is kept.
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
    // meanVolumeDb stays -999 when ffmpeg reports no mean volume, as for a file without sound.
    if (m.hasMatch())
        p.meanVolumeDb = m.captured(1).toDouble();
    return p;
}

bool processMentions(const std::string& text)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        // cmdline holds the arguments separated by NULs, so text is matched anywhere across them.
        // A process that ended during the scan reads as empty.
        const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Command lines containing "setpriv" and this process itself are not counted.
        if (cmdline.find(text) != std::string::npos && cmdline.find("setpriv") == std::string::npos &&
            entry.path().filename() != std::to_string(getpid()))
            return true;
    }
    return false;
}

ScreenAndSound::ScreenAndSound()
{
    for (const char* tool : {"Xvfb", "ffmpeg", "ffprobe", "pulseaudio", "pactl"})
        if (findProgram(tool).empty())
            missing += std::string(missing.empty() ? "" : ", ") + tool;
    // Nothing is started when any tool is missing.
    if (!missing.empty())
        return;
    const std::string dir = m_dir.path().toStdString();
    // HOME and the runtime path inside the temporary folder keep this server apart from any other
    // on the machine.
    sound = {{"HOME", dir},
             {"PULSE_RUNTIME_PATH", dir + "/pulse"},
             {"PULSE_SERVER", "unix:" + dir + "/pulse.sock"}};
    // -n loads no default configuration, --daemonize=no keeps the server as the tracked child, and
    // a sine source plays 440 Hz into a null sink.
    m_pulse.start(findProgram("pulseaudio"),
                  {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disallow-exit",
                   "-L", "module-native-protocol-unix socket=" + dir + "/pulse.sock auth-anonymous=1", "-L",
                   "module-null-sink sink_name=podeska_test", "-L",
                   "module-sine sink=podeska_test frequency=440"},
                  dir, sound);
    // A display number nobody uses: Xvfb ends at once when it is taken, and the next is tried.
    for (int n = 100 + getpid() % 400; display.empty() && n < 1000; n += 7) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
            continue;
        // A candidate that fails is destroyed at the end of this pass, which kills it.
        auto x = std::make_unique<LauncherProcess>();
        x->start(findProgram("Xvfb"),
                 {":" + std::to_string(n), "-screen", "0", "320x240x24", "-nolisten", "tcp"}, dir);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The loop waits until the socket appears, Xvfb ends, or 10 s pass; x->wait(50) serves as
        // the pause.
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
    // The comma operator runs pactl first and then tests its status; the loop stops on success, on
    // the server's end, or after 20 s.
    while (m_pulse.running() && std::chrono::steady_clock::now() < deadline &&
           (shell(pactl, &status), status))
        std::this_thread::sleep_for(100ms);
    // A sound failure is reported ahead of a missing display.
    if (status != 0)
        problem = "the private PulseAudio server did not start: " + m_pulse.output();
    else if (display.empty())
        problem = "no Xvfb display could be started";
    // Without ffplay the display shows no picture. SDL_AUDIODRIVER=dummy keeps ffplay away from
    // the sound server.
    if (const std::string ffplay = findProgram("ffplay"); problem.empty() && !ffplay.empty())
        m_picture.start(ffplay,
                        {"-loglevel", "error", "-noborder", "-left", "0", "-top", "0", "-f", "lavfi", "-i",
                         "testsrc=size=320x240:rate=10"},
                        dir, {{"DISPLAY", display}, {"SDL_AUDIODRIVER", "dummy"}});
}

// Members go in reverse order: the picture, the display and PulseAudio are each killed before the
// temporary folder is removed.
ScreenAndSound::~ScreenAndSound() = default;
