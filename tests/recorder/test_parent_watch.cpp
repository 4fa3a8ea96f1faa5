/*
 * Tests launcher helpers inside the test process: the choice of module archive, command-line
 * joining, UTF-8 to UTF-16 conversion, and the WatchParent thread under each ParentWatchMethod.
 * Notifications gathers callbacks from the watcher thread under one mutex and condition variable.
 * Tests block on it with a 10 s limit and read its vectors only while holding the lock.
 * LeashedProcess gives a parent whose end the test controls: release ends it without reaping, and
 * reap leaves a pid with no process behind it.
 */
#include "CommandLine.h"
#include "LeashedProcess.h"
#include "ModuleArchive.h"
#include "ParentWatch.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ModuleArchive, PicksTheLargestMinorNumberOfMain1)
{
    struct Case
    {
        std::vector<std::string> files;
        std::optional<std::string> expected;
    };
    // Minor numbers compare as integers, so 1.12 beats 1.3 and 1.10 beats 1.9, while 2.x and a
    // minor of 0 never count. A minor too large to hold is passed over, leaving Main-1.1.jar.
    const Case cases[] = {
        {{"Main-1.3.jar", "Main-1.12.jar", "Main-2.0.jar"}, "Main-1.12.jar"},
        {{"Main-1.9.jar", "Main-1.10.jar"}, "Main-1.10.jar"},
        {{"Main-1.0.jar"}, std::nullopt},
        {{}, std::nullopt},
        {{"Main-2.5.jar", "Main-1.jar", "Main-1..jar", "Main-1.-3.jar"}, std::nullopt},
        // a name only starting like an archive is none: its number would name a missing file
        {{"Main-1.5beta.jar", "Main-1.2.jar.bak", "Main-1.4.zip", "main-1.6.jar"}, std::nullopt},
        {{"Main-1.99999999999.jar", "Main-1.1.jar"}, "Main-1.1.jar"},
    };
    for (const auto& c : cases) {
        // One folder name per process is reused for every case, and it is emptied before and after
        // each one so files from an earlier case or run never count.
        const fs::path dir = fs::temp_directory_path() / ("archives-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& f : c.files)
            std::ofstream(dir / f) << "x";
        // The first file name is enough to tell the cases apart in a failure.
        EXPECT_EQ(newestModuleArchive(dir), c.expected) << (c.files.empty() ? "(none)" : c.files.front());
        fs::remove_all(dir);
    }
}

TEST(ModuleArchive, IgnoresFoldersNamedLikeArchives)
{
    const fs::path dir = fs::temp_directory_path() / ("archive-dirs-" + std::to_string(getpid()));
    // A directory named like a newer archive must lose to a real file with a smaller number.
    fs::create_directories(dir / "Main-1.8.jar");
    std::ofstream(dir / "Main-1.2.jar") << "x";
    EXPECT_EQ(newestModuleArchive(dir), "Main-1.2.jar");
    fs::remove_all(dir);
}

TEST(CommandLine, JoinsArgumentsAsTheProgramWroteThem)
{
    struct Case
    {
        std::vector<const char*> argv;
        std::string expected;
    };
    // The program path is always quoted, even with no space. An empty or spaced argument is quoted
    // whole, and for a -key=value only the value is quoted. A value already in quotes is kept as
    // it is, not quoted twice.
    const Case cases[] = {
        {{"/opt/p/VelunorRecorder", "-test"}, R"("/opt/p/VelunorRecorder" -test)"},
        {{"/opt/p/VelunorRecorder", "-port=8888", "-tmpdir=/home/t/Recording Temp/", "-pid=42"},
         R"("/opt/p/VelunorRecorder" -port=8888 -tmpdir="/home/t/Recording Temp/" -pid=42)"},
        {{"/opt/p/VelunorRecorder", "-tmpdir=\"/already quoted/\""},
         R"("/opt/p/VelunorRecorder" -tmpdir="/already quoted/")"},
        {{"/a b/VelunorRecorder", "two words", ""}, R"("/a b/VelunorRecorder" "two words" "")"},
        {{"VelunorRecorder"}, R"("VelunorRecorder")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(joinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
}

TEST(CommandLine, ConvertsUtf8ToUtf16AndRefusesInvalidBytes)
{
    EXPECT_EQ(utf8ToUtf16("abc"), u"abc");
    EXPECT_EQ(utf8ToUtf16("Fran\xC3\xA7ois \xE2\x82\xAC"), u"François €");
    // A character beyond the 16-bit range must come out as a surrogate pair, not as one unit.
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x8E\xA4"), std::u16string({0xD83C, 0xDFA4}));
    // Each of these inputs must give no value at all rather than a partly converted string.
    for (const char* bad :
         {"\xFF", "abc\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(utf8ToUtf16(bad).has_value()) << testing::PrintToString(std::string(bad));
}

namespace {

// Collects the watcher's notifications, and whether each came after the test let the parent go.
struct Notifications
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> calls;
    // Runs parallel to calls: entry i is what released was when call i ran.
    std::vector<bool> afterRelease;
    bool watching = false;
    bool released = false;

    WatchParent::Notify notifier()
    {
        return [this](bool couldNotWatch) {
            std::lock_guard lock(mutex);
            calls.push_back(couldNotWatch);
            afterRelease.push_back(released);
            changed.notify_all();
        };
    }
    std::function<void()> watchingNotifier()
    {
        return [this] {
            std::lock_guard lock(mutex);
            watching = true;
            changed.notify_all();
        };
    }
    // released is set under the same lock the notifier takes, before the parent ends. A call
    // caused by that end therefore cannot slip in between and record false.
    void release(LeashedProcess& parent)
    {
        std::lock_guard lock(mutex);
        released = true;
        parent.release();
    }
    bool waitForCall()
    {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and a call made before the wait began. The result
        // is false only after waitLimit passes with no call.
        return changed.wait_for(lock, waitLimit, [this] { return !calls.empty(); });
    }
    bool waitForWatching()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, waitLimit, [this] { return watching; });
    }

    static constexpr auto waitLimit = 10s;
};

} // namespace

class WatchParentTest : public testing::TestWithParam<ParentWatchMethod>
{
};

TEST_P(WatchParentTest, AParentAlreadyGoneIsReportedAtOnceAsUnwatchable)
{
    LeashedProcess ended;
    const pid_t gone = ended.pid();
    ended.reap();
    // A reaped pid, zero and a negative pid must each give exactly one call with true. The
    // watching callback is never run, as no watch ever began.
    for (const pid_t parent : {gone, pid_t{0}, pid_t{-5}}) {
        Notifications n;
        Thread watcher(std::make_shared<WatchParent>(parent, n.notifier(), GetParam(), n.watchingNotifier()));
        ASSERT_TRUE(watcher.start());
        ASSERT_TRUE(n.waitForCall()) << parent; // without a stop or anything else to come
        std::lock_guard lock(n.mutex);
        EXPECT_EQ(n.calls, std::vector<bool>{true}) << parent;
        EXPECT_FALSE(n.watching) << parent;
    }
}

TEST_P(WatchParentTest, AParentEndingLaterIsReportedWhenItEnds)
{
    Notifications n;
    LeashedProcess parent;
    Thread watcher(
        std::make_shared<WatchParent>(parent.pid(), n.notifier(), GetParam(), n.watchingNotifier()));
    ASSERT_TRUE(watcher.start());
    // Waiting for the watching callback ensures the watch really began before the parent is ended.
    ASSERT_TRUE(n.waitForWatching());
    // A watcher that took the living parent for ended would say so at its next look, within one
    // poll interval: the parent lives on for two.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * WatchParent::pollIntervalMs));
    n.release(parent);
    ASSERT_TRUE(n.waitForCall());
    std::lock_guard lock(n.mutex);
    // Exactly one call, made after the release, with false because the parent was watched and then
    // ended.
    EXPECT_EQ(n.calls, std::vector<bool>{false}); // ended, not yet reaped: still counts as ended
    EXPECT_EQ(n.afterRelease, std::vector<bool>{true});
}

TEST_P(WatchParentTest, StoppingEndsTheWatchWithoutACall)
{
    Notifications n;
    LeashedProcess parent;
    Thread watcher(
        std::make_shared<WatchParent>(parent.pid(), n.notifier(), GetParam(), n.watchingNotifier()));
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(n.waitForWatching());
    const auto start = std::chrono::steady_clock::now();
    // Stopping while the parent still lives must end the thread with no call, and started() must
    // then be false.
    watcher.stop();
    // A watcher deaf to the stop event is given up on after joinTimeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, Thread::joinTimeout);
    EXPECT_FALSE(watcher.started());
    std::lock_guard lock(n.mutex);
    EXPECT_TRUE(n.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Methods, WatchParentTest,
                         testing::Values(ParentWatchMethod::ProcessDescriptor, ParentWatchMethod::Polling),
                         [](const auto& info) {
                             // Gives each instantiation a readable suffix, so failures name the
                             // watch method.
                             return info.param == ParentWatchMethod::Polling ? "Polling"
                                                                             : "ProcessDescriptor";
                         });
