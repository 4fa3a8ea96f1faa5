// The readers of the recording module's XML answers, each over the same document, and the merge of
// a capture list into the task collection.
#include "TrelmXml.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_trelm_xml: %s\n", what);
        std::abort();
    }
}

bool isFinal(ETrelmTaskState state)
{
    return state == RecordingError || state == EncodingError || state == Encoded;
}

void checkMerge(const std::vector<TTrelmCaptureRecord>& captures)
{
    std::set<QString> ids;
    bool anyFinal = false;
    for (const TTrelmCaptureRecord& c : captures) {
        check(!c.id.isEmpty(), "capture without id read");
        ids.insert(c.id);
        anyFinal = anyFinal || isFinal(c.state);
    }
    TTrelmTaskCollection tasks;
    tasks[QStringLiteral("left over")].state = Encoded;
    mergeCaptures(tasks, captures);
    check(tasks.size() == ids.size(), "collection does not hold exactly the ids read");
    for (const auto& [id, task] : tasks)
        check(ids.count(id) == 1 && task.id == id, "task under a foreign id");
    // The same list again changes nothing, except that finished tasks always count as changed.
    // (A list naming one id twice sets that task twice, so it is left out.)
    if (ids.size() == captures.size())
        check(mergeCaptures(tasks, captures) == anyFinal, "merging the same list twice changed it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const TTrelmAnswer code = readResultCode(xml);
    check(code.parsed || (!code.valid && !code.parseError.isEmpty()), "unreadable document without message");
    check(code.valid || code.error == Result_INVALID_RESPONSE, "result code from an invalid frame");

    const TTrelmStartAnswer start = readStartAnswer(xml);
    check(start.answer.valid == code.valid, "start answer reads the frame differently");
    check((start.answer.error == Result_OK) == !start.captureId.isEmpty(), "OK start answer without id");
    check(start.captureId == start.captureId.trimmed(), "capture id not trimmed");

    const TTrelmDevicesAnswer devices = readAudioDevices(xml);
    check(devices.answer.error == Result_OK || devices.devices.empty(), "devices from a failed answer");
    for (const auto& [id, device] : devices.devices)
        check(device.id == id, "device under a foreign id");

    const TTrelmCapturesAnswer captures = readCaptures(xml);
    check(captures.captures.has_value() == (code.error == Result_OK), "capture list without OK code");
    if (captures.captures)
        checkMerge(*captures.captures);
    return 0;
}
