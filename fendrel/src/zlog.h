#pragma once
// The library's log file: one time-stamped line per call, appended under a lock so that lines of
// different threads never mix. Every line goes to the file with one write of its own (nothing is
// held back in memory), so the file is complete at every moment; it may be read, deleted or
// replaced while the library runs: before each line the path is checked, and when it no longer
// names the open file, the file is opened (created) afresh. Every function here is thread-safe.

#include <cstddef>

// Severity of a log call. It is not written into the file and filters nothing, except ZLOG_PACKET:
// the per-packet detail of a datagram transfer (each block sent, each acknowledgement read and its
// dump) is written only while packet logging is on, because on a fast network a few lines per
// block would cost more than serving the block. Serial transfers log their packets at ZLOG_TRACE.
enum
{
    ZLOG_PACKET = 0,
    ZLOG_TRACE = 1,
    ZLOG_INFO = 2,
    ZLOG_WARNING = 3,
    ZLOG_ERROR = 4
};

// Longest message of one log line, and the size of a time stamp text.
constexpr std::size_t LOG_MESSAGE_SIZE = 1024;
constexpr std::size_t LOG_NOTE_SIZE = 256;
constexpr std::size_t TIME_STAMP_SIZE = 96;
// After a line leaves the file longer than this, the next line starts the file afresh.
constexpr long LOG_TRUNCATE_SIZE = 2097152;
// A hex dump shows at most this many bytes of a packet.
constexpr int LOG_DUMP_MAX_BYTES = 512;

// Names the log file (empty: no log file yet). Copies the path.
void log_set_file(const char* path);

// Packet logging: off unless the environment variable FENDREL_LOG_PACKETS is set to a value other
// than "0" when the library first logs, or log_set_packet_detail turns it on.
void log_set_packet_detail(bool on);
// True when a call with this severity writes a line (callers skip building costly texts otherwise).
bool log_enabled(int severity);

// Formats the message (cut at LOG_MESSAGE_SIZE - 1 characters) and writes
// "wztl:<time stamp>:<message>" to the log file. The message carries its own line end.
void log_write(int severity, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats into at most LOG_NOTE_SIZE - 1 characters and logs that text unchanged with ZLOG_INFO.
void log_note(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs "<label>:<text of the calling thread's errno>\n".
void log_system_error(int severity, const char* label);

// Inside a catch block only: logs the exception being handled as an error line
// "Exception <where>: <what() or unknown exception>\n". Never throws.
void log_exception(const char* where) noexcept;

// Logs a hex dump of the first LOG_DUMP_MAX_BYTES bytes with the severity (ZLOG_TRACE unless given); rows of
// 16 bytes that would not fit one log line are left out and a last row says how many bytes were not shown.
void log_hex_dump(const void* bytes, int length, int startOffset, int severity = ZLOG_TRACE);

// Builds the dump text of log_hex_dump into text (size characters with the terminating zero).
// Never writes past size; returns the number of characters written.
std::size_t log_format_hex_dump(char* text, std::size_t size, const void* bytes, int length, int startOffset);

// Local date and time as "year:month:day-hour:minute:second.millisecond" into a buffer of
// TIME_STAMP_SIZE characters.
void time_stamp(char* text);
