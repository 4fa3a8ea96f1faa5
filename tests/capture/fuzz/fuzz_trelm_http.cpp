// The recording module's HTTP answer reader. The first byte of the input picks how the rest is cut
// into pieces, as a socket might deliver it; the rest is the answer, after which the connection
// ends. The reader must come to the same result as when it gets the whole answer at once, and a
// body it accepts is never larger than its limit.
#include "FuzzSupport.h"
#include "TrelmHttp.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition, const char* what)
{
    fuzzCheck(condition, "fuzz_trelm_http", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArrayView answer(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    THttpAnswerReader pieces;
    feedInPieces(pieces, answer, data[0], THttpAnswerReader::State::NeedMore);
    THttpAnswerReader whole;
    whole.feed(answer);
    whole.finish();

    check(pieces.state() != THttpAnswerReader::State::NeedMore, "still waiting after the end");
    check(pieces.state() == whole.state(), "state depends on how the bytes arrive");
    check(pieces.error() == whole.error(), "error depends on how the bytes arrive");
    check(pieces.body() == whole.body(), "body depends on how the bytes arrive");
    if (pieces.state() == THttpAnswerReader::State::Done) {
        check(pieces.status() == whole.status() && pieces.location() == whole.location(), "header differs");
        check(pieces.body().size() <= THttpAnswerReader::kMaxBody, "body over the limit");
        check(pieces.body().size() <= answer.size(), "body larger than the answer");
    } else {
        check(!pieces.error().isEmpty() && pieces.body().isEmpty(),
              "failure without message, or with a body");
    }
    return 0;
}
