#pragma once

// Helpers shared by the fuzz targets.
#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops the run at the first broken property, naming the target and the property.
inline void fuzzCheck(bool condition, const char* target, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

// Feeds `bytes` to a stream reader in pieces of 1 to 64 bytes, as a socket might deliver them, the
// cuts chosen by `seed`, while the reader still wants more; then tells it the stream has ended.
// The reader has feed(QByteArrayView), finish() and state(), and `needMore` is its waiting state.
template <typename Reader, typename State>
void feedInPieces(Reader& reader, QByteArrayView bytes, std::uint8_t seed, State needMore)
{
    std::uint32_t state = seed * 2654435761u + 1;
    qsizetype pos = 0;
    while (pos < bytes.size() && reader.state() == needMore) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const qsizetype piece = std::min<qsizetype>(1 + state % 64, bytes.size() - pos);
        reader.feed(bytes.sliced(pos, piece));
        pos += piece;
    }
    reader.finish();
}
