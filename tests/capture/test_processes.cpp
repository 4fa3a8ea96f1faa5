// Child processes and the process table.
#include "Processes.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// created is what RunCommandLine must return. The exit code and the output are checked only when
// the process was created.
struct RunCase
{
    const char* name;
    QString commandLine;
    int waitSlices;
    bool created;
    std::int32_t exitCode;
    qsizetype outputSize; // -1: not checked
    QString outputStart;
};

TEST(Processes, RunCommandLineCollectsOutputAndExitCode)
{
    // "exit -101" is reported as 155 (256 − 101). head writes 300000 bytes, but the kept output
    // stops at 262144 (256 KiB). The sleep case is given fewer wait slices than the others, so it
    // is still running when the call returns, and it counts as exit code 0.
    const RunCase cases[] = {
        {"output and code", QStringLiteral("/bin/sh -c \"echo out; echo err >&2; exit 3\""), 151, true, 3, -1,
         QStringLiteral("out\nerr\n")},
        {"negative code", QStringLiteral("/bin/bash -c \"exit -101\""), 151, true, 155, 0, {}},
        {"output buffer is bounded", QStringLiteral("/bin/sh -c \"yes | head -c 300000\""), 151, true, 0,
         262144, QStringLiteral("y\ny\n")},
        {"bounded wait: still running counts as 0", QStringLiteral("/bin/sleep 30"), 3, true, 0, 0, {}},
        {"no such program", QStringLiteral("\"/nonexistent/Velunor Recorder\" -test"), 151, false, 0, 0, {}},
        {"killed by a signal", QStringLiteral("/bin/sh -c \"kill -9 $$\""), 151, true, -1009, 0, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts non-empty. On success RunCommandLine appends to it, so the size check
        // subtracts this five-character prefix. When the program cannot be started, the output is
        // emptied.
        QString output = QStringLiteral("kept|");
        std::int32_t exitCode = 0;
        std::int64_t pid = 0;
        EXPECT_EQ(RunCommandLine(c.commandLine, output, exitCode, true, QString(), c.waitSlices, &pid),
                  c.created);
        if (!c.created) {
            EXPECT_TRUE(output.isEmpty());
            continue;
        }
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_TRUE(output.startsWith(QStringLiteral("kept|") + c.outputStart));
        if (c.outputSize >= 0) {
            EXPECT_EQ(output.size() - 5, c.outputSize);
        }
        // Only the case with fewer slices is still running. It must be alive, and after it is
        // terminated it must be reaped, which gives childExitCode a value.
        if (c.waitSlices < 151) {
            EXPECT_TRUE(processIsRunning(pid));
            EXPECT_TRUE(terminateProcess(pid));
            EXPECT_TRUE(waitUntil([&] { return childExitCode(pid).has_value(); }));
            EXPECT_FALSE(processIsRunning(pid));
        }
    }
    // 255 maps to -1 and 156 maps to -100. A value that is already negative passes through
    // unchanged.
    EXPECT_EQ(signedExitCode(255), -1);
    EXPECT_EQ(signedExitCode(156), -100);
    EXPECT_EQ(signedExitCode(-1009), -1009);
}

TEST(Processes, RunsInTheGivenFolder)
{
    QTemporaryDir dir;
    QString output;
    std::int32_t code = -1;
    ASSERT_TRUE(RunCommandLine(QStringLiteral("/bin/pwd"), output, code, true, dir.path()));
    // The expected path is the canonical one because the temporary path may pass through symbolic
    // links, while the child reports its folder with them resolved.
    EXPECT_EQ(output.trimmed(), QDir(dir.path()).canonicalPath());
}

TEST(Processes, FindsOnlyLiveProcessesOfThisUserByFileName)
{
    // A world-readable folder, so that another user can run the copy too.
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    // The name carries this test's process id, so copies started by other runs of the test do not
    // match.
    const QString name = QStringLiteral("VelunorRecorder-p%1").arg(::getpid());
    const QString copy = dir.filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    EXPECT_FALSE(findOwnProcess(name).found);

    if (::geteuid() == 0) {
        const std::int64_t foreign = startChildProcess(
            QStringLiteral("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"%1\" 30").arg(copy),
            QString());
        // The wait ends once the exe link names the copy, that is, once setpriv has executed it,
        // so the lookup sees the process under the copy's name.
        ASSERT_TRUE(waitUntil(
            [&] { return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(foreign)) == copy; }));
        EXPECT_FALSE(findOwnProcess(name).found) << "another user's process counted";
        terminateProcess(foreign);
    }

    const std::int64_t first = startChildProcess(QStringLiteral("\"%1\" 30").arg(copy), QString());
    const std::int64_t second = startChildProcess(QStringLiteral("\"%1\" 30").arg(copy), QString());
    // The upper-cased name still finds the copies, so matching ignores case. Of the two matches,
    // the one with the larger pid is returned.
    ASSERT_TRUE(waitUntil([&] { return findOwnProcess(name.toUpper()).pid == std::max(first, second); }));
    ASSERT_TRUE(terminateProcess(first));
    ASSERT_TRUE(terminateProcess(second));
    EXPECT_TRUE(waitUntil([&] { return !findOwnProcess(name).found; }));
    // Terminating a process that has already ended still returns true.
    EXPECT_TRUE(terminateProcess(second)); // already gone
}

} // namespace
