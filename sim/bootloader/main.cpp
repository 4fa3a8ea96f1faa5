// podeska-bootloadersim: plays a tower's boot loader on a serial line.
//
//   podeska-bootloadersim --pty [--image NAME] [--rate BYTES_PER_S] [--out DIR] [--timeout MS]
//       makes a pseudo-terminal, prints "PTY <device path>" and serves as boot loader on it
//   podeska-bootloadersim --device PATH [...]
//       the same on an existing serial device
//
// Progress goes to standard output as "DSPUPDATE=<bytes>/<total>" lines, then "DSPUPDATE=COMPLETE";
// a failure prints "FAILED <reason>" and exits with 1.
#include "BootClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

int usage()
{
    // Exit code 2 marks bad arguments; failures at run time exit with 1.
    std::fprintf(stderr, "usage: podeska-bootloadersim (--pty | --device PATH) [--image NAME] [--rate B/S] "
                         "[--out DIR] [--timeout MS] [--attempts N]\n");
    return 2;
}

bool makeRaw(int fd)
{
    termios tio {};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    // Raw mode passes every byte unchanged, with no echo, line editing or character translation,
    // so binary packets arrive intact.
    cfmakeraw(&tio);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Writes to a .part file and renames it over path, so path only ever holds a complete file;
    // false when the write or the rename fails.
    const std::string temp = path + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out && std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    bool usePty = false;
    std::string device, image, outDir;
    int rate = 0, timeoutMs = 3000, attempts = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options that take a value only match when one follows; anything else, including an
        // option at the very end, prints the usage.
        const bool hasValue = i + 1 < argc;
        if (arg == "--pty")
            usePty = true;
        else if (arg == "--device" && hasValue)
            device = argv[++i];
        else if (arg == "--image" && hasValue)
            image = argv[++i];
        else if (arg == "--out" && hasValue)
            outDir = argv[++i];
        else if (arg == "--rate" && hasValue)
            rate = std::atoi(argv[++i]);
        else if (arg == "--timeout" && hasValue)
            timeoutMs = std::atoi(argv[++i]);
        else if (arg == "--attempts" && hasValue)
            attempts = std::atoi(argv[++i]);
        else
            return usage();
    }
    // Exactly one of --pty and --device must be given.
    if (usePty == !device.empty())
        return usage();

    int fd = -1;
    int slave = -1;
    if (usePty) {
        char name[256] = {};
        // The client uses the master side; the printed name is the slave device for the other
        // program to open.
        if (openpty(&fd, &slave, name, nullptr, nullptr) != 0) {
            std::perror("openpty");
            return 1;
        }
        makeRaw(fd);
        std::printf("PTY %s\n", name);
    } else {
        fd = open(device.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) {
            std::perror(device.c_str());
            return 1;
        }
        makeRaw(fd);
    }
    // Flushing makes the PTY line reach a program reading standard output through a pipe before
    // the transfer starts.
    std::fflush(stdout);

    bootsim::FdLink link(fd, rate);
    uint32_t lastShown = 0;
    const auto progress = [&lastShown](uint32_t received, uint32_t total) {
        // Prints at most once per 64 KiB and always at the end: with 512-byte blocks and a
        // 200000-byte image, lines appear at 65536, 131072, 196608 and 200000.
        if (received == total || received - lastShown >= 65536) {
            lastShown = received;
            std::printf("DSPUPDATE=%u/%u\n", received, total);
            std::fflush(stdout);
        }
    };
    // No faults are passed, so the image transfer is never stalled on purpose.
    const bootsim::BootLoaderRun run = bootsim::runBootLoader(link, image, progress, attempts, timeoutMs);
    if (!run.ok) {
        std::printf("FAILED %s\n", run.message.c_str());
        return 1;
    }
    if (!outDir.empty()) {
        save(outDir + "/keyset1.txt", run.keyset);
        // Uses the same default image name as runBootLoader when none was given.
        save(outDir + "/" + (image.empty() ? std::string("7314R.BIN.QBM") : image), run.image);
    }
    std::printf("DSPUPDATE=COMPLETE\n");
    if (slave >= 0)
        close(slave);
    close(fd);
    return 0;
}
