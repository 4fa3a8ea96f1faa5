// Latencies of the tower manager against simulated hardware:
//  1. from a simulated tower appearing on the USB bus to towerConnected (the USB monitor woken by
//     the fake tree's events, rescan, port open, summary request); target: under 50 ms at the
//     95th percentile. With --scan the monitor looks every 200 ms instead (target 300 ms);
//  2. from the last byte of a summary written to the line to towerDetailsChanged (serial poll,
//     matching, decoding), over a hand-played pseudo-terminal;
//  3. the decoding alone: one complete summary handed to the receive path.
#include "TowerManagerCore.h"
#include "TowerSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a wall-clock change during a run cannot shift a sample; the result
// keeps fractions of a millisecond.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Each round reads a counter before acting and waits for it to grow, so callbacks left over from
// an earlier round are not counted. lastDetails is stamped inside the callback, so the summary
// latency leaves out the time spinUntil takes to notice it.
struct TEvents : ITowerEventListener
{
    int connected = 0;
    int disconnected = 0;
    int details = 0;
    Clock::time_point lastDetails;
    void towerConnected() override { ++connected; }
    void towerConnectedWithError() override {}
    void towerDisconnected() override { ++disconnected; }
    void towerDetailsChanged(const QStringList&) override
    {
        ++details;
        lastDetails = Clock::now();
    }
};

// Runs this thread's event loop for at most 1 ms per pass, so timers and notifications reach the
// manager while the benchmark waits; returns false once timeoutMs has passed without done()
// holding.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Takes the samples by value and sorts that copy. Percentile index is q·n clamped to n−1: with
// n=40, p50 is element 20 and p95 element 38. The target verdict is printed only when targetP95 is
// positive.
void report(const char* what, std::vector<double> samples, double targetP95 = -1)
{
    if (samples.empty()) {
        std::printf("%-46s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
    };
    std::printf("%-46s n=%zu  p50 %8.3f ms  p95 %8.3f ms  max %8.3f ms", what, samples.size(), at(0.50),
                at(0.95), samples.back());
    if (targetP95 > 0)
        std::printf("  (target p95 < %.0f ms: %s)", targetP95, at(0.95) < targetP95 ? "met" : "NOT MET");
    std::printf("\n");
}

// Every line has the form #KEY=VALUE#\r\n, and SUMMARYEOT closes the block. The name and MVOL
// change with round, so consecutive summaries differ; sysflags is 6 in even rounds and 65542 in
// odd ones.
QByteArray summaryText(int round)
{
    QByteArray s;
    s += "#NAME=Room " + QByteArray::number(round) + "#\r\n#MVOL=" + QByteArray::number(round % 40) + "#\r\n";
    for (const char* item : {"FWVERSION=2.4.1", "DSPVERSION=1.9", "SERIAL=TV7314-00042", "LOCALE=en-US",
                             "CHASERIAL=M1234", "CHBSERIAL=M1235", "CHANAME=Teacher", "CHBNAME=Student",
                             "WAVOL=12", "WBVOL=10", "AAVOL=8", "ABVOL=8", "EXVOL=5", "CLAR=2", "KNOB=3"})
        s += QByteArray("#") + item + "#\r\n";
    // Bands A to L get band−'F', running from −5 for A to 6 for L.
    for (char band = 'A'; band <= 'L'; ++band)
        s += QByteArray("#EQ") + band + "VOL=" + QByteArray::number(band - 'F') + "#\r\n";
    s += "#sysflags=" + QByteArray::number(6 + (round % 2) * 65536) +
         "#\r\n#statflags=512#\r\n#batflags=225#\r\n";
    s += "#SUMMARYEOT#\r\n";
    return s;
}

// 1. appearing -> towerConnected.
std::vector<double> measureConnect(const QString& root, int iterations, bool scan)
{
    std::vector<double> samples;
    TUSBMonitorSettings settings;
    settings.forceScan = scan;
    TUSBSerialDeviceMonitor monitor(settings);
    TTowerManagerCore manager(TTowerManagerSettings{}, &monitor);
    TEvents events;
    manager.addListener(&events);
    manager.startup();
    // A mismatch only prints a warning; the measurement still runs.
    if (monitor.discoveryMode() != (scan ? EDiscoveryMode::Scan : EDiscoveryMode::FileEvents))
        std::fprintf(stderr, "the USB monitor does not use the discovery asked for\n");
    towersim::TowerConfig config;
    config.root = root.toStdString();
    // The tower starts unplugged, so every connection, the first one included, is timed from
    // plug().
    config.plugIn = false;
    towersim::TowerSimulator tower(config);
    for (int i = 0; i < iterations; ++i) {
        const int connected = events.connected;
        const Clock::time_point start = Clock::now();
        tower.plug();
        if (!spinUntil([&] { return events.connected > connected; }, 3000)) {
            std::fprintf(stderr, "tower not connected in round %d\n", i);
            break;
        }
        samples.push_back(msSince(start));
        // The results of this wait and of the next one are ignored. Each round still unplugs only
        // after the connection has reached its summary timer, or after 3 s.
        spinUntil([&] { return manager.isSummaryTimerActive(); }, 3000);
        const int disconnected = events.disconnected;
        tower.unplug();
        spinUntil([&] { return events.disconnected > disconnected; }, 3000);
        // Start the next round at a random point of the monitor's cycle.
        const Clock::time_point pause = Clock::now();
        // The pause is 37·(i mod 6) ms, that is 0, 37, … up to 185 ms, which spreads rounds over
        // one 200 ms scan cycle.
        spinUntil([&] { return msSince(pause) > 37.0 * (i % 6); }, 1000);
    }
    manager.shutdown();
    manager.removeListener(&events);
    return samples;
}

// 2. last summary byte on the line -> towerDetailsChanged, over a pseudo-terminal played by hand.
std::vector<double> measureSummaryLatency(const QString& root, int iterations)
{
    std::vector<double> samples;
    // If the pseudo-terminal cannot be set up, the vector comes back empty and report prints "no
    // samples".
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return samples;
    termios tio{};
    tcgetattr(master, &tio);
    // Raw mode keeps the line discipline from echoing or translating the CR/LF bytes in either
    // direction.
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
    QDir().mkpath(root + QStringLiteral("/dev"));
    const QString link = root + QStringLiteral("/dev/ttyACM5");
    // The slave side appears as ttyACM5 under the device root, where the manager opens the port it
    // is handed.
    QFile::link(QString::fromLocal8Bit(ptsname(master)), link);

    TUSBSerialDeviceMonitor monitor; // not started: the tower is handed over directly
    TTowerManagerCore manager(TTowerManagerSettings{}, &monitor);
    TEvents events;
    manager.addListener(&events);
    manager.deviceAdded(TUSBSerialDeviceInfo(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                             QStringLiteral("bench"), 6));
    char drain[256];
    for (int i = 0; i < iterations; ++i) {
        // Round 0 answers the request sent when the device was added; later rounds ask for a
        // summary explicitly.
        if (i > 0)
            manager.getDeviceSummary();
        pollfd pfd{master, POLLIN, 0};
        // Discards up to 256 bytes the manager wrote, waiting at most 1 s, so its requests do not
        // pile up in the master's input.
        if (::poll(&pfd, 1, 1000) > 0)
            (void)::read(master, drain, sizeof drain);
        const QByteArray text = summaryText(i);
        const int details = events.details;
        // A short or failed write ends the measurement with the samples gathered so far.
        if (::write(master, text.constData(), size_t(text.size())) != text.size())
            break;
        const Clock::time_point lastByte = Clock::now();
        if (!spinUntil([&] { return events.details > details; }, 2000)) {
            std::fprintf(stderr, "no towerDetailsChanged in round %d\n", i);
            break;
        }
        samples.push_back(std::chrono::duration<double, std::milli>(events.lastDetails - lastByte).count());
        // Vary the phase against the 50 ms serial poll.
        const Clock::time_point pause = Clock::now();
        // The pause is 7·(i mod 8) ms, from 0 to 49 ms, which covers one period of the 50 ms
        // serial poll.
        spinUntil([&] { return msSince(pause) > 7.0 * (i % 8); }, 1000);
    }
    manager.removeListener(&events);
    QFile::remove(link);
    ::close(master);
    return samples;
}

// 3. decoding only.
std::vector<double> measureDecode(int iterations)
{
    std::vector<double> samples;
    // No monitor is passed; this core only decodes what is handed to it.
    TTowerManagerCore manager(TTowerManagerSettings{}, nullptr);
    manager.deviceAdded(TUSBSerialDeviceInfo(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                             QStringLiteral("bench"), 0)); // no such port: store only
    for (int i = 0; i < iterations; ++i) {
        const QByteArray text = summaryText(i);
        const Clock::time_point start = Clock::now();
        // Only this call is timed: the summary bypasses the port and serial polling.
        manager.handleResponse(text.constData(), int(text.size()), TowerTag::Summary);
        samples.push_back(msSince(start));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int iterations = 40;
    const QStringList args = app.arguments();
    // Index 0 is the program name, so at > 0 means the option was found. Options other than
    // --iterations and --scan are ignored, not rejected.
    const qsizetype at = args.indexOf(QStringLiteral("--iterations"));
    if (at > 0 && at + 1 < args.size())
        iterations = std::max(1, args.at(at + 1).toInt());
    const bool scan = args.contains(QStringLiteral("--scan")) || qgetenv("PODESKA_DISCOVERY") == "scan";

    QTemporaryDir root;
    // Set before any measurement starts, so all three measurements and the simulated tower share
    // the temporary root.
    qputenv("PODESKA_DEVICE_ROOT", root.path().toLocal8Bit());
    std::printf("tower_bench: %d rounds each; USB discovery: %s\n", iterations,
                scan ? "200 ms scan" : "device events");
    report("tower appears -> towerConnected", measureConnect(root.path(), iterations, scan), scan ? 300 : 50);
    report("summary last byte -> towerDetailsChanged", measureSummaryLatency(root.path(), iterations));
    // Decoding is cheap, so it runs ten times as many rounds, 400 by default.
    report("summary decoding (receive path only)", measureDecode(iterations * 10));
    // The exit status is 0 even when a target is not met or a measurement stopped early; the
    // verdicts are in the printed lines only.
    return 0;
}
