#pragma once
// UDP sockets for the comm streams. Waits are measured with poll(); cancelFd (an eventfd, or -1)
// ends a wait at once with a failure.

#include <netinet/in.h>

enum { UDPT_RECEIVE = 1, UDPT_SEND_ONLY = 2 };

// Opens an IPv4 UDP socket; mode UDPT_RECEIVE binds it to any local address on port. Fills peer with
// address:port. Returns the socket, or -1 (logged).
int udpt_open(int mode, const char* address, int port, sockaddr_in* peer);

// Receives one datagram of at most size bytes into buffer, waiting at most timeoutMs (0: no limit),
// and stores its sender in peer. Returns its length, 0 on a time-out, negative on failure.
int udpt_read_datagram(int socket, sockaddr_in* peer, void* buffer, int size, int timeoutMs, int cancelFd = -1);

// Sends count bytes to peer in one datagram. Returns the bytes sent, negative on failure.
int udpt_write_datagram(int socket, const sockaddr_in* peer, const void* bytes, int count);

void udpt_close(int socket);
