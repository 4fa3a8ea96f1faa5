// The firmware update end to end against the simulated tower:
//  1. a 64 KiB image through TFirmwareUpdateSession with the tower's line throttled to 9600 baud
//     (960 bytes/s), from start() to the session's Ok finish, against the time the bytes on the
//     wire need at that rate (target: within 5 %); the tower's own time off the bus is subtracted;
//  2. the CPU the program's threads use while the session waits for the boot loader to come back
//     (the tower runs as a separate process, podeska-towersim, so its CPU is not counted), as a
//     share of one core (target: under 2 %).
// Prints the figures and exits 0 whether or not a target is met.
//
//   bench_firmware [--size BYTES] [--rate BYTES_PER_S] [--bootloader-delay MS] [--wait-delay MS]
//                  [--only transfer|wait]
#include "CountingBootLoader.h"
#include "FirmwareFileRules.h"
#include "FirmwareUpdateSession.h"
#include "PortNames.h"
#include "TftpBootLoader.h"
#include "TimingHost.h"
#include "TowerSimulator.h"
#include "USBSerialDeviceMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const QString kImageName = QStringLiteral("7314_A_EN-US_1_50.bin.qbm"); // for the simulator's 1.45
// The key file is 48 bytes of 'k'; its transfer fits in one block.
constexpr int kKeysetSize = 48;
constexpr int kBlockSize = 512; // the library's default; the boot loader asks for no other
// The size taken for each read request, option ack and closing ERROR when wire bytes are
// estimated.
constexpr int kFixedPacket = 130;
constexpr int kAckSize = 4;
constexpr int kDataHeader = 4;

// By default both benches run: a 64 KiB image at 960 bytes/s with a 100 ms boot loader delay, then
// a 5000 ms wait; --only keeps one of them.
struct TOptions
{
    int size = 64 * 1024;
    int rate = 960;
    int bootLoaderDelayMs = 100;
    int waitDelayMs = 5000;
    bool transfer = true;
    bool wait = true;
};

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Runs the event loop until `done` holds, looking every 10 ms (only outside measured windows).
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The timeout is checked only on ticks, so it can be overrun by up to one tick, about 10
        // ms.
        if (done() || timer.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start(10);
    // If `done` already holds, the loop is not entered; the returned value is checked again, so a
    // timeout gives false.
    if (!done())
        loop.exec();
    return done();
}

// Runs the event loop until the session ends; no timer of the bench's own runs meanwhile.
bool runToFinish(TTimingHost& host, int timeoutMs)
{
    QEventLoop loop;
    // Finishing quits the loop at once; the single-shot timer stops it after timeoutMs if no
    // finish comes.
    host.onFinished = [&loop] { loop.quit(); };
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // A session that finished before this point would otherwise leave the loop running until the
    // timeout.
    if (!host.finished)
        loop.exec();
    // The handler captures the local loop, so it is cleared before that loop goes out of scope.
    host.onFinished = nullptr;
    return host.finished;
}

// A private device root, the program's folder with the key file, and the data folder with the
// image.
class TBenchFolders
{
public:
    explicit TBenchFolders(int imageSize)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("root/dev"));
        QDir(m_dir.path()).mkpath(QStringLiteral("app"));
        QDir(m_dir.path()).mkpath(QStringLiteral("program"));
        write(QStringLiteral("program/keyset1.txt"), QByteArray(kKeysetSize, 'k'));
        QByteArray image(imageSize, '\0');
        // The pattern i * 7 + 3 is truncated to a char, so byte values repeat every 256 bytes.
        for (int i = 0; i < imageSize; ++i)
            image[i] = char(i * 7 + 3);
        // The first four bytes become "oxem"; an image shorter than four bytes ends up as just
        // those four.
        image.replace(0, std::min(4, imageSize), "oxem");
        write(QStringLiteral("app/") + kImageName, image);
        // Code in this process that reads this variable, and processes it starts afterwards, see
        // the private root.
        qputenv("PODESKA_DEVICE_ROOT", root().toLocal8Bit());
    }

    bool ok() const { return m_dir.isValid() && m_written; }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }
    TFirmwareUpdateSessionSettings settings() const
    {
        TFirmwareUpdateSessionSettings settings;
        // The trailing '/' lets imagePath append the name directly.
        settings.appDataFolder = m_dir.filePath(QStringLiteral("app")) + QLatin1Char('/');
        settings.programFolder = m_dir.filePath(QStringLiteral("program"));
        settings.supportPage = QStringLiteral("support.example");
        return settings;
    }
    QString imagePath() const { return settings().appDataFolder + kImageName; }

private:
    void write(const QString& sub, const QByteArray& bytes)
    {
        QFile file(m_dir.filePath(sub));
        // Once a write fails, m_written stays false and later writes are skipped by the && chain;
        // ok() reports it.
        m_written = m_written && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    QTemporaryDir m_dir;
    bool m_written = true;
};

// Counts devices under either vendor ID with product 7314; callers wait for exactly one.
int towerCount(const TUSBSerialDeviceMonitor& monitor)
{
    return monitor.numConnected(QStringLiteral("VID_6C2E"), QStringLiteral("PID_7314")) +
           monitor.numConnected(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"));
}

// The bytes one read request and its transfer put on a serial line: request, option ack, ACK 0,
// then DATA (header + payload) and ACK per block, and the closing ERROR packet when asked for.
std::size_t transferWireBytes(std::size_t fileSize, bool closing)
{
    // Blocks are rounded up: 64 KiB gives 128 blocks and the 48-byte key file gives 1. The key
    // file comes to 260 + 4 + 8 + 48 = 320 bytes, and the 64 KiB image with its closing packet to
    // 260 + 4 + 1024 + 65536 + 130 = 66954.
    const std::size_t blocks = (fileSize + kBlockSize - 1) / kBlockSize;
    return 2 * kFixedPacket + kAckSize + blocks * (kDataHeader + kAckSize) + fileSize +
           (closing ? kFixedPacket : 0);
}

void row(const char* what, const std::string& value)
{
    std::printf("  %-52s %s\n", what, value.c_str());
}

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

bool failed(const TTimingHost& host, const char* what)
{
    if (host.finished && host.result == EFirmwareUpdateResult::Ok)
        return false;
    std::printf("  %s: the update did not end Ok (%s%s)\n", what,
                host.finished ? "aborted: " : "no end in time", host.errorText.toStdString().c_str());
    for (const TTimingHost::TMark& mark : host.marks)
        std::printf("    %s\n", mark.what.toStdString().c_str());
    if (host.askedCyclePower)
        std::printf("    the tower did not leave after bootra\n");
    return true;
}

void benchTransfer(const TOptions& options)
{
    std::printf("1. %d-byte image at %d bytes/s, start() to the session's Ok finish\n", options.size,
                options.rate);
    TBenchFolders folders(options.size);
    if (!folders.ok() ||
        !TFirmwareFileRules(QStringLiteral("1.45"), false).isValidFirmwareFile(folders.imagePath())) {
        std::printf("  cannot prepare the image\n");
        return;
    }
    TCountingBootLoader counting(towersim::tftpBootLoaderClient());
    towersim::TowerConfig config;
    config.root = folders.root().toStdString();
    config.timing.bytesPerSecond = options.rate;
    config.timing.bootLoaderDelayMs = options.bootLoaderDelayMs;
    config.timing.dspUpdateDelayMs = 10;
    config.timing.dspUpdateGapMs = 5;
    config.bootLoader = counting.client();
    towersim::TowerSimulator tower(config);
    TUSBSerialDeviceMonitor monitor;
    monitor.Start();
    if (!tower.isPlugged() || !waitFor([&] { return towerCount(monitor) == 1; }, 5000)) {
        std::printf("  the simulated tower did not appear: %s\n", tower.lastError().c_str());
        return;
    }

    const std::size_t keysetWire = transferWireBytes(kKeysetSize, false);
    const std::size_t imageWire = transferWireBytes(std::size_t(options.size), true);
    // "bootra " is 7 bytes and the image name 25, plus one byte: 33 on the line.
    const std::size_t commandWire = std::string("bootra ").size() + std::size_t(kImageName.size()) + 1;
    // This estimate, (320 + 66954 + 33) / 960 ≈ 70.1 s with the defaults, sets only the timeout
    // and the printed comparison.
    const double lineSeconds = double(keysetWire + imageWire + commandWire) / options.rate;
    TTimingHost host(false);
    TFirmwareUpdateSession session(&host, &monitor, nullptr, folders.settings());
    host.session = &session;
    const Clock::time_point t0 = Clock::now();
    session.start(tower.comPortNumber(), kImageName);
    // The timeout is three times the line estimate plus 60 s, about 270 s with the defaults.
    runToFinish(host, int(lineSeconds * 3000) + 60000);
    monitor.shutdown();
    if (failed(host, "transfer"))
        return;

    const TCountingBootLoader::TStats stats = counting.stats();
    const double total = seconds(t0, host.finishedAt);
    const double simDelays = options.bootLoaderDelayMs / 1000.0;
    // The bound uses the bytes the counting link actually saw, plus the command, rather than the
    // block-size estimate.
    const std::size_t counted = stats.bytesToTower + stats.bytesFromTower + commandWire;
    const double bound = double(counted) / options.rate;
    // The simulator's boot loader delay is subtracted once, as time the tower spends off the bus.
    // For example, a total of 71.0 s with 0.1 s of delay against 67307 / 960 ≈ 70.11 s gives
    // 1.011.
    const double ratio = (total - simDelays) / bound;
    // Per the printed rows, the "Starting..." status marks the boot loader seen and
    // WaitingToReturn marks the tower gone. Either can be missing, so each row below checks for
    // it.
    const TTimingHost::TMark* back = host.find(QStringLiteral("Starting..."));
    const TTimingHost::TMark* waiting = host.find(QStringLiteral("WaitingToReturn"));

    row("total, start() to Ok finish", format("%.3f s", total));
    row("simulator: time off the bus (bootLoaderDelayMs)", format("%.3f s", simDelays));
    row("bytes on the wire, counted at the tower's line",
        std::to_string(counted) + " (to tower " + std::to_string(stats.bytesToTower) + ", from tower " +
            std::to_string(stats.bytesFromTower) + ", bootra " + std::to_string(commandWire) + ")");
    row("bytes on the wire, from the block size", std::to_string(keysetWire + imageWire + commandWire) +
                                                      " (keyset " + std::to_string(keysetWire) + ", image " +
                                                      std::to_string(imageWire) + ")");
    row("line-rate bound, counted bytes / rate", format("%.3f s", bound));
    row("(total - simulator delays) / bound",
        format("%.4f", ratio) + "  (target <= 1.05: " + (ratio <= 1.05 ? "met" : "NOT MET") + ")");
    std::printf("  where the time went:\n");
    if (waiting)
        row("  start() to the tower gone (WaitingToReturn)", format("%.3f s", seconds(t0, waiting->at)));
    if (waiting && back)
        row("  tower gone to its boot loader seen", format("%.3f s", seconds(waiting->at, back->at)));
    if (back)
        row("  boot loader seen to its first byte", format("%.3f s", seconds(back->at, stats.first)));
    row("  boot loader's first to last byte", format("%.3f s", seconds(stats.first, stats.last)));
    row("  last byte to Ok finish", format("%.3f s", seconds(stats.last, host.finishedAt)));
    row("  read requests (2 when none goes unanswered)", std::to_string(stats.requests));
    std::string waits;
    for (double wait : stats.requestWaitSeconds)
        waits += format("%.3f s ", wait);
    row("  request to first answer byte (or to the next request)", waits);
    row("  DATA blocks answered / ACKs sent",
        std::to_string(stats.dataPackets) + " / " + std::to_string(stats.acks));
    row("  ACK to next DATA, sum", format("%.3f s", stats.turnaroundSeconds));
    row("  ACK to next DATA, mean / longest",
        format("%.2f ms", stats.dataPackets ? 1000 * stats.turnaroundSeconds / stats.dataPackets : 0.0) +
            format(" / %.2f ms", 1000 * stats.longestTurnaroundSeconds));
}

void benchWait(const TOptions& options)
{
    std::printf("2. CPU of this process while the session waits %d ms for the boot loader\n",
                options.waitDelayMs);
    TBenchFolders folders(options.size);
    if (!folders.ok()) {
        std::printf("  cannot prepare the folders\n");
        return;
    }
    QProcess sim;
    sim.setProgram(QStringLiteral(TOWERSIM_PROGRAM));
    sim.setArguments({QStringLiteral("--root"), folders.root(), QStringLiteral("--bootloader-delay"),
                      QString::number(options.waitDelayMs), QStringLiteral("--quiet")});
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start();
    TUSBSerialDeviceMonitor monitor;
    monitor.Start();
    // Ready needs the process started within 5 s and exactly one tower seen within 10 s.
    const bool ready = sim.waitForStarted(5000) && waitFor([&] { return towerCount(monitor) == 1; }, 10000);
    // The port is the first ttyACM* entry in the private dev folder. QDir::System is needed to
    // list entries that are not regular files. value(0) gives an empty name when there is none,
    // which the check below catches.
    const QString port = QDir(folders.root() + QStringLiteral("/dev"))
                             .entryList({QStringLiteral("ttyACM*")}, QDir::System | QDir::Files)
                             .value(0);
    if (!ready || port.isEmpty()) {
        std::printf("  podeska-towersim did not bring a tower\n");
        sim.terminate();
        sim.waitForFinished(5000);
        return;
    }
    // Per-thread snapshots are taken only in this bench, where they are printed.
    TTimingHost host(true);
    TFirmwareUpdateSession session(&host, &monitor, nullptr, folders.settings());
    host.session = &session;
    session.start(podeska::comPortNumberForTty(port.toStdString()), kImageName);
    runToFinish(host, options.waitDelayMs + 60000);
    monitor.shutdown();
    sim.terminate();
    sim.waitForFinished(5000);
    if (failed(host, "wait"))
        return;

    const TTimingHost::TMark* from = host.find(QStringLiteral("WaitingToReturn"));
    const TTimingHost::TMark* to = host.find(QStringLiteral("Starting..."));
    if (!from || !to) {
        std::printf("  the session did not wait for the boot loader\n");
        return;
    }
    const double wall = seconds(from->at, to->at);
    // Taking from->cpuAfter to to->cpuBefore leaves out the two snapshots' own cost. For example,
    // 0.05 s of CPU over a 5.0 s wait is a 1.0 % share.
    const double cpu = to->cpuBefore - from->cpuAfter;
    const double share = 100 * cpu / wall;
    row("wait, WaitingToReturn to the boot loader seen", format("%.3f s", wall));
    row("CPU of every thread of this process", format("%.4f s", cpu));
    row("share of one core",
        format("%.3f %%", share) + "  (target < 2 %: " + (share < 2 ? "met" : "NOT MET") + ")");
    // A thread that started after the first snapshot counts from zero, one that ended before the
    // second is absent, and one using 0.05 ms or less is not printed.
    for (const auto& [tid, after] : to->threads) {
        const auto before = from->threads.find(tid);
        const double used = after.seconds - (before == from->threads.end() ? 0 : before->second.seconds);
        if (used > 0.00005)
            row(("  thread " + std::to_string(tid) + " \"" + after.name + "\"").c_str(),
                format("%.2f ms", 1000 * used));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TOptions options;
    // Arguments are read in name/value pairs; a trailing lone argument and unknown names are
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        const std::string value = argv[i + 1];
        // Size and rate are kept at 1 or more, so the divisions by rate never divide by zero; the
        // delays are kept at 0 or more.
        if (arg == "--size")
            options.size = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--rate")
            options.rate = std::max(1, std::atoi(value.c_str()));
        else if (arg == "--bootloader-delay")
            options.bootLoaderDelayMs = std::max(0, std::atoi(value.c_str()));
        else if (arg == "--wait-delay")
            options.waitDelayMs = std::max(0, std::atoi(value.c_str()));
        else if (arg == "--only") {
            // Any --only value other than transfer or wait turns both benches off, and nothing
            // runs.
            options.transfer = value == "transfer";
            options.wait = value == "wait";
        }
    }
    if (options.transfer)
        benchTransfer(options);
    if (options.wait)
        benchWait(options);
    return 0;
}
