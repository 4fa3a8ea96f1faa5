// 4 MiB over UDP on the loopback with one client: Fendrel against tftpd-hpa (started in the
// foreground on a loopback port), the same client and block size for both. Prints the throughput
// of each and their ratio.
//
//   bench_fendrel_udp [--client curl|tftp] [--runs N] [--size BYTES]
// FENDREL_BENCH_LOG=<path> sends the library log elsewhere (e.g. /dev/null) to see its share.
#include "fendrel.h"

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int freeUdpPort()
{
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &length);
    close(sock);
    return ntohs(a.sin_port);
}

std::string fetchCommand(const std::string& client, int port, const std::string& out)
{
    if (client == "tftp")
        return "timeout 120 tftp -m binary 127.0.0.1 " + std::to_string(port) + " -c get image.bin " + out;
    return "curl -sS --max-time 120 --tftp-blksize 512 -o " + out + " tftp://127.0.0.1:" + std::to_string(port) +
           "/image.bin";
}

// Best of `runs` timed fetches in seconds, or a negative value when a fetch failed.
double timeFetches(const std::string& client, int port, const std::string& out, std::uintmax_t size, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(out);
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system((fetchCommand(client, port, out) + " >/dev/null 2>&1").c_str());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (rc != 0 || !std::filesystem::exists(out) || std::filesystem::file_size(out) != size)
            return -1;
        best = std::min(best, s);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    std::string client = "curl";
    int runs = 3;
    std::uintmax_t size = 4u << 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--client")
            client = argv[i + 1];
        else if (arg == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (arg == "--size")
            size = std::strtoull(argv[i + 1], nullptr, 10);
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
        std::ofstream(images + "/image.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        chmod((images + "/image.bin").c_str(), 0644);
    }
    const std::string out = dir + "/out.bin";

    // Fendrel, one session that keeps serving.
    const char* logPath = std::getenv("FENDREL_BENCH_LOG");
    wZTL_Server_Control(1, images.c_str(), logPath ? logPath : (dir + "/winztl.log").c_str());
    const int fendrelPort = freeUdpPort();
    wztlSession_t* session = wZTL_Session_Start(("udp:127.0.0.1:" + std::to_string(fendrelPort)).c_str(), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double fendrel = timeFetches(client, fendrelPort, out, size, runs);
    wZTL_Session_Stop(session);
    wZTL_Server_Control(2, nullptr, nullptr);

    // tftpd-hpa in the foreground on a loopback port.
    const int hpaPort = freeUdpPort();
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string address = "127.0.0.1:" + std::to_string(hpaPort);
        execl("/usr/sbin/in.tftpd", "in.tftpd", "--foreground", "--listen", "--user", "root", "--address",
              address.c_str(), "--secure", images.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double hpa = timeFetches(client, hpaPort, out, size, runs);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);

    const double mib = static_cast<double>(size) / (1 << 20);
    std::printf("client %s, blksize 512, %.1f MiB, best of %d\n", client.c_str(), mib, runs);
    if (fendrel < 0 || hpa < 0) {
        std::printf("FAILED: fendrel %s, tftpd-hpa %s\n", fendrel < 0 ? "failed" : "ok", hpa < 0 ? "failed" : "ok");
        return 1;
    }
    std::printf("fendrel    %.3f s  %.2f MiB/s\n", fendrel, mib / fendrel);
    std::printf("tftpd-hpa  %.3f s  %.2f MiB/s\n", hpa, mib / hpa);
    std::printf("throughput ratio fendrel/tftpd-hpa: %.2f\n", hpa / fendrel);
    return 0;
}
