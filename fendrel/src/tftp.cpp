#include "tftp.h"

#include "sessionfields.h"
#include "zlog.h"
#include "zparse.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

std::atomic<int> g_replyTimeoutMs{TFTP_REPLY_TIMEOUT_MS};

constexpr int kDefaultBlksize = 512;
constexpr int kAckReads = 3;

void putWord(unsigned char* at, unsigned value)
{
    at[0] = static_cast<unsigned char>((value >> 8) & 0xff);
    at[1] = static_cast<unsigned char>(value & 0xff);
}

unsigned getWord(const unsigned char* at)
{
    return (static_cast<unsigned>(at[0]) << 8) | at[1];
}

// An unsigned number as a whole field: decimal, hexadecimal with 0x or octal with a leading 0; no
// sign, no blanks. False when the text is anything else or the value is above limit.
bool readNumber(const char* text, int32_t limit, int32_t& value)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || number > static_cast<unsigned long long>(limit))
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

// A requested name that could leave the image folder is refused outright.
bool nameLeavesFolder(const char* name)
{
    return std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..");
}

// Appends "name\0value\0" to the option body; false when it would not fit.
bool appendOption(char* body, int size, int& used, const char* name, const char* value)
{
    const int nameLength = static_cast<int>(std::strlen(name)) + 1;
    const int valueLength = static_cast<int>(std::strlen(value)) + 1;
    if (used + nameLength + valueLength > size)
        return false;
    std::memcpy(body + used, name, static_cast<std::size_t>(nameLength));
    used += nameLength;
    std::memcpy(body + used, value, static_cast<std::size_t>(valueLength));
    used += valueLength;
    return true;
}

bool appendNumber(char* body, int size, int& used, const char* name, int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return appendOption(body, size, used, name, text);
}

// A boot loader asks for one further transfer (the key set, then the image); a few more leave room
// for an image in parts. Every further transfer keeps the session (and its port) serving, and multi
// counts down by one per transfer, so a larger count, or one read as negative, would hold the port
// for a client that is long gone.
constexpr int32_t kMaxMulti = 8;

struct RequestOptions
{
    bool tsize = false, seek = false, origin = false, blksize = false, multi = false, id = false;
    // Why the request is refused (empty: it is not), sent back to the client in an ERROR packet.
    std::string refusal;
};

void refuse(RequestOptions& seen, const std::string& why)
{
    if (seen.refusal.empty())
        seen.refusal = why;
}

// Reads the options from fields[first..count) into the context; returns which were present and
// whether a value was refused.
RequestOptions parseOptions(tftpContext_t* ctx, char** fields, int first, int count)
{
    RequestOptions seen;
    int i = first;
    while (i < count) {
        const char* field = fields[i];
        const char* value = i + 1 < count ? fields[i + 1] : nullptr;
        bool known = true;
        int32_t number = 0;
        if (std::strstr(field, "tsize")) {
            seen.tsize = true;
            if (value && !readNumber(value, INT32_MAX, number))
                refuse(seen, "bad value for tsize");
            else if (value && number > ctx->filesize)
                refuse(seen, "tsize larger than the file");
            else if (value)
                ctx->tsize = number == 0 ? ctx->filesize : number;
        } else if (std::strstr(field, "seek")) {
            seen.seek = true;
            if (value && !readNumber(value, INT32_MAX, ctx->seek))
                refuse(seen, "bad value for seek");
        } else if (std::strstr(field, "origin")) {
            seen.origin = true;
            if (value && !readNumber(value, 2, ctx->origin))
                refuse(seen, "bad value for origin");
        } else if (std::strstr(field, "blksize")) {
            seen.blksize = true;
            if (value && !readNumber(value, INT32_MAX, number)) {
                refuse(seen, "bad value for blksize");
            } else if (value) {
                // The packet buffer holds TFTP_MAX_BLKSIZE data bytes: a larger size is cut to it,
                // and 0 (no data would ever move) keeps the default. The OACK tells the client.
                ctx->blksize = number == 0 ? kDefaultBlksize : std::min(number, TFTP_MAX_BLKSIZE);
            }
        } else if (std::strstr(field, "multi")) {
            seen.multi = true;
            if (value && !readNumber(value, kMaxMulti, ctx->multi))
                refuse(seen, "bad value for multi");
        } else if (std::strstr(field, "id")) {
            seen.id = true;
            if (value)
                sessionSetText(ctx->clientId, value);
        } else {
            known = false;
        }
        if (!known) {
            ++i;
            continue;
        }
        ctx->opcode = TFTP_OACK;
        ++ctx->optionCount;
        i += value ? 2 : 1;
    }
    // Where the transfer would start: past the end of the file nothing can be sent.
    const int64_t start = ctx->seek == 0     ? 0
                          : ctx->origin == 2 ? int64_t{ctx->filesize} + ctx->seek
                                             : ctx->seek;
    if (start > ctx->filesize)
        refuse(seen, "seek past the end of the file");
    return seen;
}

// Builds the OACK body behind the opcode. A byte stream gets the fixed zero-filled body; a
// datagram carries the options only, as TFTP clients expect.
void buildOack(tftpContext_t* ctx, const RequestOptions& seen)
{
    char* body = reinterpret_cast<char*>(ctx->packet + 2);
    std::memset(body, 0, TFTP_FIXED_BODY);
    int used = 0;
    bool fits = true;
    if (seen.tsize)
        fits = fits && appendNumber(body, TFTP_FIXED_BODY, used, "tsize", ctx->tsize);
    if (seen.seek || seen.origin) {
        fits = fits && appendNumber(body, TFTP_FIXED_BODY, used, "seek", ctx->seek);
        fits = fits && appendNumber(body, TFTP_FIXED_BODY, used, "origin", ctx->origin);
    }
    if (seen.blksize)
        fits = fits && appendNumber(body, TFTP_FIXED_BODY, used, "blksize", ctx->blksize);
    if (seen.id)
        fits = fits && appendOption(body, TFTP_FIXED_BODY, used, "id", ctx->clientId);
    if (seen.multi)
        fits = fits && appendNumber(body, TFTP_FIXED_BODY, used, "multi", ctx->multi);
    (void)fits; // every option fits the fixed body: the id is at most 31 characters
    ctx->length = comm_stream_is_datagram(ctx->stream) ? used : TFTP_FIXED_BODY;
}

const char* fileNamePart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

void tftpSetReplyTimeout(int ms)
{
    g_replyTimeoutMs = ms > 0 ? ms : TFTP_REPLY_TIMEOUT_MS;
}

int tftpReplyTimeout()
{
    return g_replyTimeoutMs;
}

unsigned char* tftpPacketBufNew(int dataBytes)
{
    auto* packet = static_cast<unsigned char*>(MALLOC(1, static_cast<std::size_t>(dataBytes) + TFTP_HEADER));
    if (!packet)
        log_note("%s malloc error\n", "tftpPacketBufNew");
    else
        log_note("%s new %p\n", "tftpPacketBufNew", static_cast<void*>(packet));
    return packet;
}

void tftpPacketBufDestroy(unsigned char* packet)
{
    log_note("%s destroy %p\n", "tftpPacketBufDestroy", static_cast<void*>(packet));
    std::free(packet);
}

void tftpContextInit(tftpContext_t* ctx, commStream_t* stream, unsigned char* packet, char* path,
                     const char* tag)
{
    std::memset(ctx, 0, sizeof *ctx);
    ctx->stream = stream;
    ctx->packet = packet;
    ctx->path = path;
    ctx->tag = tag;
    ctx->blksize = kDefaultBlksize;
    ctx->rootLength = static_cast<int32_t>(std::strlen(path));
    ctx->packetSeverity = stream && comm_stream_is_datagram(stream) ? ZLOG_PACKET : ZLOG_TRACE;
}

int tftp_read_packet_comm(tftpContext_t* ctx)
{
    if (comm_stream_is_datagram(ctx->stream)) {
        const int n = comm_stream_read(ctx->stream, ctx->packet, ctx->blksize + TFTP_HEADER, ctx->timeout);
        if (n >= 1) {
            ctx->result = TFTP_RESULT_OK;
            return n;
        }
        ctx->result = TFTP_RESULT_COMM;
        return -1;
    }
    int n = comm_stream_read(ctx->stream, ctx->packet, 2, ctx->timeout);
    if (n < 0) {
        ctx->result = TFTP_RESULT_COMM;
        return -1;
    }
    if (n < 2) {
        ctx->result = TFTP_RESULT_PROTOCOL;
        return 0;
    }
    const uint8_t opcode = ctx->packet[1];
    int rest = 0;
    switch (opcode) {
    case TFTP_RRQ:
    case TFTP_ERROR:
    case TFTP_OACK:
        rest = TFTP_FIXED_BODY;
        break;
    case TFTP_ACK:
        rest = 2;
        break;
    case TFTP_DATA:
        rest = 2 + std::clamp(ctx->tsize - ctx->received, 0, ctx->blksize);
        break;
    default:
        log_write(ZLOG_ERROR, "%s unhandled opcode x%02x\n", ctx->tag, opcode);
        ctx->result = TFTP_RESULT_COMM;
        return -1;
    }
    n = comm_stream_read(ctx->stream, ctx->packet + 2, rest, ctx->timeout);
    if (n < 0) {
        ctx->result = TFTP_RESULT_COMM;
        return -1;
    }
    if (n == 0) {
        ctx->result = TFTP_RESULT_PROTOCOL;
        return 0;
    }
    ctx->result = TFTP_RESULT_OK;
    return 2 + n;
}

void tftpSendError(tftpContext_t* ctx, uint16_t code, const char* message)
{
    ctx->errorCode = code;
    sessionSetText(ctx->errorMessage, message);
    ctx->opcode = TFTP_ERROR;
    // A byte stream reads an ERROR as a fixed 130-byte packet; a datagram carries the text only.
    ctx->length = comm_stream_is_datagram(ctx->stream)
                      ? static_cast<int32_t>(std::strlen(ctx->errorMessage)) + 1
                      : TFTP_FIXED_PACKET - TFTP_HEADER;
    tftpServerPutPacket(ctx);
}

int tftpGetRequest(tftpContext_t* ctx)
{
    if (!ctx)
        return 11;
    const int n = tftp_read_packet_comm(ctx);
    if (ctx->result != TFTP_RESULT_OK)
        return -1;
    ctx->length = n;
    log_hex_dump(ctx->packet, n, 0);
    const uint8_t opcode = n >= 2 ? ctx->packet[1] : 0;
    if (n < 2 || ctx->packet[0] != 0 || opcode != TFTP_RRQ) {
        log_write(ZLOG_ERROR, "%s session opcode x%02x not RRQ\n", ctx->tag, opcode);
        return -1;
    }

    // The body's NUL separators become ':' so that the whole request reads as one line.
    char body[TFTP_MAX_BLKSIZE + TFTP_HEADER + 1];
    const int bodyLength = n - 2;
    std::memcpy(body, ctx->packet + 2, static_cast<std::size_t>(bodyLength));
    body[bodyLength] = '\0';
    for (int i = 0; i < bodyLength; ++i)
        if (body[i] == '\0')
            body[i] = ':';
    log_write(ZLOG_TRACE, "%s opcode x%02x session request %s\n", ctx->tag, opcode, body);
    int count = 0;
    char** fields = z_create_sep(body, ":", &count);
    if (!fields || count < 1) {
        log_write(ZLOG_ERROR, "%s session request error %s\n", ctx->tag, body);
        std::free(fields);
        return -1;
    }

    const char* name = fields[0];
    const std::size_t nameLength = std::strlen(name);
    if (nameLeavesFolder(name)) {
        log_write(ZLOG_ERROR, "%s request outside the image folder refused %s\n", ctx->tag, name);
        tftpSendError(ctx, TFTP_ERROR_ACCESS, "Access violation");
        std::free(fields);
        return -1;
    }
    FILE* file = nullptr;
    if (nameLength <= 128 && ctx->rootLength + nameLength < TFTP_PATH_SIZE) {
        std::memcpy(ctx->path + ctx->rootLength, name, nameLength + 1);
        file = std::fopen(ctx->path, "rb");
        struct stat info
        {
        };
        if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
            std::fclose(file);
            file = nullptr;
        }
    }
    if (!file) {
        log_write(ZLOG_WARNING, "%s file not found %s\n", ctx->tag, name);
        tftpSendError(ctx, TFTP_ERROR_NOT_FOUND, "File not found");
        log_write(ZLOG_ERROR, "%s failed to find %s\n", ctx->tag, name);
        std::free(fields);
        return -1;
    }
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0)
        size = ftello(file);
    std::fclose(file);
    if (size < 0 || size > INT32_MAX) {
        log_write(ZLOG_ERROR, "%s failed to find size of %s\n", ctx->tag, ctx->path);
        ctx->filesize = 0;
        std::free(fields);
        return -1;
    }
    ctx->filesize = static_cast<int32_t>(size);

    ctx->opcode = TFTP_ACK;
    ctx->optionCount = 0;
    // origin, multi and the client id carry over to later requests, but not from a refused one.
    const int32_t keptOrigin = ctx->origin;
    const int32_t keptMulti = ctx->multi;
    char keptId[sizeof ctx->clientId];
    std::memcpy(keptId, ctx->clientId, sizeof keptId);
    const RequestOptions seen = parseOptions(ctx, fields, 1, count);
    ctx->tsizeGiven = seen.tsize;
    std::free(fields);
    if (!seen.refusal.empty()) {
        ctx->origin = keptOrigin;
        ctx->multi = keptMulti;
        std::memcpy(ctx->clientId, keptId, sizeof keptId);
        log_write(ZLOG_ERROR, "%s request for %s refused: %s\n", ctx->tag, ctx->path + ctx->rootLength,
                  seen.refusal.c_str());
        tftpSendError(ctx, TFTP_ERROR_OPTION, seen.refusal.c_str());
        return -1;
    }
    // A request without a size gets the whole file from its start. A byte stream has to know the
    // size to frame the DATA packets, so there the OACK names it even when the client did not ask.
    RequestOptions answer = seen;
    if (!seen.tsize) {
        ctx->tsize = ctx->filesize;
        if (!comm_stream_is_datagram(ctx->stream)) {
            answer.tsize = true;
            ++ctx->optionCount;
        }
    }
    // Both lie in 0 .. INT32_MAX, so the difference cannot overflow.
    ctx->tsize = std::max(0, ctx->tsize - ctx->seek);
    if (ctx->optionCount == 0) {
        ctx->block = 1;
        return 0;
    }
    buildOack(ctx, answer);
    ctx->opcode = TFTP_OACK;
    tftpServerPutPacket(ctx);
    ctx->block = 0;
    return 0;
}

int tftpServerGetPacket(tftpContext_t* ctx)
{
    log_write(ctx->packetSeverity, "%s read packet %d\n", ctx->tag, ctx->block);
    ctx->result = TFTP_RESULT_OK;
    ctx->length = 0;
    const int n = tftp_read_packet_comm(ctx);
    if (n < TFTP_HEADER) {
        ctx->result = n >= 0 ? TFTP_RESULT_PROTOCOL : TFTP_RESULT_COMM;
        return 0;
    }
    log_hex_dump(ctx->packet, std::min(n, LOG_DUMP_MAX_BYTES), 0, ctx->packetSeverity);
    ctx->length = n - TFTP_HEADER;
    const uint8_t opcode = ctx->packet[1];
    if (opcode == TFTP_ERROR) {
        ctx->errorCode = ctx->packet[3];
        const int textLength = std::min<int>(ctx->length, sizeof ctx->errorMessage - 1);
        std::memcpy(ctx->errorMessage, ctx->packet + TFTP_HEADER, static_cast<std::size_t>(textLength));
        ctx->errorMessage[textLength] = '\0';
        log_write(ZLOG_INFO, "client_message:%d:%s\n", ctx->errorCode, ctx->errorMessage);
        ctx->result = TFTP_RESULT_OK;
        return ctx->length;
    }
    if (opcode != ctx->opcode && ctx->opcode != TFTP_ERROR) {
        log_write(ZLOG_ERROR, "%s unexpected session opcode=%d, expect=%d\n", ctx->tag, opcode, ctx->opcode);
        ctx->result = TFTP_RESULT_PROTOCOL;
        return ctx->length;
    }
    const uint16_t got = static_cast<uint16_t>(getWord(ctx->packet + 2));
    const uint16_t previous = static_cast<uint16_t>(ctx->block - 1);
    if (got == previous) {
        // The client repeated its previous answer: it says nothing about the block just sent, which
        // counts only once its own ACK is in.
        log_write(ZLOG_ERROR, "%s ack retry expect=%d got=%d\n", ctx->tag, ctx->block, got);
        ctx->result = TFTP_RESULT_PROTOCOL;
        return ctx->length;
    }
    if (got != ctx->block) {
        log_write(ZLOG_ERROR, "%s block mismatch expect=%d got=%d\n", ctx->tag, ctx->block, got);
        ctx->result = TFTP_RESULT_PROTOCOL;
        return ctx->length;
    }
    ++ctx->block;
    return ctx->length;
}

int tftpServerPutPacket(tftpContext_t* ctx)
{
    unsigned char* p = ctx->packet;
    p[0] = 0;
    p[1] = ctx->opcode;
    int total = ctx->length + TFTP_HEADER;
    if (ctx->opcode == TFTP_ERROR) {
        putWord(p + 2, ctx->errorCode);
        const int length = std::clamp(ctx->length, 0, TFTP_MAX_BLKSIZE);
        std::memset(p + TFTP_HEADER, 0, static_cast<std::size_t>(length));
        const std::size_t textLength =
            std::min(std::strlen(ctx->errorMessage), static_cast<std::size_t>(std::max(length - 1, 0)));
        std::memcpy(p + TFTP_HEADER, ctx->errorMessage, textLength);
    } else if (ctx->opcode == TFTP_OACK) {
        total = ctx->length + 2;
    } else {
        putWord(p + 2, ctx->block);
    }
    const int written = comm_stream_write(ctx->stream, p, total);
    ctx->result = written == total ? TFTP_RESULT_OK : TFTP_RESULT_COMM;
    log_write(ctx->packetSeverity, "%s write packet %d\n", ctx->tag, ctx->block);
    return written == total ? ctx->length : written;
}

namespace {

enum class BlockLoopEnd
{
    Complete,
    Restart
};

// Sends tsize bytes of the open file from its current position in DATA blocks, one ACK per block
// (steps of the transfer once the request was accepted). Complete only once every block has been
// acknowledged and the acknowledged bytes make the whole transfer size.
BlockLoopEnd sendFile(tftpContext_t* ctx, const tftpServeParams& params, FILE* file)
{
    wztlSession_t* s = params.session;
    const char* endpoint = s->endpoint_name;
    int32_t sent = 0;
    for (;;) {
        const int32_t count = std::clamp(ctx->tsize - sent, 0, ctx->blksize);
        const auto got = static_cast<int32_t>(
            count > 0 ? std::fread(ctx->packet + TFTP_HEADER, 1, static_cast<std::size_t>(count), file) : 0);
        if (got < count) {
            // The file is shorter now than the size the client was given: a short block would be
            // taken for the end, or break the framing of a byte stream.
            log_write(ZLOG_ERROR, "%s image %s ended at %d of %d bytes\n", ctx->tag,
                      ctx->path + ctx->rootLength, sent + got, ctx->tsize);
            tftpSendError(ctx, TFTP_ERROR_UNDEFINED, "Image file changed");
            return BlockLoopEnd::Restart;
        }
        ctx->length = got;
        ctx->opcode = TFTP_DATA;
        tftpServerPutPacket(ctx);
        if (ctx->result != TFTP_RESULT_OK) {
            log_write(ZLOG_ERROR, "%s tftp put packet error %d\n", ctx->tag, ctx->result);
            return BlockLoopEnd::Restart;
        }
        if (params.serial)
            log_write(ctx->packetSeverity, "%s tftp OK put packet=%d size=%d\n", ctx->tag, ctx->block,
                      ctx->length);

        bool acked = false;
        for (int readsLeft = kAckReads; readsLeft > 0 && !acked; --readsLeft) {
            ctx->opcode = TFTP_ACK;
            if (params.serial)
                log_write(ctx->packetSeverity, "%s wait for client ACK packet=%d from %s\n", ctx->tag,
                          ctx->block, endpoint);
            else
                log_write(ctx->packetSeverity, "%s DATA wait for client ACK packet %d from %s\n", ctx->tag,
                          ctx->block, endpoint);
            tftpServerGetPacket(ctx);
            if (ctx->result == TFTP_RESULT_OK) {
                // A client that answers with an ERROR has given the transfer up.
                if (ctx->packet[1] == TFTP_ERROR)
                    return BlockLoopEnd::Restart;
                acked = true;
            } else if (ctx->result == TFTP_RESULT_COMM) {
                log_write(ZLOG_ERROR, "%s tftp get packet comm error=%d\n", ctx->tag, ctx->result);
                return BlockLoopEnd::Restart;
            } else {
                log_write(ZLOG_ERROR, "%s tftp get packet error=%d retry=%d\n", ctx->tag, ctx->result,
                          readsLeft);
            }
        }
        if (!acked)
            return BlockLoopEnd::Restart;

        sent += got;
        ctx->received = sent;
        sessionSet(s->progress, static_cast<uint32_t>(sent));
        if (params.serial && sent % 65536 == 0)
            log_write(ZLOG_TRACE, "%s tftp transfer progress %d\n", ctx->tag, sent);
        if (sent >= ctx->tsize) {
            if (got == ctx->blksize && comm_stream_is_datagram(ctx->stream)) {
                // TFTP clients on UDP take only a short block as the end: after a full last block one
                // empty block follows. Every byte is acknowledged by now, so whatever answers it (an
                // ACK, a closing ERROR or nothing) the transfer is complete.
                ctx->length = 0;
                ctx->opcode = TFTP_DATA;
                tftpServerPutPacket(ctx);
                ctx->opcode = TFTP_ACK;
                if (ctx->result == TFTP_RESULT_OK)
                    tftpServerGetPacket(ctx);
            }
            log_write(ZLOG_TRACE, "%s tftp transfer complete OK total=%d\n", ctx->tag, sent);
            return BlockLoopEnd::Complete;
        }
        if (!sessionGet(s->process))
            return BlockLoopEnd::Restart;
    }
}

int seekWhence(int32_t origin)
{
    return origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
}

// Puts the freshly opened image at the request's start. False when the seek fails or the position
// lies past the end of the file as it is now (it may have shrunk since the request was taken):
// sending from anywhere else would give the client the wrong bytes.
bool positionImage(FILE* file, const tftpContext_t* ctx)
{
    if (ctx->seek != 0 && fseeko(file, ctx->seek, seekWhence(ctx->origin)) != 0)
        return false;
    struct stat info
    {
    };
    if (fstat(fileno(file), &info) != 0)
        return false;
    const off_t at = ftello(file);
    if (at >= 0 && at <= info.st_size)
        return true;
    errno = ESPIPE;
    return false;
}

// Bytes from the file's position to its end (0 when either cannot be told), at most INT32_MAX.
int32_t remainingBytes(FILE* file)
{
    struct stat info
    {
    };
    const off_t at = ftello(file);
    if (at < 0 || fstat(fileno(file), &info) != 0 || info.st_size < at)
        return 0;
    return static_cast<int32_t>(std::min<off_t>(info.st_size - at, INT32_MAX));
}

} // namespace

int tftpServeSession(tftpContext_t* ctx, const tftpServeParams& params)
{
    wztlSession_t* s = params.session;
    int restarts = 0;
    bool announce = true;
    for (;;) {
        if (!sessionGet(s->process))
            return sessionGet(s->sessionStatus);

        // Per request.
        std::strcpy(ctx->path, params.imageRoot);
        ctx->rootLength = static_cast<int32_t>(std::strlen(params.imageRoot));
        std::memset(ctx->packet, 0, TFTP_HEADER + 512);
        ctx->tsize = 0;
        ctx->seek = 0;
        ctx->filesize = 0;
        ctx->blksize = kDefaultBlksize;
        ctx->received = 0;
        ctx->tsizeGiven = false;
        if (params.serial || announce)
            log_write(ZLOG_TRACE, "\n%s wait for client transfer request on %s\n", ctx->tag,
                      s->endpoint_name);
        announce = false;

        FILE* file = nullptr;
        bool complete = false;
        const int rc = tftpGetRequest(ctx);
        if (rc != 0) {
            std::printf("%s tftp session error=%d\n", ctx->tag, rc);
            std::fflush(stdout);
        } else {
            bool ready = true;
            if (ctx->optionCount != 0) {
                ctx->opcode = TFTP_ACK;
                log_write(ZLOG_TRACE, "%s RRQ options wait for client ACK packet %d from %s\n", ctx->tag,
                          ctx->block, s->endpoint_name);
                tftpServerGetPacket(ctx);
                if (ctx->result != TFTP_RESULT_OK || ctx->packet[1] == TFTP_ERROR) {
                    log_write(ZLOG_ERROR, "%s tftp get packet error %d\n", ctx->tag, ctx->result);
                    ready = false;
                }
            }
            if (ready) {
                file = std::fopen(ctx->path, "rb");
                if (!file) {
                    log_write(ZLOG_TRACE, "%s failed to open %s\n", ctx->tag, ctx->path);
                    tftpSendError(ctx, TFTP_ERROR_NOT_FOUND, "File not found");
                    ready = false;
                }
            }
            if (ready && !positionImage(file, ctx)) {
                log_system_error(ZLOG_ERROR, "tftp seek");
                log_write(ZLOG_ERROR, "%s tftp seek=%d origin=%d failed\n", ctx->tag, ctx->seek, ctx->origin);
                tftpSendError(ctx, TFTP_ERROR_UNDEFINED, "Seek failed");
                ready = false;
            }
            if (ready) {
                sessionSet(s->sessionStatus, int32_t{WZTL_STATUS_TRANSFERRING});
                sessionSetText(s->imagename, fileNamePart(ctx->path));
                if (ctx->seek != 0)
                    log_write(ZLOG_TRACE, "%s tftp seek=%d origin=%d\n", ctx->tag, ctx->seek, ctx->origin);
                // A datagram client that named no size was told none: it gets the file as it is now,
                // to its end.
                if (comm_stream_is_datagram(ctx->stream) && !ctx->tsizeGiven)
                    ctx->tsize = remainingBytes(file);
                sessionSet(s->imagesize, static_cast<uint32_t>(ctx->tsize));
                sessionSet(s->progress, uint32_t{0});
                if (ctx->clientId[0] != '\0')
                    log_write(ZLOG_INFO, "client_id:%s\n", ctx->clientId);
                ctx->timeout = tftpReplyTimeout();
                complete = sendFile(ctx, params, file) == BlockLoopEnd::Complete;
            }
        }
        if (file)
            std::fclose(file);

        if (complete) {
            const bool again = ctx->multi != 0 || s->options == 2;
            if (ctx->multi != 0)
                --ctx->multi;
            if (!again) {
                // The client's closing message; nothing arriving in time is fine too.
                ctx->opcode = TFTP_ERROR;
                tftpServerGetPacket(ctx);
                return WZTL_STATUS_COMPLETE;
            }
            if (!params.serial) {
                sessionSet(s->sessionStatus, int32_t{WZTL_STATUS_COMPLETE});
                announce = true;
                continue;
            }
            restarts = 0;
        }

        // Restart.
        if (!sessionGet(s->process))
            return sessionGet(s->sessionStatus);
        if (params.serial) {
            log_write(ZLOG_TRACE, "%s session restart=%d\n", ctx->tag, restarts);
            if (restarts++ >= TFTP_SERIAL_RESTARTS)
                return WZTL_STATUS_GAVE_UP;
        }
    }
}
