/*
 * Writes the library's log lines to one file named by log_set_file, each line prefixed with
 * "wztl:" and a time stamp. Every entry point formats into a fixed stack buffer and hands it to
 * writeLine. writeLine takes the single mutex in LogState, asks fileForNextLine for a descriptor
 * and writes the whole line with writeAll. The file stays open between lines. It is reopened when
 * its path now names another file or no file, or, truncated, when the previous line pushed it past
 * LOG_TRUNCATE_SIZE. Packet-level lines pass a flag that is read once from the environment and can
 * be changed at run time.
 */
#include "zlog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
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
    // Set by writeLine when the file has outgrown LOG_TRUNCATE_SIZE; the next fileForNextLine then
    // reopens with O_TRUNC, and log_set_file clears it when the path changes.
    bool truncateNext = false;
    // Set after the first failed open so the notice on standard output appears once; nothing in
    // this file clears it.
    bool openFailureReported = false;
    // The file the last line went to, and its identity, kept open between lines.
    int fd = -1;
    // Device and inode identify the open file, so a deleted or replaced file at the same path
    // shows up when stat is compared against them.
    dev_t device = 0;
    ino_t inode = 0;
};

LogState& logState()
{
    // A function-local static is built on first use, so logging works even when called during
    // static initialisation of other files.
    static LogState state;
    return state;
}

bool packetDetailFromEnvironment()
{
    const char* value = std::getenv("FENDREL_LOG_PACKETS");
    // Unset, empty and "0" leave packet logging off; any other value, even "no", turns it on.
    return value && *value && std::strcmp(value, "0") != 0;
}

std::atomic<bool>& packetDetail()
{
    // The environment is read once, on the first call from log_enabled or log_set_packet_detail;
    // later changes to the variable have no effect.
    static std::atomic<bool> on{packetDetailFromEnvironment()};
    return on;
}

bool writeAll(int fd, const char* data, std::size_t length)
{
    // Repeats after partial writes and EINTR; any other error drops the rest of the line, and
    // writeLine ignores the result.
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

void closeFile(LogState& state)
{
    if (state.fd >= 0)
        ::close(state.fd);
    state.fd = -1;
}

// The open log file when the path still names it, else the file opened afresh (-1 when it cannot be
// opened); sizeBefore gets its length before the coming line. Caller holds the mutex.
int fileForNextLine(LogState& state, off_t& sizeBefore)
{
    struct stat info
    {
    };
    // Reuse only when stat of the path still reports the same device and inode; a failed stat
    // (file deleted), another inode (file replaced) or a pending truncation falls through to a
    // fresh open.
    if (state.fd >= 0 && !state.truncateNext && ::stat(state.path.c_str(), &info) == 0 &&
        info.st_dev == state.device && info.st_ino == state.inode) {
        sizeBefore = info.st_size;
        return state.fd;
    }
    closeFile(state);
    // An empty path means no log file is named yet, and writeLine treats it like a failed open.
    if (state.path.empty())
        return -1;
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (state.truncateNext ? O_TRUNC : 0);
    const int fd = ::open(state.path.c_str(), flags, 0644);
    if (fd < 0)
        return -1;
    // The new descriptor's identity is recorded for the next call to compare against.
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    state.fd = fd;
    state.device = info.st_dev;
    state.inode = info.st_ino;
    sizeBefore = info.st_size;
    return fd;
}

void writeLine(const char* message)
{
    char stamp[TIME_STAMP_SIZE];
    time_stamp(stamp);
    char line[TIME_STAMP_SIZE + LOG_MESSAGE_SIZE + 8];
    // The "wztl:" prefix and the second ':' take 6 characters; the 8 spare bytes hold them and the
    // terminating zero, so a full stamp and message still fit.
    const int formatted = std::snprintf(line, sizeof line, "wztl:%s:%s", stamp, message);
    const std::size_t length =
        formatted < 0 ? 0 : std::min(sizeof line - 1, static_cast<std::size_t>(formatted));

    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    off_t sizeBefore = 0;
    const int fd = fileForNextLine(state, sizeBefore);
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
    // Example: a file of 2097100 bytes gets a 100-byte line; 2097200 exceeds 2097152, so the next
    // line reopens the file truncated.
    state.truncateNext = sizeBefore + static_cast<off_t>(length) > LOG_TRUNCATE_SIZE;
}

// Appends formatted text at used, never past size - 1 characters.
__attribute__((format(printf, 4, 5))) void appendFormatted(char* text, std::size_t size, std::size_t& used,
                                                           const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + used, size - used, format, args);
    va_end(args);
    if (n > 0)
        used = std::min(size - 1, used + static_cast<std::size_t>(n));
}

} // namespace

void log_set_file(const char* path)
{
    LogState& state = logState();
    std::lock_guard lock(state.mutex);
    const std::string next = path ? path : "";
    // Only a different path closes the file and drops a pending truncation; naming the same path
    // again keeps the open descriptor.
    if (next != state.path) {
        state.truncateNext = false;
        closeFile(state);
    }
    state.path = next;
}

void log_set_packet_detail(bool on)
{
    packetDetail() = on;
}

bool log_enabled(int severity)
{
    // Only ZLOG_PACKET is filtered; every other value, including unknown severities, writes.
    return severity != ZLOG_PACKET || packetDetail();
}

void log_write(int severity, const char* format, ...)
{
    if (!log_enabled(severity))
        return;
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
    writeLine(note);
}

void log_system_error(int severity, const char* label)
{
    // errno is saved first because strerror_r and the logging calls may change it.
    const int error = errno;
    char buffer[512];
    // This is the GNU form of strerror_r, which returns the text to use; it may point to a static
    // string rather than into buffer.
    const char* text = strerror_r(error, buffer, sizeof buffer);
    log_write(severity, "%s:%s\n", label ? label : "", text);
}

void log_exception(const char* where) noexcept
{
    try {
        try {
            // Rethrowing the exception in flight lets the inner handlers tell std::exception from
            // anything else; the outer catch keeps the function from throwing.
            throw;
        } catch (const std::exception& e) {
            log_write(ZLOG_ERROR, "Exception %s: %s\n", where, e.what());
        } catch (...) {
            log_write(ZLOG_ERROR, "Exception %s: unknown exception\n", where);
        }
    } catch (...) {
        // Logging itself failed: nothing more can be said.
    }
}

std::size_t log_format_hex_dump(char* text, std::size_t size, const void* bytes, int length, int startOffset)
{
    if (!text || size == 0)
        return 0;
    text[0] = '\0';
    const auto* data = static_cast<const unsigned char*>(bytes);
    // A negative length or null bytes give only the heading.
    std::size_t total = length > 0 && data ? static_cast<std::size_t>(length) : 0;
    if (total > static_cast<std::size_t>(LOG_DUMP_MAX_BYTES))
        total = LOG_DUMP_MAX_BYTES;

    std::size_t used = 0;
    constexpr std::size_t rowBytes = 16;
    constexpr std::size_t headingLength = 10; // "HEX DUMP:\n"
    constexpr std::size_t rowPrefix = 13;     // "+-%08x: " and the row's line end
    // Room the closing note needs in the worst case: "+-512 of 512 bytes not shown\n".
    constexpr std::size_t noteRoom = 40;
    const std::size_t limit = size - 1;
    const std::size_t rows = (total + rowBytes - 1) / rowBytes;
    std::size_t shown = total;
    // Needed size is the heading, 13 characters per row and 3 per byte. When it is too big, only
    // whole 61-character rows fitting after the heading and a 40-character note are kept. Example:
    // size 1024 and 512 bytes need 10 + 416 + 1536 = 1962 > 1023; room 973 / 61 = 15 rows, so 240
    // bytes shown.
    if (headingLength + rowPrefix * rows + 3 * total > limit) {
        const std::size_t room = limit > headingLength + noteRoom ? limit - headingLength - noteRoom : 0;
        shown = room / (rowPrefix + 3 * rowBytes) * rowBytes;
    }

    appendFormatted(text, size, used, "HEX DUMP:\n");
    for (std::size_t i = 0; i < shown; ++i) {
        if (i % rowBytes == 0)
            appendFormatted(text, size, used,
                            "+-%08x: ", static_cast<unsigned>(startOffset) + static_cast<unsigned>(i));
        appendFormatted(text, size, used, " %2.2X", static_cast<unsigned>(data[i]));
        // Closes each full row and the last partial one.
        if (i % rowBytes == rowBytes - 1 || i + 1 == shown)
            appendFormatted(text, size, used, "\n");
    }
    if (shown < total)
        appendFormatted(text, size, used, "+-%zu of %zu bytes not shown\n", total - shown, total);
    return used;
}

void log_hex_dump(const void* bytes, int length, int startOffset, int severity)
{
    if (!log_enabled(severity))
        return;
    char text[LOG_MESSAGE_SIZE];
    log_format_hex_dump(text, sizeof text, bytes, length, startOffset);
    writeLine(text);
}

void time_stamp(char* text)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The broken-down local time changes once a second; lines within that second reuse it.
    thread_local time_t lastSecond = -1;
    thread_local tm local{};
    // thread_local gives each thread its own cache, so no lock is needed.
    if (now.tv_sec != lastSecond) {
        localtime_r(&now.tv_sec, &local);
        lastSecond = now.tv_sec;
    }
    // tm_year counts from 1900 and tm_mon from 0; dividing nanoseconds by 1000000 gives
    // milliseconds 0 to 999.
    std::snprintf(text, TIME_STAMP_SIZE, "%d:%02d:%02d-%02d:%02d:%02d.%03ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  now.tv_nsec / 1000000);
}
