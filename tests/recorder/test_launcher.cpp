/*
 * Runs the launcher executable end to end and checks its exit code, its output and the key=value
 * report the test module writes. Each test builds a throwaway folder holding a runtime and module
 * archives, then runs the launcher with chosen arguments and environment. ExitCodes walks a table
 * of cases and gives each one a fresh folder. The other tests cover exception printing, the
 * command line handed to the module, and the parent watch with a parent already gone or one that
 * ends later.
 */
#include "LauncherProcess.h"
#include "LeashedProcess.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Chooses what setRuntime places under jre: None leaves the folder with no runtime at all.
enum class Runtime
{
    Jdk,
    None,
    WithoutCreateJavaVM,
};

// A working folder like the program's: the runtime link and the module archives.
class WorkFolder
{
public:
    WorkFolder()
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs the writable buffer of this
        // local string. The result is copied into m_path before the string goes out of scope.
        std::string pattern = (fs::temp_directory_path() / "launcher-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    // remove_all does not follow the jre symlink, so the runtime it points at is left alone.
    ~WorkFolder() { fs::remove_all(m_path); }

    void setRuntime(Runtime runtime)
    {
        if (runtime == Runtime::Jdk) {
            // A link to the real runtime rather than a copy; the launcher finds it at jre inside
            // its working folder.
            fs::create_directory_symlink(RECMODULE_JDK_HOME, m_path / "jre");
        } else if (runtime == Runtime::WithoutCreateJavaVM) {
            fs::create_directories(m_path / "jre/lib/server");
            // The library sits where a real runtime keeps libjvm.so, so loading it succeeds but
            // the launcher's later step fails, which the table expects as -6.
            fs::copy_file(RECORDER_TEST_NOCREATEJVM, m_path / "jre/lib/server/libjvm.so");
        }
    }
    void addArchive(const std::string& module, const std::string& name)
    {
        // The module name picks the test jar, and the file name decides its place in the
        // launcher's version choice.
        fs::copy_file(fs::path(RECORDER_TEST_MODULES) / (module + ".jar"), m_path / name);
    }
    // The crafted module's run-report.txt as key -> value; empty when it wrote none.
    std::map<std::string, std::string> report() const
    {
        std::map<std::string, std::string> values;
        // If the file is missing the stream fails, the loop never runs, and the map stays empty.
        std::ifstream in(m_path / "run-report.txt");
        for (std::string line; std::getline(in, line);) {
            // The line is split at its first '=', so a value may itself hold '='. Lines without
            // '=' are skipped, and a repeated key keeps its last value.
            const auto eq = line.find('=');
            if (eq != std::string::npos)
                values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }
    std::string path() const { return m_path.string(); }
    // Waits while `process` runs until `name` appears in the folder.
    bool waitForFile(const std::string& name, LauncherProcess& process) const
    {
        // 60 s bounds a launcher that neither exits nor writes the file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(m_path / name)) {
            // Each turn spends up to 20 ms in process.wait. A true result there means the launcher
            // ended first, so the wait fails at once instead of after 60 s.
            if (std::chrono::steady_clock::now() > deadline || process.wait(20))
                return false;
        }
        return true;
    }

private:
    fs::path m_path;
};

std::string quotedLauncher()
{
    return std::string("\"") + RECMODULE_LAUNCHER + "\"";
}

// An argument that makes the whole command line exactly `length` bytes long.
std::string argumentForLineOf(std::size_t length)
{
    // The line is the quoted launcher, one space, "-x" and padding. With a quoted launcher of N
    // bytes, length 999 gives N + 1 + 2 + (999 - N - 3) = 999. The length must be at least N + 3.
    return "-x" + std::string(length - quotedLauncher().size() - 1 - 2, 'a');
}

struct ExitCase
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> archives; // module, file name
    Runtime runtime;
    std::vector<std::string> args;
    LauncherProcess::Environment environment;
    int expectedCode;
    // Compared as is with the report's "jar" value, which need not be a file name, as the nowatch
    // case shows.
    const char* expectedJar; // the archive that ran, or nullptr when no module ran to the end
};

} // namespace

TEST(Launcher, ExitCodes)
{
    const std::vector<std::pair<std::string, std::string>> one = {{"report", "Main-1.1.jar"}};
    // The run-result cases expect -100 plus the value returned: -4 gives -104 and 7 gives -93.
    const ExitCase cases[] = {
        {"newest of three archives",
         {{"report", "Main-1.3.jar"}, {"report", "Main-1.12.jar"}, {"report", "Main-2.0.jar"}},
         Runtime::Jdk,
         {},
         {},
         0,
         "Main-1.12.jar"},
        {"only Main-1.0", {{"report", "Main-1.0.jar"}}, Runtime::Jdk, {}, {}, -2, nullptr},
        {"no archive", {}, Runtime::Jdk, {}, {}, -2, nullptr},
        {"no runtime", one, Runtime::None, {}, {}, -1, nullptr},
        {"runtime without JNI_CreateJavaVM", one, Runtime::WithoutCreateJavaVM, {}, {}, -6, nullptr},
        {"JVM refuses to start",
         one,
         Runtime::Jdk,
         {},
         {{"JAVA_TOOL_OPTIONS", "-XX:+NoSuchVelunorOption"}},
         -7,
         nullptr},
        {"command line not UTF-8", one, Runtime::Jdk, {"-name=\xFF"}, {}, -8, nullptr},
        {"command line of 999 bytes", one, Runtime::Jdk, {argumentForLineOf(999)}, {}, 0, "Main-1.1.jar"},
        {"command line of 1000 bytes", one, Runtime::Jdk, {argumentForLineOf(1000)}, {}, -9, nullptr},
        {"no Main class", {{"nomain", "Main-1.1.jar"}}, Runtime::Jdk, {}, {}, -10, nullptr},
        {"Main without run(String)", {{"norun", "Main-1.1.jar"}}, Runtime::Jdk, {}, {}, -11, nullptr},
        {"run returns -4", one, Runtime::Jdk, {"-result=-4"}, {}, -104, "Main-1.1.jar"},
        {"run returns 7", one, Runtime::Jdk, {"-result=7"}, {}, -93, "Main-1.1.jar"},
        {"run throws", one, Runtime::Jdk, {"-throw"}, {}, -12, nullptr},
        {"no getWatchParentId", {{"nowatch", "Main-1.4.jar"}}, Runtime::Jdk, {}, {}, 0, "nowatch"},
        {"getWatchParentId gives -1", one, Runtime::Jdk, {"-linger"}, {}, 0, "Main-1.1.jar"},
    };
    // A fresh folder per case keeps one case's archives or report from leaking into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkFolder folder;
        folder.setRuntime(c.runtime);
        for (const auto& [module, name] : c.archives)
            folder.addArchive(module, name);
        std::string output;
        EXPECT_EQ(runLauncher(folder.path(), c.args, c.environment, &output), c.expectedCode) << output;
        const auto report = folder.report();
        if (c.expectedJar) {
            // The placeholder turns a missing key into a readable mismatch instead of letting at()
            // throw.
            EXPECT_EQ(report.count("jar") ? report.at("jar") : "(no report)", c.expectedJar);
            // None of these cases pass -pid, so a watcher that did run must report that it had no
            // parent to watch.
            if (report.count("parentDeath")) {
                EXPECT_EQ(report.at("parentDeath"), "none") << "a watcher ran without a parent id";
            }
        } else {
            // A module that never finishes must leave no report, so a stale or partial
            // run-report.txt fails here.
            EXPECT_TRUE(report.empty());
        }
    }
}

TEST(Launcher, PrintsTheExceptionOfAFailedRun)
{
    WorkFolder folder;
    folder.setRuntime(Runtime::Jdk);
    folder.addArchive("report", "Main-1.1.jar");
    std::string output;
    // -throw makes the module's run throw; the launcher must print the exception text as well as
    // return -12.
    EXPECT_EQ(runLauncher(folder.path(), {"-throw"}, {}, &output), -12);
    EXPECT_NE(output.find("module failed on purpose"), std::string::npos) << output;
}

TEST(Launcher, HandsTheModuleItsWholeCommandLine)
{
    WorkFolder folder;
    folder.setRuntime(Runtime::Jdk);
    folder.addArchive("report", "Main-1.1.jar");
    ASSERT_EQ(runLauncher(folder.path(), {"-port=8888", "-tmpdir=/tmp/Recording Temp/", "-name=Caf\xC3\xA9"}),
              0);
    // The launcher's own path is always quoted, and an argument with a space gets its value quoted
    // after the '='. The UTF-8 bytes reach the module unchanged.
    EXPECT_EQ(folder.report()["line"],
              quotedLauncher() + " -port=8888 -tmpdir=\"/tmp/Recording Temp/\" -name=Caf\xC3\xA9");
}

TEST(Launcher, ADeadParentIsReportedAtOnce)
{
    LeashedProcess ended;
    const pid_t gone = ended.pid();
    // After reaping, the pid names no process, so the launcher is given a parent that is already
    // gone.
    ended.reap();
    WorkFolder folder;
    folder.setRuntime(Runtime::Jdk);
    folder.addArchive("report", "Main-1.1.jar");
    ASSERT_EQ(runLauncher(folder.path(), {"-pid=" + std::to_string(gone), "-awaitParent"}), 0);
    auto report = folder.report();
    EXPECT_EQ(report["parentDeath"], "true");
    // A parent already gone must be reported promptly rather than after some polling or timeout,
    // hence the 3 s bound.
    EXPECT_LT(std::stol(report["afterMs"]), 3000);
}

TEST(Launcher, AParentEndingLaterIsReportedWhenItEnds)
{
    LeashedProcess parent;
    WorkFolder folder;
    folder.setRuntime(Runtime::Jdk);
    folder.addArchive("report", "Main-1.1.jar");
    LauncherProcess launcher;
    ASSERT_TRUE(launcher.start(RECMODULE_LAUNCHER, {"-pid=" + std::to_string(parent.pid()), "-awaitParent"},
                               folder.path()));
    // The parent ends once the module runs: the launcher has started its watcher by then.
    ASSERT_TRUE(folder.waitForFile("awaiting-parent.txt", launcher)) << launcher.output();
    // Releasing ends the parent only now, so the launcher sees it end while watching instead of
    // finding it gone at the start.
    parent.release();
    ASSERT_TRUE(launcher.wait(60000));
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.output();
    // The report's "false" here against "true" for an already gone parent is the same split the
    // WatchParent notification makes.
    EXPECT_EQ(folder.report()["parentDeath"], "false");
}
