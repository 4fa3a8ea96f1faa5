#include "udpt.h"

#include "zlog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

int udpt_open(int mode, const char* address, int port, sockaddr_in* peer)
{
    in_addr host{};
    if (!address || inet_pton(AF_INET, address, &host) != 1) {
        log_note("%s:%d address %s", "udpt_open", __LINE__, address ? address : "");
        return -1;
    }
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (sock < 0) {
        log_note("%s:%d socket", "udpt_open", __LINE__);
        return -1;
    }
    if (mode == UDPT_RECEIVE) {
        // Bound to the named address only: a session for 127.0.0.1 is not reachable from the network.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = host;
        local.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            log_system_error(ZLOG_ERROR, "udpt_open bind");
            log_note("%s:%d bind", "udpt_open", __LINE__);
            close(sock);
            return -1;
        }
    }
    if (peer) {
        std::memset(peer, 0, sizeof *peer);
        peer->sin_family = AF_INET;
        peer->sin_port = htons(static_cast<uint16_t>(port));
        peer->sin_addr = host;
    }
    return sock;
}

int udpt_read_datagram(int socket, sockaddr_in* peer, void* buffer, int size, int timeoutMs,
                       int32_t* timeoutSet)
{
    const int32_t timeout = timeoutMs > 0 ? timeoutMs : 0;
    if (!timeoutSet || *timeoutSet != timeout) {
        const timeval limit{timeout / 1000, (timeout % 1000) * 1000};
        if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
            log_note("%s:%d setsockopt", "udpt_read_datagram", __LINE__);
            return -1;
        }
        if (timeoutSet)
            *timeoutSet = timeout;
    }
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = recvfrom(socket, buffer, static_cast<size_t>(size), 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n < 0) {
            log_note("%s:%d recvfrom", "udpt_read_datagram", __LINE__);
            return -1;
        }
        if (peer)
            *peer = from;
        return static_cast<int>(n);
    }
}

void udpt_cancel(int socket)
{
    // On a socket without a peer this reports ENOTCONN, yet it marks the receiving side shut and
    // wakes the waiting receive, which then returns 0 at once, as every later one does. The sending
    // side stays open: a send on a shut socket would raise SIGPIPE.
    if (socket >= 0)
        shutdown(socket, SHUT_RD);
}

int udpt_write_datagram(int socket, const sockaddr_in* peer, const void* bytes, int count)
{
    const ssize_t n = sendto(socket, bytes, static_cast<size_t>(count), 0,
                             reinterpret_cast<const sockaddr*>(peer), sizeof *peer);
    if (n < 0)
        log_note("%s:%d sendto", "udpt_write_datagram", __LINE__);
    return static_cast<int>(n);
}

void udpt_close(int socket)
{
    if (socket >= 0)
        close(socket);
}
