// 4 MiB over UDP on the loopback with one client: Fendrel against tftpd-hpa (started in the
// foreground on a loopback port), the same client and block size for both. Both servers run as
// child processes; the timed fetches alternate between them (the order flips every round) so that
// the load of a busy machine falls on both alike. Prints the median and best time of each, the
// throughput ratio (median of the rounds' ratios, and of the medians and bests), and the system calls each
// server made per block during one more fetch (counted with perf, or strace when perf is missing; a count
// does not depend on load).
//
//   bench_fendrel_udp [--client curl|tftp] [--runs N] [--size BYTES] [--syscalls 0|1]
// FENDREL_BENCH_LOG=<path> sends the library log elsewhere (e.g. /dev/null) to see its share;
// FENDREL_LOG_PACKETS=1 adds the per-packet log lines.
#include "LoopbackUdpPort.h"
#include "fendrel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using fendreltest::freeLoopbackUdpPort;

namespace {

constexpr int kBlksize = 512;

std::string fetchCommand(const std::string& client, int port, const std::string& out)
{
    if (client == "tftp")
        return "timeout 120 tftp -m binary 127.0.0.1 " + std::to_string(port) + " -c get image.bin " + out;
    return "curl -sS --max-time 120 --tftp-blksize " + std::to_string(kBlksize) + " -o " + out +
           " tftp://127.0.0.1:" + std::to_string(port) + "/image.bin";
}

// One fetch in seconds, or a negative value when it failed or brought back the wrong size.
double timeFetch(const std::string& client, int port, const std::string& out, std::uintmax_t size)
{
    std::filesystem::remove(out);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system((fetchCommand(client, port, out) + " >/dev/null 2>&1").c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::error_code ignored;
    if (rc != 0 || std::filesystem::file_size(out, ignored) != size)
        return -1;
    return s;
}

// Fendrel in a child process: one UDP session that keeps serving until SIGTERM.
pid_t startFendrel(const std::string& images, const std::string& logPath, int port)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr); // before the library starts threads: all inherit it
    wZTL_Server_Control(1, images.c_str(), logPath.c_str());
    wztlSession_t* session = wZTL_Session_Start(("udp:127.0.0.1:" + std::to_string(port)).c_str(), 2);
    std::freopen("/dev/null", "w", stdout); // the stop prints a session error line there
    int signal = 0;
    sigwait(&stop, &signal);
    wZTL_Session_Stop(session);
    wZTL_Server_Control(2, nullptr, nullptr);
    _exit(0);
}

pid_t startTftpdHpa(const std::string& images, int port)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string address = "127.0.0.1:" + std::to_string(port);
        execl("/usr/sbin/in.tftpd", "in.tftpd", "--foreground", "--listen", "--user", "root", "--address",
              address.c_str(), "--secure", images.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void stopChild(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

bool onPath(const char* program)
{
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// What a server spent on one fetch, counted over every thread (and forked child) of its process;
// -1 where it could not be counted. These counts do not depend on the load of the machine.
struct Counts
{
    long syscalls = -1;
};

// Counts for process pid while `work` runs, with perf, or with strace (system calls only) when perf
// is missing.
template <typename Work> Counts countWork(pid_t pid, const std::string& scratch, Work work)
{
    Counts counts;
    const bool perf = onPath("perf");
    if (!perf && !onPath("strace"))
        return counts;
    const std::string report = scratch + "/counts.txt";
    std::filesystem::remove(report);
    const std::string target = std::to_string(pid);
    const pid_t counter = fork();
    if (counter == 0) {
        if (perf)
            execlp("perf", "perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-o", report.c_str(), "-p",
                   target.c_str(), static_cast<char*>(nullptr));
        else
            execlp("strace", "strace", "-f", "-c", "-q", "-o", report.c_str(), "-p", target.c_str(),
                   static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // attach
    work();
    kill(counter, SIGINT);
    waitpid(counter, nullptr, 0);

    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
        if (perf) {
            // "value,unit,event,..."
            if (line.find(",raw_syscalls:sys_enter,") != std::string::npos)
                counts.syscalls = std::atol(line.c_str());
        } else if (line.size() > 5 && line.compare(line.size() - 5, 5, "total") == 0) {
            // "100.00  seconds  usecs/call  calls  [errors]  total"
            std::istringstream fields(line);
            std::string percent, seconds, perCall;
            fields >> percent >> seconds >> perCall >> counts.syscalls;
        }
    }
    return counts;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string client = "curl";
    int runs = 15;
    bool syscalls = true;
    std::uintmax_t size = 4u << 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--client")
            client = argv[i + 1];
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--size")
            size = std::strtoull(argv[i + 1], nullptr, 10);
        else if (arg == "--syscalls")
            syscalls = std::atoi(argv[i + 1]) != 0;
    }

    char pattern[] = "/tmp/fendrel-bench-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string images = dir + "/images";
    std::filesystem::create_directory(images);
    chmod(dir.c_str(), 0755);
    chmod(images.c_str(), 0755);
    {
        std::vector<char> bytes(size);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 13 + i / 509);
        std::ofstream(images + "/image.bin", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(size));
        chmod((images + "/image.bin").c_str(), 0644);
    }
    const std::string out = dir + "/out.bin";
    const char* logPath = std::getenv("FENDREL_BENCH_LOG");

    struct Server
    {
        const char* name;
        int port;
        pid_t pid;
        std::vector<double> times;
        Counts counts;
    };
    Server servers[2] = {{"fendrel", freeLoopbackUdpPort(), 0, {}, {}}, {"tftpd-hpa", freeLoopbackUdpPort(), 0, {}, {}}};
    servers[0].pid = startFendrel(images, logPath ? logPath : dir + "/winztl.log", servers[0].port);
    servers[1].pid = startTftpdHpa(images, servers[1].port);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    bool ok = true;
    for (Server& s : servers) // warm-up, untimed: page cache, first request, client start-up
        ok = ok && timeFetch(client, s.port, out, size) >= 0;
    for (int round = 0; ok && round < runs; ++round) {
        for (int k = 0; ok && k < 2; ++k) {
            Server& s = servers[(round + k) % 2];
            const double t = timeFetch(client, s.port, out, size);
            ok = t >= 0;
            s.times.push_back(t);
        }
    }
    if (ok && syscalls) {
        for (Server& s : servers)
            s.counts = countWork(s.pid, dir, [&] { ok = ok && timeFetch(client, s.port, out, size) >= 0; });
    }
    for (const Server& s : servers)
        stopChild(s.pid);
    std::filesystem::remove_all(dir);

    const double mib = static_cast<double>(size) / (1 << 20);
    const double blocks = static_cast<double>(size / kBlksize + 1);
    std::printf("client %s, blksize %d, %.1f MiB, %d interleaved runs each\n", client.c_str(), kBlksize, mib,
                runs);
    if (!ok) {
        std::printf("FAILED: a fetch failed or brought back the wrong size\n");
        return 1;
    }
    std::printf("%-10s %9s %9s %12s %15s\n", "server", "median s", "best s", "median MiB/s",
                "syscalls/block");
    for (const Server& s : servers) {
        const double m = median(s.times);
        char perBlock[32] = "-";
        if (s.counts.syscalls >= 0)
            std::snprintf(perBlock, sizeof perBlock, "%.2f", static_cast<double>(s.counts.syscalls) / blocks);
        std::printf("%-10s %9.3f %9.3f %12.2f %15s\n", s.name, m,
                    *std::min_element(s.times.begin(), s.times.end()), mib / m, perBlock);
    }
    // Each round's two fetches ran back to back, under much the same load: the median of the rounds'
    // ratios is the figure least moved by load that comes and goes.
    std::vector<double> roundRatios;
    for (std::size_t i = 0; i < servers[0].times.size(); ++i)
        roundRatios.push_back(servers[1].times[i] / servers[0].times[i]);
    std::printf(
        "throughput ratio fendrel/tftpd-hpa: %.2f (median of rounds), %.2f (of medians), %.2f (of bests)\n",
        median(roundRatios), median(servers[1].times) / median(servers[0].times),
        *std::min_element(servers[1].times.begin(), servers[1].times.end()) /
            *std::min_element(servers[0].times.begin(), servers[0].times.end()));
    return 0;
}
