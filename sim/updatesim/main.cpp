// podeska-updatesim: a firmware update server on 127.0.0.1 for the demo and for tests. Prints
// "http://127.0.0.1:<port>/" (the address to give the program), then one line per request until
// SIGINT or SIGTERM.
#include "UpdateSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

namespace {

void usage(std::FILE* to)
{
    std::fputs("usage: podeska-updatesim --folder DIR | --site DIR [options]\n"
               "  --folder DIR       the images to list and serve (\"<image>.notes\" is its description)\n"
               "  --port N           port on 127.0.0.1 (default 0: any free port)\n"
               "  --reverse          list the images from the last name to the first\n"
               "  --slow MS          wait MS before each piece of a download\n"
               "  --chunk BYTES      size of those pieces (default 4096)\n"
               "  --cut              send half of each image, then hang up\n"
               "  --size-skew N      add N to every size in the list\n"
               "  --no-sizes         state no sizes in the list\n"
               "  --overrun N        send N bytes more than each image\n"
               "  --list-text TEXT   answer the list with TEXT as it is (not XML, say)\n"
               "  --extra-name NAME  list NAME too, served as a small image (repeatable)\n"
               "  --site DIR         serve the files below DIR as they are (a program update feed)\n",
               to);
}

bool longArg(int argc, char** argv, int& i, long long& value, long long min, long long max)
{
    if (i + 1 >= argc)
        return false;
    char* end = nullptr;
    const long long v = std::strtoll(argv[++i], &end, 10);
    if (*end || v < min || v > max)
        return false;
    value = v;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    updatesim::Config config;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long long v = 0;
        bool ok = true;
        if (a == "--folder" && hasValue)
            config.folder = argv[++i];
        else if (a == "--port" && (ok = longArg(argc, argv, i, v, 0, 65535)))
            config.port = int(v);
        else if (a == "--reverse")
            config.reverseOrder = true;
        else if (a == "--slow" && (ok = longArg(argc, argv, i, v, 0, 60000)))
            config.chunkDelayMs = int(v);
        else if (a == "--chunk" && (ok = longArg(argc, argv, i, v, 1, 1 << 24)))
            config.chunkBytes = int(v);
        else if (a == "--cut")
            config.cutHalfway = true;
        else if (a == "--size-skew" && (ok = longArg(argc, argv, i, v, -(1LL << 40), 1LL << 40)))
            config.sizeSkew = v;
        else if (a == "--no-sizes")
            config.omitSizes = true;
        else if (a == "--overrun" && (ok = longArg(argc, argv, i, v, 0, 1LL << 40)))
            config.overrunBytes = v;
        else if (a == "--list-text" && hasValue)
            config.listText = argv[++i];
        else if (a == "--extra-name" && hasValue)
            config.extraNames.push_back(argv[++i]);
        else if (a == "--site" && hasValue)
            config.siteFolder = argv[++i];
        else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else
            ok = false;
        if (!ok) {
            usage(stderr);
            return 1;
        }
    }
    if (config.folder.empty() && config.siteFolder.empty()) {
        usage(stderr);
        return 1;
    }
    std::mutex logLock;
    config.onRequest = [&](const std::string& line) {
        std::lock_guard guard(logLock);
        std::cout << line << std::endl;
    };

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the server threads inherit the mask

    updatesim::UpdateSimulator sim(config);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "podeska-updatesim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", sim.baseUrl().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    sim.stop();
    return 0;
}
