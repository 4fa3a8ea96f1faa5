#include "CommandLine.h"
#include "RecorderLauncher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

// VelunorRecorder: runs the recording module (Main-1.<N>.jar) in a JVM and tells it when the
// program that started it ends. Its exit code is all it reports; it writes nothing itself.
int main(int argc, char** argv)
{
    std::error_code ec;
    const auto workingFolder = std::filesystem::current_path(ec);
    if (ec)
        return LauncherExit::CannotLoadRuntime;
    const int code = runRecorderLauncher(joinCommandLine(argc, argv), workingFolder);
    std::fflush(nullptr);
    std::exit(code);
}
