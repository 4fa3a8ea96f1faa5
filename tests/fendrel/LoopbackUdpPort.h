#pragma once
// A UDP port on the loopback for a server that binds it itself (the library, tftpd-hpa), so the
// port cannot be bound as 0 and kept. The port is taken below the kernel's ephemeral range: a port
// the kernel hands out for a bind to 0 could be given to another process between this check and the
// server's bind; one below that range only goes to a process that names it.

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fendreltest {

inline int freeLoopbackUdpPort()
{
    int ephemeralLow = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> ephemeralLow;
    const int low = 10000;
    const int span = ephemeralLow - low;
    if (span <= 0)
        return 0;
    // Each process starts its search at its own place, so tests run side by side seldom meet.
    static int next = static_cast<int>(getpid() * 7919L % span);
    for (int tries = 0; tries < span; ++tries) {
        const int port = low + next;
        next = (next + 1) % span;
        const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (sock < 0)
            return 0;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(sock);
        if (free)
            return port;
    }
    return 0;
}

} // namespace fendreltest
