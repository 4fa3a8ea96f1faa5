#pragma once

#include <filesystem>
#include <string>

// Exit codes of VelunorRecorder. A result r other than 0 from the module's run() ends the
// launcher with r - 100. Linux keeps the low 8 bits of an exit code: the program reads them
// as a signed byte (-1 arrives as 255, -104 as 152).
namespace LauncherExit {
constexpr int Ok = 0;
constexpr int CannotLoadRuntime = -1;
constexpr int NoModuleArchive = -2;
constexpr int NoCreateJavaVM = -6;
constexpr int CannotCreateJavaVM = -7;
constexpr int CommandLineLength = -8;
constexpr int CommandLineConversion = -9;
constexpr int NoMainClass = -10;
constexpr int NoRunMethod = -11;
constexpr int RunThrew = -12;
constexpr int runResultOffset = 100;
} // namespace LauncherExit

// Library of the Java runtime, below the working folder.
inline constexpr const char* javaRuntimeLibrary = "jre/lib/server/libjvm.so";
// The UTF-8 command line and its terminating zero must fit in this many bytes.
inline constexpr std::size_t commandLineLimit = 1000;

// Loads the runtime from `workingFolder`, creates a JVM for the newest module archive there,
// hands `commandLine` to the module's Main.run and returns the launcher's exit code. After a
// result of 0 the JVM has been destroyed; after any other result past creation it is still
// running, and the caller must end the process at once (without destructors of JVM state).
int runRecorderLauncher(const std::string& commandLine, const std::filesystem::path& workingFolder);
