// The program's recording module manager driving the real launcher and module, recording the
// screen and sound for real. The module is killed in the middle of a recording; the manager
// starts it again by itself, and the recording comes back incomplete and still encodes.
#include "LauncherSandbox.h"
#include "Processes.h"
#include "RealRecording.h"
#include "SkipOrFail.h"
#include "TestUtils.h"
#include "TrelmManager.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class RecordingThroughProgramTest : public WithScreenAndSound<testing::Test>
{
protected:
    void SetUp() override
    {
        // Skips, or fails in CI, when the launcher, runtime or module archive has not been built.
        if (!LauncherSandbox::available())
            SKIP_OR_FAIL_IN_CI("launcher, runtime or module archive not built beside the tests");
        if (!s_env->missing.empty())
            GTEST_SKIP() << "Real recordings need " << s_env->missing << " (scripts/deps.sh installs them)";
        // Missing tools only skip the test, but any other problem with the screen and sound
        // environment fails it.
        ASSERT_TRUE(s_env->problem.empty()) << s_env->problem;
        m_box = std::make_unique<LauncherSandbox>();
        // The launcher inherits this environment: the real backend, this test's screen and sound.
        qputenv("RECMODULE_BACKEND", "ffmpeg");
        qputenv("RECMODULE_SEGMENT_SECONDS", "2");
        qputenv("RECMODULE_TEMP_RESERVE_BYTES", "8000000");
        qputenv("DISPLAY", QByteArray::fromStdString(s_env->display));
        for (const auto& [name, value] : s_env->sound)
            qputenv(name.c_str(), QByteArray::fromStdString(value));
    }

    void TearDown() override
    {
        // Shuts the manager down and resets its settings to defaults, so the next test starts from
        // a fresh manager.
        TTrelmManager::shutdown();
        TTrelmManager::setSettings(TTrelmSettings());
    }

    TTrelmTask task(const QString& id)
    {
        const TTrelmTaskCollection t = TTrelmManager::tasks();
        const auto it = t.find(id);
        // An id the manager does not know gives a default task. Polls made before the capture
        // appears therefore read zero seconds instead of failing.
        return it == t.end() ? TTrelmTask{} : it->second;
    }

    std::int64_t launcherPid()
    {
        const TProcessMatch m = findOwnProcess(QFileInfo(m_box->launcherPath()).fileName());
        // Looks the launcher up by its executable's file name. 0 means no such process was found.
        return m.found ? m.pid : 0;
    }

    // The null sink's monitor, which hears the tone.
    std::uint32_t toneSource()
    {
        // Starts with a non-OK result. 0 is returned whenever the devices cannot be read or no
        // device has that name.
        ETrelmResult error = Result_INVALID_RESPONSE;
        if (!TTrelmManager::getAudioDevices(error))
            return 0;
        for (const auto& [id, device] : TTrelmManager::audioDeviceList())
            if (device.name == QStringLiteral("Monitor of Null Output"))
                return id;
        return 0;
    }

    ScopedDataHome m_home;
    std::unique_ptr<LauncherSandbox> m_box;
};

TEST_F(RecordingThroughProgramTest, AKilledModuleIsStartedAgainAndItsRecordingStillEncodes)
{
    TTrelmManager::setSettings(m_box->settings());
    TTrelmManager::startup();
    // Captures start only once the manager reports idle.
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentStatus() == TrelmIdle; }, 60000));
    const std::uint32_t source = toneSource();
    ASSERT_NE(source, 0u);

    const QString file = m_box->folder() + QStringLiteral("/Lesson.mp4");
    QString id;
    ETrelmResult error = Result_INVALID_RESPONSE;
    ASSERT_TRUE(TTrelmManager::startCapture(cap_audioVideo, file, source, 10, 240, id, error));
    ASSERT_EQ(error, Result_OK);
    // Kills the launcher only after six seconds are recorded, so part of the recording exists
    // before the kill.
    ASSERT_TRUE(waitUntil([&] { return task(id).capturedSeconds >= 6; }, 60000)); // six seconds in
    const std::int64_t first = launcherPid();
    ASSERT_TRUE(terminateProcess(first));

    // The manager starts the module again without being asked, and the capture comes back as
    // RecordingIncomplete.
    ASSERT_TRUE(waitUntil([&] { return task(id).state == RecordingIncomplete; }, 90000));
    // A different pid shows that a new launcher was started.
    EXPECT_NE(launcherPid(), first);
    EXPECT_GE(task(id).capturedSeconds, 4u);
    // Encoding is requested only once the restarted module is idle again.
    ASSERT_TRUE(waitUntil([] { return TTrelmManager::currentStatus() == TrelmIdle; }, 60000));

    // An empty path keeps the capture's own output path, which is where the file is probed below.
    ASSERT_TRUE(TTrelmManager::encodeCapture(id, QString(), error));
    EXPECT_EQ(error, Result_OK);
    ASSERT_TRUE(
        waitUntil([&] { return task(id).state == Encoded || task(id).state == EncodingError; }, 90000));
    ASSERT_EQ(task(id).state, Encoded);
    const Probe p = probe(file.toStdString());
    EXPECT_EQ(p.videoStreams, 1);
    EXPECT_EQ(p.audioStreams, 1);
    EXPECT_GE(p.seconds, 4.0);
    // The mean volume shows that the tone was really recorded, not silence.
    EXPECT_GT(p.meanVolumeDb, -40);
}

} // namespace
