#pragma once
// UDP sockets for the comm streams. A read waits inside the receive call itself, bounded by the
// socket's receive time-out, so a steady exchange costs one system call per datagram; udpt_cancel
// ends such a wait at once from another thread.

#include <cstdint>
#include <netinet/in.h>

enum
{
    UDPT_RECEIVE = 1,
    UDPT_SEND_ONLY = 2
};

// Opens an IPv4 UDP socket for talking to the peer at address (dotted IPv4) and fills peer with
// address:port. Mode UDPT_RECEIVE binds it on port: to address itself when that is one of this
// host's (the peer runs here), otherwise to the local address the system sends from to reach the
// peer, so the socket listens on that one interface, never on all of them. Returns the socket, or
// -1 (logged): address does not parse, no route leads to it, or the bind fails.
int udpt_open(int mode, const char* address, int port, sockaddr_in* peer);

// Test seam: how udpt_open binds a receiving socket (bind(2) by default; null brings it back). It
// holds for the whole library until it is set again.
using udpt_bind_t = int (*)(int socket, const sockaddr_in* local);
void udpt_set_bind(udpt_bind_t binder);

// Receives one datagram of at most size bytes into buffer, waiting at most timeoutMs (0: no limit),
// and stores its sender in peer. *timeoutSet holds the time-out the socket carries (0 for a new
// socket); it is changed only when it differs from timeoutMs. Returns the datagram's length, 0 on a
// time-out or after udpt_cancel (peer then keeps its family unset), negative on failure.
int udpt_read_datagram(int socket, sockaddr_in* peer, void* buffer, int size, int timeoutMs,
                       int32_t* timeoutSet);

// Ends a pending and every later wait of udpt_read_datagram on the socket at once. Thread-safe.
void udpt_cancel(int socket);

// Sends count bytes to peer in one datagram. Returns the bytes sent, negative on failure.
int udpt_write_datagram(int socket, const sockaddr_in* peer, const void* bytes, int count);

void udpt_close(int socket);
