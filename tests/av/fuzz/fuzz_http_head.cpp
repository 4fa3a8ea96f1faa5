// The head of an AV device's HTTP answer. The first byte of the input picks how the rest is cut
// into pieces, as a socket might deliver it; the rest is the answer, after which the connection
// ends. The reader must come to the same result as when it gets the whole answer at once; a
// redirect it reports is followed only to the same host and port.
#include "FuzzSupport.h"
#include "HttpGet.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition, const char* what)
{
    fuzzCheck(condition, "fuzz_http_head", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView answer(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    THttpHeadReader pieces;
    feedInPieces(pieces, answer, data[0], THttpHeadReader::EState::NeedMore);
    THttpHeadReader whole;
    whole.feed(answer);
    whole.finish();

    check(pieces.state() != THttpHeadReader::EState::NeedMore, "still waiting after the end");
    check(pieces.state() == whole.state(), "state depends on how the bytes arrive");
    check(pieces.error() == whole.error(), "error depends on how the bytes arrive");
    check(pieces.status() == whole.status() && pieces.location() == whole.location(),
          "head depends on how the bytes arrive");
    if (pieces.state() != THttpHeadReader::EState::Done) {
        check(!pieces.error().isEmpty(), "failure without message");
        return 0;
    }
    check(pieces.status() >= 100 && pieces.status() <= 999, "status out of range");
    for (const char c : pieces.location())
        check(uchar(c) >= 0x20 && uchar(c) != 0x7f, "control character in Location");

    const QUrl current(QStringLiteral("http://127.0.0.1:8080/a/b?c"));
    QString error;
    const QUrl next = redirectTarget(current, pieces.location(), error);
    if (next.isEmpty()) {
        check(!error.isEmpty(), "refused redirect without message");
    } else {
        check(next.scheme() == QLatin1String("http") && next.host() == QLatin1String("127.0.0.1") &&
                  next.port(80) == 8080,
              "redirect leads to another server");
        // What the next request is sent to is the same server, however it is written.
        const QUrl sent = QUrl::fromEncoded(next.toEncoded(), QUrl::TolerantMode);
        check(sent.host() == QLatin1String("127.0.0.1") && sent.port(80) == 8080,
              "redirect changes when encoded");
    }
    return 0;
}
