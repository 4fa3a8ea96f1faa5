#pragma once
// The TFTP-style serving engine: takes a read request from the boot loader, answers it with an
// option acknowledgement or an error and sends the file in numbered DATA blocks, one ACK per block.
// It reaches its peer only through a comm stream (comm.h), so serial ports, UDP sockets and test
// transports look the same to it; only the framing differs: on a byte stream every packet's length
// follows from its opcode, on datagrams every packet is one datagram.

#include "comm.h"
#include "fendrel.h"

#include <cstdint>
#include <cstdio>

enum
{
    TFTP_RRQ = 1,
    TFTP_WRQ = 2,
    TFTP_DATA = 3,
    TFTP_ACK = 4,
    TFTP_ERROR = 5,
    TFTP_OACK = 6
};

// TFTP error codes the server sends.
enum
{
    TFTP_ERROR_UNDEFINED = 0,
    TFTP_ERROR_NOT_FOUND = 1,
    TFTP_ERROR_ACCESS = 2,
    TFTP_ERROR_OPTION = 8
};

// Outcome of a read or write.
enum
{
    TFTP_RESULT_OK = 2,
    TFTP_RESULT_COMM = 12,
    TFTP_RESULT_PROTOCOL = 13
};

// Data bytes of a packet buffer; a DATA packet's 4-byte header sits in front of them.
constexpr int TFTP_MAX_BLKSIZE = 2048;
constexpr int TFTP_HEADER = 4;
// Requests, option acknowledgements and errors have a fixed size on a byte stream.
constexpr int TFTP_FIXED_BODY = 128;
constexpr int TFTP_FIXED_PACKET = 2 + TFTP_FIXED_BODY;
constexpr int TFTP_PATH_SIZE = 512;
// Reply time-out once a transfer has begun.
constexpr int TFTP_REPLY_TIMEOUT_MS = 3000;
// Serial sessions give up after this many restarts (so one more request attempt in all).
constexpr int TFTP_SERIAL_RESTARTS = 20;

struct tftpContext_t
{
    char* path;
    uint16_t block;
    int32_t timeout;
    int32_t optionCount;
    int32_t tsize;
    int32_t seek;
    int32_t origin;
    int32_t blksize;
    int32_t filesize;
    int32_t multi;
    char clientId[32];
    commStream_t* stream;
    unsigned char* packet;
    int32_t length;
    uint8_t opcode;
    int32_t result;
    uint16_t errorCode;
    char errorMessage[65];

    // Set by tftpGetRequest: the request named tsize (a transfer of known size).
    bool tsizeGiven;
    // Bytes of the current transfer received so far (framing of DATA read from a byte stream).
    int32_t received;
    // Thread tag for log lines.
    const char* tag;
    // Length of the image root at the start of path.
    int32_t rootLength;
    // Severity of the per-packet lines: a serial transfer to a boot loader is slow enough to log
    // every packet; a datagram transfer logs them only while packet logging is on.
    int32_t packetSeverity;
};

unsigned char* tftpPacketBufNew(int dataBytes);
void tftpPacketBufDestroy(unsigned char* packet);

// Binds a zeroed context to its stream, packet buffer (from tftpPacketBufNew(TFTP_MAX_BLKSIZE)) and
// a path buffer of TFTP_PATH_SIZE characters that starts with the image root.
void tftpContextInit(tftpContext_t* ctx, commStream_t* stream, unsigned char* packet, char* path,
                     const char* tag);

// Reads one framed packet into the packet buffer: its total length, 0 on a time-out (byte stream),
// -1 on failure (a datagram time-out is a failure too). Sets result.
int tftp_read_packet_comm(tftpContext_t* ctx);

// Takes one read request and answers it: 0 when a valid request was taken (with or without an
// OACK), -1 otherwise, 11 for a null context. Option values are read whole and checked: a value
// that is not a number in range, a tsize larger than the file, a seek past its end or a multi above
// 8 is answered with ERROR 8 and the reason. A request without tsize is for the rest of the file;
// on a byte stream the OACK then names that size all the same, as the client needs it to frame the
// DATA packets.
int tftpGetRequest(tftpContext_t* ctx);

// Reads one packet and checks it against opcode and block. Returns the payload length; the outcome
// is in result. Only an ACK of `block` itself advances it; a repeated ACK of the block before is
// logged as a retry and, like any other number, is no answer (result 13).
int tftpServerGetPacket(tftpContext_t* ctx);

// Sends a DATA, ERROR or OACK packet from the context. Returns the payload length on success, else
// the bytes actually written; sets result.
int tftpServerPutPacket(tftpContext_t* ctx);

// Sends ERROR code with message text (the packet's size follows the stream's framing).
void tftpSendError(tftpContext_t* ctx, uint16_t code, const char* message);

// What a session thread's serving loop needs from the session.
struct tftpServeParams
{
    wztlSession_t* session;
    const char* imageRoot;
    // Serial sessions give up after TFTP_SERIAL_RESTARTS restarts; datagram sessions never do.
    bool serial;
};

// The serving loop of a session thread: serves requests until a transfer ends the session, the
// restarts are used up, or the session's process flag is cleared. Returns the session's result:
// 17 complete, 18 gave up, or the status it had when it was stopped.
int tftpServeSession(tftpContext_t* ctx, const tftpServeParams& params);

// The reply time-out used once a transfer has begun (TFTP_REPLY_TIMEOUT_MS unless changed). Tests
// shorten it so that a silent client uses up its restarts quickly.
void tftpSetReplyTimeout(int ms);
int tftpReplyTimeout();
