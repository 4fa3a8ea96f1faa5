#pragma once

#include "LauncherProcess.h"

#include <QTemporaryDir>
#include <memory>
#include <string>

// What tests of real recordings share: the tools on the PATH, a shell, ffprobe's view of a file,
// and a private screen and sound server to record from.

// The full path of `name` on the PATH, or "" when it is not installed.
std::string findProgram(const std::string& name);

// Runs a shell command line and returns what it wrote (standard error included).
std::string shell(const std::string& command, int* status = nullptr);

// `text` quoted for the shell.
std::string quoted(const std::string& text);

// What ffprobe and ffmpeg's volumedetect say about a recording.
struct Probe
{
    int videoStreams = 0, audioStreams = 0, width = 0;
    double seconds = 0, meanVolumeDb = -999;
};
Probe probe(const std::string& file);

// Whether any process but this one still runs with `text` on its command line (an ffmpeg left
// behind).
bool processMentions(const std::string& text);

// One Xvfb screen with a moving test picture, and one PulseAudio server with a null sink that a
// 440 Hz tone plays into; both private to this test program.
class ScreenAndSound
{
public:
    ScreenAndSound();
    ~ScreenAndSound();

    std::string missing; // tools not installed
    std::string problem; // installed, but could not be started
    std::string display;
    LauncherProcess::Environment sound; // what a client of the sound server needs in its environment

private:
    QTemporaryDir m_dir;
    LauncherProcess m_pulse;
    std::unique_ptr<LauncherProcess> m_x;
    LauncherProcess m_picture;
};

// A test suite recording from one ScreenAndSound, started before its first test and stopped
// after its last.
template <class Base> class WithScreenAndSound : public Base
{
protected:
    static void SetUpTestSuite() { s_env = std::make_unique<ScreenAndSound>(); }
    static void TearDownTestSuite() { s_env.reset(); }

    inline static std::unique_ptr<ScreenAndSound> s_env;
};
