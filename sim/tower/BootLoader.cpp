/*
 * Builds the serial read request and the fallback boot loader that only keeps requesting. The
 * request is 130 bytes, with opcode 1 in the second byte, followed by NUL-ended fields in zero
 * fill.
 */
#include "BootLoader.h"

#include <chrono>

namespace towersim {

std::vector<unsigned char> tftpReadRequest(const std::string& file, const std::string& mode,
                                           const std::vector<std::pair<std::string, std::string>>& options)
{
    std::vector<unsigned char> packet(130, 0);
    packet[1] = 1; // RRQ, big-endian
    std::size_t pos = 2;
    auto field = [&](const std::string& text) {
        for (char c : text) {
            // Characters that would reach the last byte are dropped, so that byte stays zero; for
            // keyset1.txt, octet, tsize, 0 the fields fill bytes 2 to 27.
            if (pos < packet.size() - 1)
                packet[pos++] = static_cast<unsigned char>(c);
        }
        if (pos < packet.size())
            ++pos; // the NUL is already there
    };
    field(file);
    field(mode);
    for (const auto& [name, value] : options) {
        field(name);
        field(value);
    }
    return packet;
}

BootLoaderClient requestOnlyBootLoader(int intervalMs)
{
    return [intervalMs](BootLoaderLink& link, const BootLoaderRequest&) {
        const std::vector<unsigned char> request = tftpReadRequest("keyset1.txt");
        unsigned char sink[512];
        while (!link.stopRequested()) {
            if (!link.write(request.data(), request.size()))
                break;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
            // Reads and discards answers until the interval ends, then sends the request again; a
            // lost line returns failure, and a stop request ends both loops.
            while (!link.stopRequested()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      until - std::chrono::steady_clock::now())
                                      .count();
                if (left <= 0)
                    break;
                if (link.read(sink, sizeof sink, int(left)) < 0)
                    return BootLoaderResult{};
            }
        }
        return BootLoaderResult{};
    };
}

} // namespace towersim
