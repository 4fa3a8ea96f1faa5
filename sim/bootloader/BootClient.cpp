/*
 * Runs the boot loader's side of a TFTP-style read over a Link on which every packet has a fixed
 * or computable length, so replies are read by byte count rather than framed. FdLink turns a file
 * descriptor into such a Link and can pace both directions to a byte rate. fetchFile sends one
 * 130-byte request built by readRequest, reads an optional OACK, then loops over DATA packets,
 * acknowledging each and injecting the faults FetchOptions asks for. runBootLoader calls fetchFile
 * twice per attempt, first for the key set and then for the image, and decides from each
 * FetchResult whether to try again.
 */
#include "BootClient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace bootsim {

namespace {

// Body length after the 2-byte opcode for requests, OACK and ERROR packets, which gives the
// 130-byte packets.
constexpr int kFixedBody = 128;
constexpr int kOpRrq = 1, kOpData = 3, kOpAck = 4, kOpError = 5, kOpOack = 6;

double nowSeconds()
{
    // Steady-clock seconds as a double, so pacing deadlines do not move when the wall clock is
    // changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleepUntil(double when)
{
    // A deadline that has already passed gives no sleep.
    const double left = when - nowSeconds();
    if (left > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

// Reads exactly size bytes unless the time runs out: the count read, or -1 when the line went away.
long readExact(Link& link, uint8_t* data, std::size_t size, int timeoutMs)
{
    // One deadline covers all the partial reads, so timeoutMs bounds the whole call rather than
    // each read; on time-out the partial count is returned and callers compare it with size.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t got = 0;
    while (got < size) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0)
            break;
        const long n = link.read(data + got, size - got, static_cast<int>(left));
        if (n < 0)
            return -1;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool sendAck(Link& link, unsigned block)
{
    // An ACK is 4 bytes: opcode 4, then the block number big-endian and cut to 16 bits.
    const uint8_t ack[4] = {0, kOpAck, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
    return link.write(ack, sizeof ack);
}

bool sendError(Link& link, unsigned code, const std::string& text)
{
    std::vector<uint8_t> packet(2 + kFixedBody, 0);
    packet[1] = kOpError;
    packet[2] = static_cast<uint8_t>(code >> 8);
    packet[3] = static_cast<uint8_t>(code);
    // At most 125 text bytes go in at offset 4, ending by byte 128, so the zero-filled last byte
    // always ends the text.
    std::memcpy(packet.data() + 4, text.data(), std::min<std::size_t>(text.size(), kFixedBody - 3));
    return link.write(packet.data(), packet.size());
}

std::map<std::string, std::string> parsePairs(const uint8_t* body, std::size_t size)
{
    std::vector<std::string> fields;
    std::string current;
    // Zero bytes separate fields; runs of zeros such as the padding give empty fields, which are
    // dropped.
    for (std::size_t i = 0; i < size; ++i) {
        if (body[i] == 0) {
            if (!current.empty())
                fields.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(body[i]);
        }
    }
    std::map<std::string, std::string> pairs;
    // Fields pair up as name, value; an odd last field is ignored and a repeated name keeps its
    // last value. Example: tsize, 1300, blksize, 512 and then zeros gives {blksize: 512, tsize:
    // 1300}.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2)
        pairs[fields[i]] = fields[i + 1];
    return pairs;
}

FetchResult fail(FetchResult result, const std::string& why)
{
    result.ok = false;
    // The first reason set is kept, so a server's ERROR text passed through with an empty why
    // survives.
    if (result.errorMessage.empty())
        result.errorMessage = why;
    return result;
}

} // namespace

FdLink::FdLink(int fd, int bytesPerSecond) : m_fd(fd), m_rate(bytesPerSecond) {}

long FdLink::read(void* data, std::size_t size, int timeoutMs)
{
    pollfd pfd{m_fd, POLLIN, 0};
    // A negative timeout waits without limit.
    const int rc = poll(&pfd, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (rc == 0)
        return 0;
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    if (!(pfd.revents & POLLIN)) {
        // The other side of a pseudo-terminal is not open (yet, or for a moment): no data.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs < 0 ? 10 : timeoutMs, 10)));
        return 0;
    }
    const ssize_t n = ::read(m_fd, data, size);
    // EAGAIN, EINTR and EIO count as a time-out with no data; any other error means the line is
    // gone.
    if (n < 0)
        return (errno == EAGAIN || errno == EINTR || errno == EIO) ? 0 : -1;
    if (m_rate > 0 && n > 0) {
        // The bytes come off a line of m_rate bytes per second.
        const double start = std::max(nowSeconds(), m_readFree);
        // Each read occupies the line from max(now, end of the previous read) for n / m_rate
        // seconds, so back-to-back reads queue up; at 11520 B/s a 130-byte packet holds the caller
        // about 11 ms.
        m_readFree = start + static_cast<double>(n) / m_rate;
        sleepUntil(m_readFree);
    }
    return static_cast<long>(n);
}

bool FdLink::write(const void* data, std::size_t size)
{
    if (m_rate > 0) {
        // Writes are paced before sending and keep their own m_writeFree, so reading and writing
        // do not delay each other.
        const double start = std::max(nowSeconds(), m_writeFree);
        m_writeFree = start + static_cast<double>(size) / m_rate;
        sleepUntil(m_writeFree);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(m_fd, bytes + put, size - put);
        if (n > 0) {
            put += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd pfd{m_fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> readRequest(const std::string& file, const std::string& mode,
                                 const std::vector<std::pair<std::string, std::string>>& options)
{
    std::vector<uint8_t> packet(2 + kFixedBody, 0);
    packet[1] = kOpRrq;
    std::size_t at = 2;
    auto field = [&](const std::string& text) {
        // Room left before the final byte, clamped to zero once at reaches the end, so the last
        // byte stays zero and over-long fields are cut.
        const std::size_t length = std::min(text.size(), packet.size() - 1 - std::min(at, packet.size() - 1));
        std::memcpy(packet.data() + at, text.data(), length);
        // Steps over the NUL already there from the zero fill; for keyset1.txt at goes from 2 to
        // 14, and it never passes the packet's end.
        at = std::min(at + length + 1, packet.size());
    };
    field(file);
    field(mode);
    for (const auto& [name, value] : options) {
        field(name);
        field(value);
    }
    return packet;
}

FetchResult fetchFile(Link& link, const FetchOptions& options)
{
    FetchResult result;
    const Faults& faults = options.faults;
    const std::vector<uint8_t> request = readRequest(options.file, options.mode, options.options);
    if (!link.write(request.data(), request.size()))
        return fail(result, "line gone");

    uint32_t tsize = 0;
    uint32_t blksize = 512;
    uint32_t received = 0;
    unsigned expected = 1;
    int mismatchesLeft = faults.mismatchCount;
    bool ackPreviousDone = false;
    uint8_t header[2];
    std::vector<uint8_t> body(2 + 65536);

    long n = readExact(link, header, 2, options.replyTimeoutMs);
    if (n != 2)
        return fail(result, n < 0 ? "line gone" : "no answer");
    // An OACK answers a request that carried options; its fixed 128-byte body gives tsize and
    // blksize, and the client answers it with ACK 0 before waiting for DATA.
    if (header[1] == kOpOack) {
        if (readExact(link, body.data(), kFixedBody, options.replyTimeoutMs) != kFixedBody)
            return fail(result, "short OACK");
        result.oack.assign(header, header + 2);
        result.oack.insert(result.oack.end(), body.begin(), body.begin() + kFixedBody);
        result.oackOptions = parsePairs(body.data(), kFixedBody);
        if (auto it = result.oackOptions.find("tsize"); it != result.oackOptions.end())
            tsize = static_cast<uint32_t>(std::stoul(it->second));
        if (auto it = result.oackOptions.find("blksize"); it != result.oackOptions.end())
            blksize = static_cast<uint32_t>(std::stoul(it->second));
        // silentAfter 0 stops right after the OACK, without sending ACK 0.
        if (faults.silentAfter == 0)
            return fail(result, "silent");
        if (!sendAck(link, 0))
            return fail(result, "line gone");
        n = readExact(link, header, 2, options.replyTimeoutMs);
        if (n != 2)
            return fail(result, n < 0 ? "line gone" : "no DATA");
    }
    for (;;) {
        if (header[1] == kOpError) {
            if (readExact(link, body.data(), kFixedBody, options.replyTimeoutMs) != kFixedBody)
                return fail(result, "short ERROR");
            // ERROR body: a 16-bit code, then NUL-ended text; a non-negative errorCode marks a
            // server refusal, which runBootLoader does not retry.
            result.errorCode = (body[0] << 8) | body[1];
            result.errorMessage = reinterpret_cast<const char*>(body.data() + 2);
            return fail(result, "");
        }
        if (header[1] != kOpData)
            return fail(result, "unexpected opcode " + std::to_string(header[1]));
        // DATA carries no length, so the payload size follows from the negotiated sizes: with
        // blksize 512 and tsize 1300 the blocks carry 512, 512 and 276 bytes.
        const uint32_t size = std::min(blksize, tsize - received);
        if (readExact(link, body.data(), 2 + size, options.replyTimeoutMs) != static_cast<long>(2 + size))
            return fail(result, "short DATA");
        const unsigned block = (body[0] << 8) | body[1];
        // Block numbers run from 1 in 16 bits, so after 65535 the expected number wraps to 0 while
        // expected itself keeps counting.
        if (block != (expected & 0xffff))
            return fail(result, "DATA " + std::to_string(block) + " instead of " + std::to_string(expected));
        result.data.insert(result.data.end(), body.begin() + 2, body.begin() + 2 + size);
        result.dataSizes.push_back(static_cast<int>(size));
        received += size;
        if (options.progress)
            options.progress(received, tsize);

        // Fault positions count blocks from 1 without the 16-bit wrap, and expected only grows, so
        // each position matches at most one block.
        const int at = static_cast<int>(expected);
        if (faults.silentAfter == at ||
            (faults.silentAfterBytes >= 0 && static_cast<long>(received) >= faults.silentAfterBytes))
            return fail(result, "silent");
        if (faults.errorAt == at) {
            sendError(link, 0, "client gives up");
            return fail(result, "gave up");
        }
        // Sends ACK n+4 mismatchCount times, once per transfer; three or more end the transfer
        // here, while fewer are followed by the normal ACK.
        if (faults.mismatchAt == at && mismatchesLeft > 0) {
            while (mismatchesLeft > 0) {
                sendAck(link, block + 4);
                --mismatchesLeft;
            }
            if (faults.mismatchCount >= 3)
                return fail(result, "mismatch");
        }
        // ackPreviousAt replaces the ACK only the first time it matches.
        const bool ackPrevious = faults.ackPreviousAt == at && !ackPreviousDone;
        ackPreviousDone = ackPreviousDone || ackPrevious;
        // repeatPreviousAt sends an extra ACK n-1 just before the normal ACK n.
        if (faults.repeatPreviousAt == at && !sendAck(link, block - 1))
            return fail(result, "line gone");
        if (!sendAck(link, ackPrevious ? block - 1 : block))
            return fail(result, "line gone");
        ++expected;
        // The transfer ends when the counted bytes reach tsize, not on a short block.
        if (received >= tsize)
            break;
        n = readExact(link, header, 2, options.replyTimeoutMs);
        if (n != 2)
            return fail(result, n < 0 ? "line gone" : "no DATA");
    }
    // A code-0 ERROR tells the server the session is done; it is skipped when another request
    // follows on the same session.
    if (options.sendClosing)
        sendError(link, 0, "transfer complete");
    result.ok = true;
    return result;
}

BootLoaderRun runBootLoader(Link& link, const std::string& imageName,
                            const std::function<void(uint32_t, uint32_t)>& progress, int attempts,
                            int replyTimeoutMs, const Faults& imageFaults)
{
    BootLoaderRun run;
    // A tower that started in its boot loader by itself asks for the factory image name.
    const std::string image = imageName.empty() ? "7314R.BIN.QBM" : imageName;
    // Stops early when the link reports a stop; with attempts 0 or less the run fails with an
    // empty message.
    for (int attempt = 0; attempt < attempts && !link.stopRequested(); ++attempt) {
        // Whatever is left on the line from an earlier try is stale.
        uint8_t sink[512];
        // Drains in 50 ms reads until one returns nothing or the line is gone.
        while (link.read(sink, sizeof sink, 50) > 0) {
        }
        FetchOptions keyset;
        keyset.file = "keyset1.txt";
        // multi=1 asks the session to keep serving after this file, which is why no closing ERROR
        // is sent.
        keyset.options = {{"tsize", "0"}, {"multi", "1"}};
        keyset.sendClosing = false;
        keyset.replyTimeoutMs = replyTimeoutMs;
        FetchResult first = fetchFile(link, keyset);
        if (!first.ok) {
            run.message = "keyset1.txt: " + first.errorMessage;
            // A server ERROR ends the run; time-outs and a lost line start the next attempt from
            // the key set again.
            if (first.errorCode >= 0)
                return run;
            continue;
        }
        FetchOptions fetchImage;
        fetchImage.file = image;
        fetchImage.replyTimeoutMs = replyTimeoutMs;
        fetchImage.progress = progress;
        fetchImage.faults = imageFaults;
        FetchResult second = fetchFile(link, fetchImage);
        if (!second.ok) {
            run.message = image + ": " + second.errorMessage;
            // Stalled only when the stall fault was armed and the image fetch stopped on it; such
            // a run, like a server refusal, is not retried.
            run.stalled = imageFaults.silentAfterBytes >= 0 && second.errorMessage == "silent";
            if (second.errorCode >= 0 || run.stalled)
                return run;
            continue;
        }
        run.ok = true;
        run.message.clear();
        run.keyset = std::move(first.data);
        run.image = std::move(second.data);
        return run;
    }
    return run;
}

} // namespace bootsim
