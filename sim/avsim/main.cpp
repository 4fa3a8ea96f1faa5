// podeska-avsim: a simulated AV controller on 127.0.0.1 for the demo and for tests. Prints its two
// ports, then one line per event ("http GET /button.cgi?Event=1", "tcp 1 data 41 0D 0A", ...) until
// SIGINT or SIGTERM.
#include "AvSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

namespace {

void usage(std::FILE* to)
{
    std::fputs("usage: podeska-avsim [--http-port N] [--tcp-port N] [--delay MS] [--drip MS] [--silent]\n"
               "                     [--log FILE]\n"
               "  --http-port, --tcp-port  ports on 127.0.0.1 (default 0: any free port)\n"
               "  --delay MS               wait before each answer\n"
               "  --drip MS                send each answer one byte every MS milliseconds\n"
               "  --silent                 accept and read, never answer\n"
               "  --log FILE               write the event lines to FILE instead of standard output\n",
               to);
}

bool intArg(int argc, char** argv, int& i, int& value)
{
    // Rejects a missing value, trailing characters, a negative number and anything above the
    // largest int; "--delay 5x" fails.
    if (i + 1 >= argc)
        return false;
    char* end = nullptr;
    const long v = std::strtol(argv[++i], &end, 10);
    if (*end || v < 0 || v > 0x7fffffff)
        return false;
    value = int(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    avsim::Config config;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool ok = true;
        // Each option reading a value moves i past it through intArg, so the loop resumes at the
        // next option.
        if (a == "--http-port")
            ok = intArg(argc, argv, i, config.httpPort);
        else if (a == "--tcp-port")
            ok = intArg(argc, argv, i, config.tcpPort);
        else if (a == "--delay")
            ok = intArg(argc, argv, i, config.delayMs);
        else if (a == "--drip")
            ok = intArg(argc, argv, i, config.dripMs);
        else if (a == "--silent")
            config.silent = true;
        else if (a == "--log" && i + 1 < argc)
            logPath = argv[++i];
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
    std::ofstream logFile;
    if (!logPath.empty()) {
        // Opened for appending, so lines already in the file are kept.
        logFile.open(logPath, std::ios::app);
        if (!logFile) {
            std::fprintf(stderr, "podeska-avsim: cannot write %s\n", logPath.c_str());
            return 1;
        }
    }
    std::ostream& log = logPath.empty() ? std::cout : logFile;
    std::mutex logLock;
    // Called on several connection threads at once; the mutex keeps their lines whole, and endl
    // flushes each line as it is written.
    config.onEvent = [&](const avsim::Event& e) {
        std::lock_guard guard(logLock);
        log << avsim::formatEvent(e) << std::endl;
    };

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before start so every server thread inherits the mask; only sigwait below then takes
    // SIGINT or SIGTERM, and the simulator gets to stop before the process exits.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the server threads inherit the mask

    avsim::AvSimulator sim(config);
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "podeska-avsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("http 127.0.0.1:%d\ntcp 127.0.0.1:%d\n", sim.httpPort(), sim.tcpPort());
    // Flushed at once because standard output is fully buffered when it is a pipe, and a reader
    // needs the ports before it can connect.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    sim.stop();
    return 0;
}
