// The update history's lines: any line read gives a sound record or none, and a record written is
// read back as the same record (texts without line breaks or control characters as they were, the
// time to the second, the duration to a tenth of a second).
#include "UpdateHistory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_update_history: %s\n", what);
        std::abort();
    }
}

// A text the writer keeps as it is: no control character, no blanks at its ends or in a row.
bool isClean(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return text == text.simplified();
}

bool hasControl(const QString& text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

uint64_t take(const uint8_t*& data, size_t& size, size_t bytes)
{
    uint64_t value = 0;
    for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size)
        value = (value << 8) | *data;
    return value;
}

// The next text, up to a NUL byte or the end.
QString takeText(const uint8_t*& data, size_t& size)
{
    const void* end = std::memchr(data, 0, size);
    const size_t length = end ? size_t(static_cast<const uint8_t*>(end) - data) : size;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(length));
    data += length;
    size -= length;
    if (size > 0) {
        ++data;
        --size;
    }
    return text;
}

void checkRead(const TUpdateHistoryEntry& e)
{
    check(e.time.isValid(), "a record without a time");
    check(e.durationMs >= 0, "a negative duration");
    check(!e.succeeded || e.reason.isEmpty(), "a success with a reason");
    for (const QString* text : {&e.towerSerial, &e.versionBefore, &e.image, &e.reason})
        check(!text->contains(QLatin1Char('\t')) && !text->contains(QLatin1Char('\n')),
              "a field with a tab or line end");
}

void writeAndRead(const uint8_t* data, size_t size)
{
    TUpdateHistoryEntry written;
    const uint64_t flags = take(data, size, 1);
    written.succeeded = flags & 1;
    // The times the program writes: now, give or take; years 1970 to 9999.
    constexpr int64_t kLastSecond = 253402300799; // 9999-12-31T23:59:59Z
    const int64_t seconds = int64_t(take(data, size, 5) % uint64_t(kLastSecond + 1));
    written.time = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).addMSecs(qint64(take(data, size, 1)) * 4);
    written.durationMs = qint64(take(data, size, 4));
    written.towerSerial = takeText(data, size);
    written.versionBefore = takeText(data, size);
    written.image = takeText(data, size);
    written.reason = takeText(data, size);

    const QString line = TUpdateHistory::formatLine(written);
    check(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), "a line end inside a line");
    const std::optional<TUpdateHistoryEntry> read = TUpdateHistory::parseLine(line);
    check(read.has_value(), "a written line is not read back");
    checkRead(*read);
    check(read->time.toSecsSinceEpoch() == written.time.toSecsSinceEpoch(), "the time changed");
    check(read->succeeded == written.succeeded, "the result changed");
    check(std::llabs(read->durationMs - written.durationMs) <= 50, "the duration changed");
    const std::pair<const QString*, const QString*> texts[] = {{&written.towerSerial, &read->towerSerial},
                                                               {&written.versionBefore, &read->versionBefore},
                                                               {&written.image, &read->image}};
    for (const auto& [before, after] : texts) {
        check(!hasControl(*after), "a control character read back");
        check(!isClean(*before) || *before == *after, "a text changed");
    }
    if (!written.succeeded) {
        check(!hasControl(read->reason), "a control character read back");
        check(!isClean(written.reason) || written.reason == read->reason, "the reason changed");
    }
    check(TUpdateHistory::formatLine(*read) == line, "a record read back is written differently");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input as lines of the file, split as the reader splits them...
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (const std::optional<TUpdateHistoryEntry> read = TUpdateHistory::parseLine(line))
            checkRead(*read);
    }
    // ... and as a record to write and read back.
    writeAndRead(data, size);
    return 0;
}
