// A serial transfer through a pseudo-terminal whose boot-loader side is throttled to a line rate
// (960 bytes/s is a 9600-baud line): compares the elapsed time with the time the bytes on the wire
// need at that rate.
//
//   bench_fendrel_serial [--size BYTES] [--rate BYTES_PER_S]
#include "BootClient.h"
#include "fendrel.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    std::size_t size = 8192;
    int rate = 960;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--size")
            size = std::strtoul(argv[i + 1], nullptr, 10);
        else if (arg == "--rate")
            rate = std::atoi(argv[i + 1]);
    }
    char pattern[] = "/tmp/fendrel-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    {
        std::vector<char> bytes(size, 'x');
        std::ofstream(dir + "/fw.qbm", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    }
    int master = -1, slave = -1;
    char name[256] = {};
    openpty(&master, &slave, name, nullptr, nullptr);
    termios tio {};
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);

    wZTL_Server_Control(1, dir.c_str(), (dir + "/winztl.log").c_str());
    wztlSession_t* session = wZTL_Session_Start(("com:" + std::string(name) + ":9600:N81").c_str(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    bootsim::FdLink link(master, rate);
    bootsim::FetchOptions options;
    options.file = "fw.qbm";
    const auto t0 = std::chrono::steady_clock::now();
    const bootsim::FetchResult result = bootsim::fetchFile(link, options);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    // RRQ, OACK, ACK 0, then per block DATA (4 + payload) and ACK (4), then the closing ERROR.
    const std::size_t blocks = result.dataSizes.size();
    const std::size_t wire = 130 + 130 + 4 + blocks * (4 + 4) + result.data.size() + 130;
    const double bound = static_cast<double>(wire) / rate;
    wZTL_Session_Stop(session);
    wZTL_Server_Control(2, nullptr, nullptr);
    close(slave);
    close(master);
    std::filesystem::remove_all(dir);
    if (!result.ok || result.data.size() != size) {
        std::printf("FAILED: %s\n", result.errorMessage.c_str());
        return 1;
    }
    std::printf("%zu bytes in %zu blocks, %zu bytes on the wire at %d bytes/s\n", size, blocks, wire, rate);
    std::printf("elapsed %.3f s, line-rate bound %.3f s, over by %.2f%%\n", elapsed, bound,
                100.0 * (elapsed - bound) / bound);
    return 0;
}
