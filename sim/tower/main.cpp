// podeska-towersim: simulated classroom towers on pseudo-terminals, published under a device root.
// Runs until SIGTERM/SIGINT or "quit"; removes its device entries on the way out.

#include "ControlCommands.h"
#ifdef TOWERSIM_HAS_TFTP_BOOTLOADER
#include "TftpBootLoader.h"
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace towersim;

namespace {

// Self-pipe for signals: the handler only writes one byte, and the main loop polls the read end.
// The pipe is non-blocking, so a full pipe makes the handler's write fail instead of stalling
// inside the signal.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

void usage()
{
    std::cout << R"(usage: podeska-towersim --root DIR [options]
  --root DIR            device root: towers appear as DIR/sys/class/tty/ttyACM<k>, DIR/dev/ttyACM<k>
  --count N             number of towers (default 1)
  --vid HEX             USB vendor id, 7a51 (default) or 6c2e
  --pid HEX             USB product id (default 7314)
  --product TEXT        USB product string (default Torvik)
  --serial TEXT         USB serial number
  --first-index K       lowest ttyACM index to use (default 0)
  --bricked             start in the boot loader (tower without working firmware)
  --answer-delay MS     delay before each answer
  --chunk SIZE          send in pieces of SIZE bytes ...
  --chunk-gap MS        ... with this pause between them
  --rate BPS            throttle the line to BPS bytes/s (960 = 9600 baud)
  --reboot-delay MS     time away from the bus after REBOOTSYSTEM (default 3000)
  --bootloader-delay MS time away from the bus after bootra (default 3000); negative: until power-on
  --ignore-bootra       the tower does not react to bootra (it never leaves the bus)
  --fail-update BYTES   the first firmware transfer stops after BYTES of the image: the boot loader
                        stops answering and the tower is left without working firmware
  --fail-reset MS       ... and restarts MS later, back in its boot loader (default: stays silent)
  --control PATH        control FIFO (default DIR/towersim.ctl); stdin is read too
  --quiet               do not log commands and answers
Control commands (one a line, "@N " in front picks tower N):
  plug, unplug, replug, reboot, halt, power-on, bootloader [IMAGE], bricked on|off,
  notify NAME[=VALUE], raw TEXT (\r \n \xHH), interject TEXT, set NAME VALUE, sensory N,
  delay MS, chunk SIZE [GAP], rate BPS, silence on|off, silence-next N, ignore KEYWORD on|off,
  timing KEY MS, dsp-final COMPLETE|REBOOT, fail-update BYTES [RESET_MS] | off, add [VID], remove,
  status, quit
After a completed transfer the tower runs the firmware the image's name gives: FWVERSION and LOCALE
from e.g. 8251_A_ES-MX_2_80.bin.qbm (2.80, es-MX).
)";
}

// Reads at most 1024 bytes per call, appends them to that source's buffer and runs every complete
// line. A partial line waits for the next call, and a last line without a newline at end of input
// never runs. Returns false only for read errors other than EAGAIN or EINTR; a read of zero bytes
// sets eof instead.
bool readLines(int fd, std::string& buffer, ControlConsole& console, std::mutex& outMutex, bool& quit,
               bool& eof)
{
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) {
        eof = true;
        return true;
    }
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    buffer.append(buf, std::size_t(n));
    std::size_t nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        // Lines already buffered after one that sets quit still run in this same call.
        const std::string reply = console.execute(line, quit);
        if (!reply.empty()) {
            std::lock_guard lock(outMutex);
            // The output lock keeps replies from interleaving with tower log lines; a newline is
            // added only when the reply lacks one.
            std::cout << reply << (reply.back() == '\n' ? "" : "\n") << std::flush;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TowerConfig config;
    int count = 1;
    std::string controlPath;
    bool quiet = false;
    bool ignoreBootra = false;
    // -1 leaves the update failure off; the value goes unchanged to every tower.
    long failUpdateBytes = -1;
    int failResetMs = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument and exits with status 2 when there is none.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "podeska-towersim: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // std::stoi accepts leading digits ("12ms" gives 12), but throws when there are none or
        // the value is out of range, which ends the program with status 2.
        auto number = [&]() {
            const std::string v = value();
            try {
                return std::stoi(v);
            } catch (...) {
                std::cerr << "podeska-towersim: " << arg << " needs a number, not \"" << v << "\"\n";
                std::exit(2);
            }
        };
        if (arg == "--root")
            config.root = value();
        else if (arg == "--count")
            count = number();
        else if (arg == "--vid")
            config.identity.vendorId = value();
        else if (arg == "--pid")
            config.identity.productId = value();
        else if (arg == "--product")
            config.identity.product = value();
        else if (arg == "--serial")
            config.identity.serial = value();
        else if (arg == "--first-index")
            config.firstIndex = number();
        else if (arg == "--bricked")
            config.startInBootLoader = true;
        else if (arg == "--answer-delay")
            config.timing.answerDelayMs = number();
        else if (arg == "--chunk")
            config.timing.chunkSize = std::size_t(std::max(0, number()));
        else if (arg == "--chunk-gap")
            config.timing.chunkGapMs = number();
        else if (arg == "--rate")
            config.timing.bytesPerSecond = number();
        else if (arg == "--reboot-delay")
            config.timing.rebootDelayMs = number();
        else if (arg == "--bootloader-delay")
            config.timing.bootLoaderDelayMs = number();
        else if (arg == "--ignore-bootra")
            ignoreBootra = true;
        else if (arg == "--fail-update")
            failUpdateBytes = number();
        else if (arg == "--fail-reset")
            failResetMs = number();
        else if (arg == "--control")
            controlPath = value();
        else if (arg == "--quiet")
            quiet = true;
        else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            std::cerr << "podeska-towersim: unknown option " << arg << "\n";
            usage();
            return 2;
        }
    }
    if (config.root.empty()) {
        std::cerr << "podeska-towersim: --root DIR is required\n";
        return 2;
    }
    std::error_code ec;
    // The error is ignored; a root that cannot be created shows up later, when the towers or the
    // FIFO fail.
    std::filesystem::create_directories(config.root, ec);
    if (controlPath.empty())
        controlPath = (std::filesystem::path(config.root) / "towersim.ctl").string();

    // Created before the handlers are installed, so the handler never writes to -1.
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return 1;
    // Zero-initialised: empty signal mask and no SA_RESTART, so a signal can end poll with EINTR,
    // which the loop tolerates.
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // Writing to a peer that has gone then reports an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Declared before the console, so the mutex captured by the log sink outlives every tower that
    // logs through it.
    std::mutex outMutex;
#ifdef TOWERSIM_HAS_TFTP_BOOTLOADER
    config.bootLoader = tftpBootLoaderClient();
#endif
    if (!quiet) {
        config.logSink = [&outMutex](const std::string& line) {
            std::lock_guard lock(outMutex);
            std::cout << line << std::endl;
        };
    }
    ControlConsole console(config);
    // At least one tower is created, even when --count is zero or negative.
    for (int i = 0; i < std::max(1, count); ++i) {
        TowerSimulator& t = console.addTower();
        // Index of the tower just added.
        const std::size_t n = console.towers().size() - 1;
        t.ignoreCommand("bootra", ignoreBootra);
        t.failNextUpdateAfter(failUpdateBytes, failResetMs);
        // Ask the tower before taking the output lock: its log sink takes that lock while the
        // tower holds its own.
        const std::string path = t.devicePath();
        if (path.empty()) {
            std::cerr << "podeska-towersim: " << t.lastError() << "\n";
            return 1;
        }
        std::lock_guard lock(outMutex);
        std::cout << "tower " << n << " at " << path << std::endl;
    }

    ::unlink(controlPath.c_str());
    int fifo = -1;
    int fifoKeep = -1;
    if (mkfifo(controlPath.c_str(), 0600) == 0) {
        // A non-blocking open of the read end succeeds even with no writer yet.
        fifo = ::open(controlPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // Must follow the read-end open, since a non-blocking write-only open of a FIFO fails when
        // there is no reader. Holding this writer means reads never see end of file when outside
        // writers close.
        fifoKeep = ::open(controlPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); // no EOF between writers
        std::lock_guard lock(outMutex);
        std::cout << "control FIFO " << controlPath << std::endl;
    } else {
        std::cerr << "podeska-towersim: cannot create " << controlPath << ": " << std::strerror(errno)
                  << "\n";
    }

    bool quit = false;
    bool stdinOpen = true;
    std::string stdinBuf, fifoBuf;
    while (!quit) {
        // poll ignores a negative descriptor, which is how a closed stdin and a missing FIFO drop
        // out.
        pollfd fds[3] = {{g_signalPipe[0], POLLIN, 0}, {fifo, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        // Any event on the signal pipe ends the loop; the byte is not drained.
        if (fds[0].revents)
            break;
        bool eof = false;
        if (fds[1].revents & POLLIN)
            readLines(fifo, fifoBuf, console, outMutex, quit, eof);
        eof = false;
        // POLLHUP is included so a closed stdin is read once to get its zero-byte result;
        // otherwise poll would keep reporting the hang-up and spin.
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            readLines(0, stdinBuf, console, outMutex, quit, eof);
            if (eof)
                stdinOpen = false;
        } else if (fds[2].revents & (POLLERR | POLLNVAL)) {
            stdinOpen = false;
        }
    }

    // Every way out of the loop (signal, quit or a poll error) reaches this cleanup; the earlier
    // returns in main skip it.
    console.towers().clear(); // each tower removes its entries and hangs up
    if (fifo >= 0) {
        ::close(fifo);
        ::close(fifoKeep);
        ::unlink(controlPath.c_str());
    }
    std::cout << "stopped" << std::endl;
    return 0;
}
