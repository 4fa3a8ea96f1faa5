// Runs the fuzz target once over each file named on the command line (or every file of a named
// folder), for builds without libFuzzer. Exits non-zero when a file cannot be read. As with
// libFuzzer, -timeout=N ends the run with a failure when one input takes more than N seconds.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

unsigned g_timeoutSeconds = 0;
std::string g_current; // the input being run, for the time-out message

void onTimeout(int)
{
    static const char message[] = "input ran over its time limit: ";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, message, sizeof message - 1);
    n = write(STDERR_FILENO, g_current.data(), g_current.size());
    n = write(STDERR_FILENO, "\n", 1);
    _exit(1);
}

bool replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    g_current = file.string();
    alarm(g_timeoutSeconds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    alarm(0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int files = 0;
    std::signal(SIGALRM, onTimeout);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-timeout=", 9) == 0) {
            g_timeoutSeconds = unsigned(std::strtoul(argv[i] + 9, nullptr, 10));
            continue;
        }
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (!entry.is_regular_file())
                    continue;
                if (!replay(entry.path()))
                    return 1;
                ++files;
            }
        } else {
            if (!replay(path))
                return 1;
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    return files > 0 ? 0 : 1;
}
