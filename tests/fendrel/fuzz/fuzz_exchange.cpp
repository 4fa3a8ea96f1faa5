// Fuzz target: the exchange after a read request. A session's serving loop takes a fixed request
// for an image and then reads the peer's side from the input: ACKs, ERRORs, repeated and wrong
// block numbers, short and garbled packets, time-outs and further requests. Besides crashes and
// undefined behaviour it checks that a transfer is called complete (status 17) only when every
// block that carried data was acknowledged by its own ACK, and that the acknowledged blocks are the
// image's bytes, the whole image where the request named no size.
//
// Input: byte 0 picks the line, the session's mode, the image and the first request's options
// (bit 0 datagram, bit 1 keep serving, bits 2-3 options, bits 4-5 image); the rest are chunks of
// one length byte and that many bytes. On a datagram line a chunk is one datagram; on a byte stream
// the chunks' bytes flow on as one stream. A chunk of length 0 is a time-out. When the input has
// run out, a byte stream stays silent for one read and is then stopped, and a datagram line is
// stopped at once.
#include "FuzzImageFolder.h"
#include "comm.h"
#include "fendrel.h"
#include "tftp.h"
#include "zlog.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_exchange: %s\n", what);
        std::abort();
    }
}

using Bytes = std::vector<uint8_t>;

struct ImageFile
{
    const char* name;
    std::size_t size;
};
constexpr ImageFile kImages[] = {{"a.bin", 1300}, {"b.bin", 1024}, {"e.bin", 0}, {"k.txt", 100}};

Bytes imageBytes(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// The image folder with the files above.
const std::string& imageRoot()
{
    static const FuzzImageFolder folder([] {
        FuzzImageFolder::Files files;
        for (const ImageFile& image : kImages)
            files.emplace_back(image.name, imageBytes(image.size));
        return files;
    }());
    return folder.root();
}

std::size_t imageSize(const std::string& name)
{
    for (const ImageFile& image : kImages)
        if (name == image.name)
            return image.size;
    return 0;
}

// One DATA packet the server sent, and whether the peer answered it with its own ACK.
struct Block
{
    unsigned number;
    Bytes payload;
    bool acked = false;
};

// What the server sent for the transfer it began last.
struct Transfer
{
    std::vector<Block> blocks;
    std::string image;
    int32_t start = 0;         // offset in the image of the first byte sent
    bool sizeRequested = true; // the request named tsize
};

struct Line
{
    bool datagram = false;
    const uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    std::size_t chunkLeft = 0; // bytes left in the current chunk
    bool drained = false;      // a read has found the input's end

    wztlSession_t* session = nullptr;
    tftpContext_t* ctx = nullptr;
    // The packet being read on a byte stream: header, then the rest.
    Bytes reading;
    Transfer transfer;
    bool haveTransfer = false;
    int32_t lastStatus = 0;
    int completions = 0;
};

// Moves on to the next chunk; false at the end of the input.
bool nextChunk(Line& line)
{
    if (line.at >= line.size)
        return false;
    line.chunkLeft = std::min<std::size_t>(line.data[line.at], line.size - line.at - 1);
    ++line.at;
    return true;
}

void checkTransferComplete(Line& line)
{
    ++line.completions;
    check(line.haveTransfer, "complete without any DATA sent");
    const Transfer& t = line.transfer;
    Bytes sent;
    unsigned expected = 1;
    for (const Block& block : t.blocks) {
        check(block.number == (expected & 0xffff), "DATA blocks out of order");
        ++expected;
        if (block.payload.empty())
            continue;
        check(block.acked, "complete with a block the peer did not acknowledge");
        sent.insert(sent.end(), block.payload.begin(), block.payload.end());
    }
    check(line.session->progress == sent.size(), "progress differs from the acknowledged bytes");
    check(line.session->imagesize == sent.size(), "complete before the whole transfer size went out");
    const Bytes image = imageBytes(imageSize(t.image));
    check(t.start >= 0 && static_cast<std::size_t>(t.start) + sent.size() <= image.size(),
          "more bytes than the image has");
    check(std::equal(sent.begin(), sent.end(), image.begin() + t.start), "bytes that are not the image's");
    if (!t.sizeRequested)
        check(static_cast<std::size_t>(t.start) + sent.size() == image.size(),
              "a request without a size did not get the whole image");
}

// Called on every read and write: a new status 17 is a completed transfer.
void observe(Line& line)
{
    const int32_t status = line.session->sessionStatus;
    if (status == WZTL_STATUS_TRANSFERRING)
        check(line.session->progress <= line.session->imagesize, "progress beyond the image size");
    if (status == WZTL_STATUS_COMPLETE && line.lastStatus != WZTL_STATUS_COMPLETE)
        checkTransferComplete(line);
    line.lastStatus = status;
}

// A packet the engine has read whole: an ACK for the last DATA sent marks it.
void packetRead(Line& line, const uint8_t* packet, std::size_t length)
{
    if (length < 4 || packet[1] != TFTP_ACK || !line.haveTransfer || line.transfer.blocks.empty())
        return;
    Block& last = line.transfer.blocks.back();
    if (((packet[2] << 8) | packet[3]) == static_cast<int>(last.number))
        last.acked = true;
}

int lineRead(commStream_t* s, void* buffer, int count, int)
{
    Line& line = *static_cast<Line*>(s->user);
    observe(line);
    auto* out = static_cast<uint8_t*>(buffer);
    if (line.datagram) {
        if (!nextChunk(line)) {
            // A datagram session never ends by itself: the input's end stops it.
            line.session->process = 0;
            return -1;
        }
        const std::size_t copied = std::min<std::size_t>(line.chunkLeft, static_cast<std::size_t>(count));
        std::memcpy(out, line.data + line.at, copied);
        line.at += line.chunkLeft;
        if (copied > 0)
            packetRead(line, out, copied);
        return static_cast<int>(copied);
    }
    // A byte stream: the bytes flow on from chunk to chunk; an empty chunk is a pause, which ends
    // the read with what it has (a time-out), as does the input's end.
    std::size_t copied = 0;
    while (copied < static_cast<std::size_t>(count)) {
        if (line.chunkLeft == 0) {
            if (line.at >= line.size) {
                // Past the input's end the line is silent. After the first time-out there the
                // session is stopped: its restarts would only repeat that time-out.
                if (line.drained)
                    line.session->process = 0;
                line.drained = true;
                break;
            }
            if (!nextChunk(line) || line.chunkLeft == 0)
                break;
        }
        const std::size_t n = std::min(line.chunkLeft, static_cast<std::size_t>(count) - copied);
        std::memcpy(out + copied, line.data + line.at, n);
        line.at += n;
        line.chunkLeft -= n;
        copied += n;
    }

    // Follow the framing as the engine reads it: the header lands at the start of the packet buffer,
    // the rest right behind it.
    if (out == line.ctx->packet) {
        line.reading.assign(out, out + copied);
    } else if (out == line.ctx->packet + 2 && line.reading.size() == 2 && copied > 0) {
        line.reading.insert(line.reading.end(), out, out + copied);
        packetRead(line, line.reading.data(), line.reading.size());
        line.reading.clear();
    }
    return static_cast<int>(copied);
}

int lineWrite(commStream_t* s, const void* bytes, int count)
{
    Line& line = *static_cast<Line*>(s->user);
    observe(line);
    const auto* p = static_cast<const uint8_t*>(bytes);
    check(count >= 2, "packet without an opcode");
    const uint8_t opcode = p[1];
    if (!line.datagram && (opcode == TFTP_ERROR || opcode == TFTP_OACK))
        check(count == TFTP_FIXED_PACKET, "ERROR or OACK of another size than 130 bytes on a byte stream");
    if (opcode == TFTP_OACK)
        line.haveTransfer = false;
    if (opcode == TFTP_DATA) {
        check(count >= 4, "DATA without a block number");
        const unsigned number = (p[2] << 8) | p[3];
        if (number == 1) {
            line.transfer = {};
            line.transfer.image = line.ctx->path + line.ctx->rootLength;
            line.transfer.start = line.ctx->seek;
            line.transfer.sizeRequested = line.ctx->tsizeGiven;
            line.haveTransfer = true;
            check(line.session->progress == 0, "progress of a new transfer does not start at 0");
        }
        check(line.haveTransfer, "DATA before DATA 1");
        std::size_t before = 0;
        for (const Block& block : line.transfer.blocks)
            before += block.payload.size();
        const std::size_t payload = static_cast<std::size_t>(count) - 4;
        check(payload <= static_cast<std::size_t>(line.ctx->blksize), "DATA above the block size");
        if (!line.datagram)
            // The client frames DATA on a byte stream by the size it was told.
            check(before + payload ==
                      std::min<std::size_t>(line.session->imagesize,
                                            before + static_cast<std::size_t>(line.ctx->blksize)),
                  "DATA of another size than the byte stream's framing says");
        line.transfer.blocks.push_back({number, Bytes(p + 4, p + count), false});
    }
    return count;
}

void noClose(commStream_t*) {}

const commOps_t kStreamOps = {false, lineRead, lineWrite, noClose};
const commOps_t kDatagramOps = {true, lineRead, lineWrite, noClose};

// The request the session starts with: the image and its options, NUL-separated.
Bytes firstRequest(bool datagram, unsigned pick, const char* image)
{
    static const std::vector<std::vector<std::string>> kOptions = {
        {"tsize", "0"}, {}, {"blksize", "1024"}, {"tsize", "0", "multi", "1"}};
    std::vector<std::string> fields = {image, "octet"};
    const auto& options = kOptions[pick % kOptions.size()];
    fields.insert(fields.end(), options.begin(), options.end());
    Bytes packet = {0, TFTP_RRQ};
    for (const std::string& field : fields) {
        packet.insert(packet.end(), field.begin(), field.end());
        packet.push_back(0);
    }
    if (!datagram)
        packet.resize(TFTP_FIXED_PACKET, 0);
    return packet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        log_set_file("/dev/null");
        // The serving loop reports refused requests on the standard output.
        return std::freopen("/dev/null", "w", stdout) != nullptr;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const uint8_t setup = data[0];
    Line line;
    line.datagram = setup & 1;
    const bool keepServing = setup & 2;
    const char* image = kImages[(setup >> 4) & 3].name;

    // The first request as a chunk of its own, then the input's chunks.
    const Bytes request = firstRequest(line.datagram, (setup >> 2) & 3, image);
    Bytes input;
    input.push_back(static_cast<uint8_t>(request.size()));
    input.insert(input.end(), request.begin(), request.end());
    input.insert(input.end(), data + 1, data + size);
    line.data = input.data();
    line.size = input.size();

    wztlSession_t session{};
    std::snprintf(session.endpoint_name, sizeof session.endpoint_name, "fuzz");
    session.options = keepServing ? 2 : 0;
    session.process = 1;
    session.sessionStatus = WZTL_STATUS_WAITING;
    line.session = &session;
    line.lastStatus = session.sessionStatus;

    commStream_t* stream = comm_stream_from_ops(line.datagram ? &kDatagramOps : &kStreamOps, &line);
    unsigned char* packet = tftpPacketBufNew(TFTP_MAX_BLKSIZE);
    char path[TFTP_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", imageRoot().c_str());
    tftpContext_t ctx;
    tftpContextInit(&ctx, stream, packet, path, "fuzz");
    ctx.timeout = 0;
    line.ctx = &ctx;

    const int result = tftpServeSession(&ctx, {&session, imageRoot().c_str(), !line.datagram});
    check(result == WZTL_STATUS_COMPLETE || result == WZTL_STATUS_GAVE_UP || result == WZTL_STATUS_WAITING ||
              result == WZTL_STATUS_TRANSFERRING,
          "unknown session result");
    check(!line.datagram || result != WZTL_STATUS_GAVE_UP, "a datagram session gave up by itself");
    if (result == WZTL_STATUS_COMPLETE) {
        session.sessionStatus = result;
        observe(line);
    }

    tftpPacketBufDestroy(packet);
    comm_stream_close(stream);
    return 0;
}
