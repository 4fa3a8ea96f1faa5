#include "zlog.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything one log line touches besides the caller's stack; guarded by the mutex.
struct LogState
{
    std::mutex mutex;
    std::string path;
    bool truncateNext = false;
    bool openFailureReported = false;
};

LogState& logState()
{
    static LogState state;
    return state;
}

bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void writeLine(const char* message)
{
    char stamp[TIME_STAMP_SIZE];
    time_stamp(stamp);
    char line[TIME_STAMP_SIZE + LOG_MESSAGE_SIZE + 8];
    const int formatted = std::snprintf(line, sizeof line, "%s:%s:%s", "wztl", stamp, message);
    const std::size_t length =
        formatted < 0 ? 0 : std::min(sizeof line - 1, static_cast<std::size_t>(formatted));

    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (state.truncateNext ? O_TRUNC : O_APPEND);
    const int fd = state.path.empty() ? -1 : ::open(state.path.c_str(), flags, 0644);
    if (fd < 0) {
        if (!state.openFailureReported) {
            state.openFailureReported = true;
            std::printf("failed open log file %s\n", state.path.c_str());
            std::fflush(stdout);
        }
        return;
    }
    // One write per line: with O_APPEND the line lands whole at the end of the file.
    writeAll(fd, line, length);
    struct stat info
    {
    };
    state.truncateNext = ::fstat(fd, &info) == 0 && info.st_size > LOG_TRUNCATE_SIZE;
    ::close(fd);
}

} // namespace

void log_set_file(const char* path)
{
    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    const std::string next = path ? path : "";
    if (next != state.path)
        state.truncateNext = false;
    state.path = next;
}

void log_write(int severity, const char* format, ...)
{
    (void)severity;
    char message[LOG_MESSAGE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    writeLine(message);
}

void log_note(const char* format, ...)
{
    char note[LOG_NOTE_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(note, sizeof note, format, args);
    va_end(args);
    log_write(ZLOG_INFO, "%s", note);
}

void log_system_error(int severity, const char* label)
{
    const int error = errno;
    char buffer[512];
    const char* text = strerror_r(error, buffer, sizeof buffer);
    log_write(severity, "%s:%s\n", label ? label : "", text);
}

std::size_t log_format_hex_dump(char* text, std::size_t size, const void* bytes, int length, int startOffset)
{
    if (!text || size == 0)
        return 0;
    text[0] = '\0';
    const auto* data = static_cast<const unsigned char*>(bytes);
    std::size_t total = length > 0 && data ? static_cast<std::size_t>(length) : 0;
    if (total > static_cast<std::size_t>(LOG_DUMP_MAX_BYTES))
        total = LOG_DUMP_MAX_BYTES;

    std::size_t used = 0;
    auto append = [&](const char* format, auto... values) {
        const int n = std::snprintf(text + used, size - used, format, values...);
        if (n > 0)
            used = std::min(size - 1, used + static_cast<std::size_t>(n));
    };
    constexpr std::size_t rowBytes = 16;
    constexpr std::size_t headingLength = 10; // "HEX DUMP:\n"
    constexpr std::size_t rowPrefix = 13;     // "+-%08x: " and the row's line end
    // Room the closing note needs in the worst case: "+-512 of 512 bytes not shown\n".
    constexpr std::size_t noteRoom = 40;
    const std::size_t limit = size - 1;
    const std::size_t rows = (total + rowBytes - 1) / rowBytes;
    std::size_t shown = total;
    if (headingLength + rowPrefix * rows + 3 * total > limit) {
        const std::size_t room = limit > headingLength + noteRoom ? limit - headingLength - noteRoom : 0;
        shown = room / (rowPrefix + 3 * rowBytes) * rowBytes;
    }

    append("HEX DUMP:\n");
    for (std::size_t i = 0; i < shown; ++i) {
        if (i % rowBytes == 0)
            append("+-%08x: ", static_cast<unsigned>(startOffset) + static_cast<unsigned>(i));
        append(" %2.2X", static_cast<unsigned>(data[i]));
        if (i % rowBytes == rowBytes - 1 || i + 1 == shown)
            append("\n");
    }
    if (shown < total)
        append("+-%zu of %zu bytes not shown\n", total - shown, total);
    return used;
}

void log_hex_dump(const void* bytes, int length, int startOffset)
{
    char text[LOG_MESSAGE_SIZE];
    log_format_hex_dump(text, sizeof text, bytes, length, startOffset);
    log_write(ZLOG_TRACE, "%s", text);
}

void time_stamp(char* text)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::snprintf(text, TIME_STAMP_SIZE, "%d:%02d:%02d-%02d:%02d:%02d.%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
}
