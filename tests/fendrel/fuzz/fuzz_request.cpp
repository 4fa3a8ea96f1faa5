// Fuzz target: one read request, as a byte stream (serial framing) or as one datagram, through the
// request parser and its answer. The first input byte picks the framing.
#include "FuzzImageFolder.h"
#include "comm.h"
#include "tftp.h"
#include "zlog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Feed
{
    const uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// Reads return 0 once the input is used up. On a datagram line one read takes the whole rest as
// one datagram, copying at most count bytes and dropping the remainder; on a byte stream the bytes
// beyond count wait for later reads. With 10 bytes left and count 4, both copy 4, but a datagram
// moves at by 10 and a stream by 4.
int feedRead(commStream_t* s, void* buffer, int count, int)
{
    auto* feed = static_cast<Feed*>(s->user);
    const std::size_t left = feed->size - feed->at;
    if (left == 0)
        return 0;
    const std::size_t n =
        s->ops->datagram ? left : std::min<std::size_t>(left, static_cast<std::size_t>(count));
    const std::size_t copied = std::min<std::size_t>(n, static_cast<std::size_t>(count));
    std::memcpy(buffer, feed->data + feed->at, copied);
    feed->at += n;
    return static_cast<int>(copied);
}

// Answers are thrown away; reporting every byte as written lets the answer step carry on.
int sinkWrite(commStream_t*, const void*, int count)
{
    return count;
}
void noClose(commStream_t*) {}

const commOps_t kStreamOps = {false, feedRead, sinkWrite, noClose};
const commOps_t kDatagramOps = {true, feedRead, sinkWrite, noClose};

// An image folder with one file.
const std::string& imageRoot()
{
    static const std::string text = "firmware image";
    static const FuzzImageFolder folder({{"fw.qbm", std::vector<uint8_t>(text.begin(), text.end())}});
    return folder.root();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const bool logSilenced = (log_set_file("/dev/null"), true);
    (void)logSilenced;
    if (size < 1)
        return 0;
    // The feed starts after the framing byte, so a one-byte input gives an empty line.
    Feed feed{data + 1, size - 1, 0};
    commStream_t* stream = comm_stream_from_ops((data[0] & 1) ? &kDatagramOps : &kStreamOps, &feed);
    unsigned char* packet = tftpPacketBufNew(TFTP_MAX_BLKSIZE);
    char path[TFTP_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", imageRoot().c_str());
    tftpContext_t ctx;
    tftpContextInit(&ctx, stream, packet, path, "fuzz");
    ctx.blksize = 512;
    // Requests that fail to parse or carry no options end here; the others go on to
    // tftpServerGetPacket with the opcode set to ACK.
    if (tftpGetRequest(&ctx) == 0 && ctx.optionCount != 0) {
        ctx.opcode = TFTP_ACK;
        tftpServerGetPacket(&ctx);
    }
    tftpPacketBufDestroy(packet);
    comm_stream_close(stream);
    return 0;
}
