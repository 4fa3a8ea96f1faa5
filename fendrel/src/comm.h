#pragma once
// Comm streams: what the TFTP engine reads packets from and writes them to. The engine sees only
// the operations below; a serial port and a UDP socket each fill a commOps_t, and tests may bring
// their own.

#include <cstdint>
#include <netinet/in.h>

struct commStream_t;

struct commOps_t
{
    // True when every read returns one whole packet (UDP); false for a byte stream (serial).
    bool datagram;
    // Reads count bytes (a byte stream) or one datagram of at most count bytes, within timeoutMs
    // (0: no limit). Bytes read, 0 on a time-out, negative on failure.
    int (*read)(commStream_t* stream, void* buffer, int count, int timeoutMs);
    // Writes count bytes. Bytes written, negative on failure.
    int (*write)(commStream_t* stream, const void* bytes, int count);
    // Releases what the stream holds (not the record itself).
    void (*close)(commStream_t* stream);
};

// Endpoint kinds.
enum
{
    ENDPOINT_NONE = 0,
    ENDPOINT_FILE = 1,
    ENDPOINT_FLASH = 2,
    ENDPOINT_SERIAL = 3,
    ENDPOINT_UDP = 4
};

struct commStream_t
{
    int32_t type;
    int socket;
    int handle;
    int32_t baud;
    int32_t port;
    char name[16];
    char line[16];
    sockaddr_in peer;
    int32_t bound;
    // The address given in the endpoint: a UDP stream takes datagrams only from that host.
    in_addr allowedPeer;
    // 1 once a datagram from another host was dropped and logged; later ones go unlogged.
    int32_t foreignLogged;
    const commOps_t* ops;
    // Becomes readable once comm_stream_cancel was called; every pending and later serial read or
    // write then fails at once (a UDP read is ended through `cancelled` and udpt_cancel instead).
    int cancelFd;
    void* user;
    // Set (atomically) by comm_stream_cancel: a UDP read checks it before and after its wait.
    int32_t cancelled;
    // The receive time-out the UDP socket carries now (0: none, as a new socket has).
    int32_t receiveTimeoutMs;
};

// Longest endpoint text a session takes: what fits the session record's endpoint_name.
constexpr int ENDPOINT_TEXT_MAX = 63;

// Finds the endpoint kind of text ("com:...", "udp:...", "file:...", "flash:...") and the text after
// its prefix. ENDPOINT_NONE when no prefix matches.
int endpoint_parse(const char* text, const char** rest);

// Reads the text after "udp:": "<dotted IPv4 address>:<port>" (further fields are ignored). The
// address must name one host (not 0.0.0.0), the port is decimal, 0 to 65535 (0: any free port).
// False, with nothing stored, when either does not parse.
bool endpoint_udp_parse(const char* rest, in_addr* address, uint16_t* port);

// Reads the text after "com:": "<port name>:<baud rate>[:<line settings>]". True when a port name
// is there and the baud rate is one the serial ports take; the name goes to name (size chars).
bool endpoint_serial_parse(const char* rest, char* name, int size, int* baud);

// Opens a stream for the endpoint kind and the text after its prefix. The address of a UDP endpoint
// is the peer's; mode "rb" makes the stream receive on the endpoint's port, bound to that address
// when it is one of this host's, otherwise to the local address the route to the peer starts from
// (so it is reachable through one interface only), and it takes datagrams from the peer's address
// alone, from any port. Null on failure (logged), also when the UDP address or port does not parse.
commStream_t* comm_stream_open(int kind, const char* rest, const char* mode);

// A stream on operations of the caller's own (a test transport); user is handed back in `user`.
commStream_t* comm_stream_from_ops(const commOps_t* ops, void* user);

int comm_stream_read(commStream_t* stream, void* buffer, int count, int timeoutMs);
int comm_stream_write(commStream_t* stream, const void* bytes, int count);
bool comm_stream_is_datagram(const commStream_t* stream);

// Makes the stream's pending and later reads and writes fail at once. Thread-safe: may be called
// from another thread while the owner is blocked in a read.
void comm_stream_cancel(commStream_t* stream);

// Closes the socket or port and frees the record. Null is ignored.
void comm_stream_close(commStream_t* stream);

// Probe of a serial port: opens it at 9600 baud, N81, and closes it again. 0 or -1.
int comm_serial_probe(const char* name);
