#include "udpt.h"

#include "zlog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int udpt_open(int mode, const char* address, int port, sockaddr_in* peer)
{
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (sock < 0) {
        log_note("%s:%d socket", "udpt_open", __LINE__);
        return -1;
    }
    if (mode == UDPT_RECEIVE) {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        local.sin_port = htons(static_cast<uint16_t>(port));
        if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            log_note("%s:%d bind", "udpt_open", __LINE__);
            close(sock);
            return -1;
        }
    }
    if (peer) {
        std::memset(peer, 0, sizeof *peer);
        peer->sin_family = AF_INET;
        peer->sin_port = htons(static_cast<uint16_t>(port));
        if (!address || inet_pton(AF_INET, address, &peer->sin_addr) != 1)
            peer->sin_addr.s_addr = htonl(INADDR_ANY);
    }
    return sock;
}

int udpt_read_datagram(int socket, sockaddr_in* peer, void* buffer, int size, int timeoutMs, int cancelFd)
{
    pollfd fds[2] = {{socket, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    const nfds_t count = cancelFd >= 0 ? 2 : 1;
    for (;;) {
        const int rc = poll(fds, count, timeoutMs > 0 ? timeoutMs : -1);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0)
            return 0;
        if (rc < 0 || (count == 2 && (fds[1].revents & POLLIN))) {
            log_note("%s:%d recvfrom", "udpt_read_datagram", __LINE__);
            return -1;
        }
        break;
    }
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(socket, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from),
                               &fromLength);
    if (n < 0) {
        log_note("%s:%d recvfrom", "udpt_read_datagram", __LINE__);
        return -1;
    }
    if (peer)
        *peer = from;
    return static_cast<int>(n);
}

int udpt_write_datagram(int socket, const sockaddr_in* peer, const void* bytes, int count)
{
    const ssize_t n = sendto(socket, bytes, static_cast<size_t>(count), 0, reinterpret_cast<const sockaddr*>(peer),
                             sizeof *peer);
    if (n < 0)
        log_note("%s:%d sendto", "udpt_write_datagram", __LINE__);
    return static_cast<int>(n);
}

void udpt_close(int socket)
{
    if (socket >= 0)
        close(socket);
}
