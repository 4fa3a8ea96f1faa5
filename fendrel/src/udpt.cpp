#include "udpt.h"

#include "zlog.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<udpt_bind_t> g_bind{nullptr};

sockaddr_in ipv4(in_addr address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = address;
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

int bindTo(int sock, in_addr address, int port)
{
    const sockaddr_in local = ipv4(address, port);
    const udpt_bind_t seam = g_bind.load();
    return seam ? seam(sock, &local) : bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

// The local address the system sends from to reach peer. Connecting a UDP socket only looks up the
// route: nothing goes on the wire.
bool routeSource(in_addr peer, int port, in_addr* source)
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (probe < 0)
        return false;
    const sockaddr_in to = ipv4(peer, port);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const bool found = connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&from), &length) == 0;
    const int error = errno;
    close(probe);
    errno = error;
    if (found)
        *source = from.sin_addr;
    return found;
}

// Binds the receiving socket of a session whose peer is at address (see udpt_open). 0 or -1 (logged).
int bindForPeer(int sock, in_addr peer, int port, const char* address)
{
    if (bindTo(sock, peer, port) == 0)
        return 0;
    if (errno != EADDRNOTAVAIL) {
        log_system_error(ZLOG_ERROR, "udpt_open bind");
        log_note("%s:%d bind", "udpt_open", __LINE__);
        return -1;
    }
    // The peer is another host: listen where its datagrams arrive.
    in_addr source{};
    if (!routeSource(peer, port, &source)) {
        log_system_error(ZLOG_ERROR, "udpt_open route");
        log_note("%s:%d no route to %s\n", "udpt_open", __LINE__, address);
        return -1;
    }
    if (bindTo(sock, source, port) != 0) {
        log_system_error(ZLOG_ERROR, "udpt_open bind");
        log_note("%s:%d bind", "udpt_open", __LINE__);
        return -1;
    }
    char local[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &source, local, sizeof local);
    log_write(ZLOG_INFO, "%s %s is not an address of this host: bound to %s, where the route to it starts\n",
              "udpt_open", address, local);
    return 0;
}

} // namespace

void udpt_set_bind(udpt_bind_t binder)
{
    g_bind.store(binder);
}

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
    if (mode == UDPT_RECEIVE && bindForPeer(sock, host, port, address) != 0) {
        close(sock);
        return -1;
    }
    if (peer)
        *peer = ipv4(host, port);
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
