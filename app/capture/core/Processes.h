#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// Child processes and the process table, as the recording module manager needs them.

// Runs `commandLine` (a program path, in double quotes when it holds blanks, then arguments;
// double quotes group, as in a shell without expansions) as a hidden child in `workingDir`
// (the caller's current folder when empty). With `wait`, waits up to `waitSlices` x 100 ms for
// it to end, collecting at most 262,144 bytes of its standard output and error into `output`;
// without, the child's output is discarded. `exitCode` is the child's exit status, 0 while it
// still runs, or -1000 - n when signal n ended it. A child left running is reaped later by
// reapChildren(); `childPid`, when given, receives its process id. Returns false when the child
// could not be created.
bool RunCommandLine(const QString& commandLine, QString& output, std::int32_t& exitCode, bool wait,
                    const QString& workingDir, int waitSlices = 151, std::int64_t* childPid = nullptr);

// Variables a child gets on top of (or in place of) the ones it inherits.
using TChildEnvironment = std::vector<std::pair<QByteArray, QByteArray>>;

// Starts a child without waiting and returns its process id (0 when it could not be created).
// `environment` reaches the child alone: unlike its command line, no other account can read it.
std::int64_t startChildProcess(const QString& commandLine, const QString& workingDir,
                               const TChildEnvironment& environment = {});

// Collects the exit status of children started here that have ended since.
void reapChildren();
// The exit status (as RunCommandLine gives it) of a child started here, once it has ended.
std::optional<std::int32_t> childExitCode(std::int64_t pid);

// The exit code seen as the launcher's signed result: the low 8 bits of a normal exit status
// (the width a process exit status has here), signals as they are.
std::int32_t signedExitCode(std::int32_t exitCode);

struct TProcessMatch
{
    bool found = false;
    std::int64_t pid = 0;
};

// The last running (not zombie) process of the current user whose executable's file name
// equals `exeName` without regard to case.
TProcessMatch findOwnProcess(const QString& exeName);

// Ends a process at once (SIGKILL). True when the signal could be delivered or the process
// was already gone.
bool terminateProcess(std::int64_t pid);

// Whether the process exists and has not ended (zombies count as ended).
bool processIsRunning(std::int64_t pid);
