/*
 * Parses endpoint text and opens serial or UDP streams behind a table of read, write and close
 * functions, which the comm_stream_* calls dispatch through. Each stream carries an eventfd and a
 * cancelled flag so comm_stream_cancel, called from another thread, can interrupt a blocked read.
 * A UDP stream accepts datagrams only from the endpoint's host and replies to the last accepted
 * sender. Streams come from comm_stream_open or comm_stream_from_ops and end with
 * comm_stream_close, which frees them.
 */
#include "comm.h"

#include "serialport.h"
#include "udpt.h"
#include "zlog.h"
#include "zparse.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

struct EndpointPrefix
{
    int kind;
    const char* prefix;
};

constexpr EndpointPrefix endpointTypes[] = {
    {ENDPOINT_FILE, "file:"}, {ENDPOINT_FLASH, "flash:"}, {ENDPOINT_SERIAL, "com:"}, {ENDPOINT_UDP, "udp:"}};

void copyField(char* target, std::size_t size, const char* text)
{
    // strncpy leaves no terminator when the text fills the field, so the last byte is set here;
    // size must be at least 1.
    std::strncpy(target, text, size - 1);
    target[size - 1] = '\0';
}

// A run of decimal digits, nothing else, no larger than limit.
bool parseDecimal(const char* text, long limit, long* value)
{
    // The leading-digit test keeps strtol from accepting a sign or leading spaces: "+80" and " 80"
    // are refused, and with limit 65535 so is "65536".
    if (!text || *text < '0' || *text > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || number > limit)
        return false;
    *value = number;
    return true;
}

int serialRead(commStream_t* s, void* buffer, int count, int timeoutMs)
{
    // The stream's cancel eventfd is handed to the port layer together with the time-out.
    return ReadSerialPort(s->handle, buffer, count, timeoutMs, s->cancelFd);
}

int serialWrite(commStream_t* s, const void* bytes, int count)
{
    return WriteSerialPort(s->handle, bytes, count, 0, s->cancelFd);
}

void serialClose(commStream_t* s)
{
    CloseSerialPort(s->handle);
    s->handle = -1;
}

void logForeignDatagram(commStream_t* s, const sockaddr_in& from)
{
    char sender[INET_ADDRSTRLEN] = "";
    char peer[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
    inet_ntop(AF_INET, &s->allowedPeer, peer, sizeof peer);
    log_write(ZLOG_INFO,
              "%s datagram from %s:%d dropped: only %s is served (later ones are dropped unlogged)\n",
              "comm_stream_read", sender, ntohs(from.sin_port), peer);
    // Set once, so only the first foreign datagram of a stream is logged.
    s->foreignLogged = 1;
}

bool cancelled(commStream_t* s)
{
    // This acquire load pairs with the release store in comm_stream_cancel.
    return std::atomic_ref<int32_t>(s->cancelled).load(std::memory_order_acquire) != 0;
}

// Datagrams from hosts other than the endpoint's are dropped (the first one of the stream is logged);
// the wait goes on for the rest of the time-out.
int udpRead(commStream_t* s, void* buffer, int count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (bool first = true;; first = false) {
        int wait = timeoutMs > 0 ? timeoutMs : 0;
        // The first wait gets the whole time-out, and each later one, after a dropped datagram,
        // gets what is left: with 1000 ms and a foreign datagram at 300 ms, the next wait is about
        // 700 ms.
        if (timeoutMs > 0 && !first) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return 0;
            wait = static_cast<int>(left);
        }
        if (cancelled(s))
            return -1;
        sockaddr_in from{};
        const int n = udpt_read_datagram(s->socket, &from, buffer, count, wait, &s->receiveTimeoutMs);
        // Checked both before and after the blocking read, so a cancel during the wait returns -1
        // even if a datagram arrived.
        if (cancelled(s))
            return -1;
        // Errors and time-outs are returned as they are, but a zero-length datagram from an IPv4
        // sender still goes on to the sender check.
        if (n <= 0 && !(n == 0 && from.sin_family == AF_INET))
            return n;
        // Only the address is compared, so any port of the allowed host is accepted.
        if (from.sin_addr.s_addr != s->allowedPeer.s_addr) {
            if (!s->foreignLogged)
                logForeignDatagram(s, from);
            continue;
        }
        // Replies from udpWrite go to this sender's address and port.
        s->peer = from;
        return n;
    }
}

int udpWrite(commStream_t* s, const void* bytes, int count)
{
    return udpt_write_datagram(s->socket, &s->peer, bytes, count);
}

void udpClose(commStream_t* s)
{
    udpt_close(s->socket);
    s->socket = -1;
}

// Used for kinds with no transport: every read and write fails with -1, and close does nothing.
int noRead(commStream_t*, void*, int, int)
{
    return -1;
}
int noWrite(commStream_t*, const void*, int)
{
    return -1;
}
void noClose(commStream_t*) {}

// The first field is what comm_stream_is_datagram reports.
constexpr commOps_t kSerialOps = {false, serialRead, serialWrite, serialClose};
constexpr commOps_t kUdpOps = {true, udpRead, udpWrite, udpClose};
constexpr commOps_t kNoOps = {false, noRead, noWrite, noClose};

commStream_t* newStream()
{
    auto* s = static_cast<commStream_t*>(MALLOC(1, sizeof(commStream_t)));
    if (!s) {
        log_write(ZLOG_ERROR, "%s allocation failed\n", "comm_stream_open");
        return nullptr;
    }
    // -1 means no socket or port yet, and kNoOps covers a stream that never gets a transport.
    s->socket = -1;
    s->handle = -1;
    s->ops = &kNoOps;
    // Non-blocking, so the write in comm_stream_cancel cannot stall.
    s->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (s->cancelFd < 0) {
        log_system_error(ZLOG_ERROR, "comm_stream_open eventfd");
        std::free(s);
        return nullptr;
    }
    return s;
}

void freeStream(commStream_t* s)
{
    if (s->cancelFd >= 0)
        close(s->cancelFd);
    std::free(s);
}

} // namespace

bool endpoint_udp_parse(const char* rest, in_addr* address, uint16_t* port)
{
    char text[256];
    copyField(text, sizeof text, rest ? rest : "");
    int count = 0;
    char** fields = z_create_sep(text, ":", &count);
    in_addr parsed{};
    long number = 0;
    const bool ok = fields && count >= 2 && inet_pton(AF_INET, fields[0], &parsed) == 1 &&
                    parsed.s_addr != htonl(INADDR_ANY) && parseDecimal(fields[1], 65535, &number);
    std::free(fields);
    if (!ok)
        return false;
    if (address)
        *address = parsed;
    if (port)
        *port = static_cast<uint16_t>(number);
    return true;
}

bool endpoint_serial_parse(const char* rest, char* name, int size, int* baud)
{
    char text[256];
    copyField(text, sizeof text, rest ? rest : "");
    int count = 0;
    char** fields = z_create_sep(text, ":", &count);
    long rate = 0;
    // The rate must be all digits and accepted by serialBaudSupported; the name is cut to size - 1
    // characters.
    const bool ok = fields && count >= 2 && parseDecimal(fields[1], INT32_MAX, &rate) &&
                    serialBaudSupported(static_cast<int>(rate));
    if (ok && name && size > 0)
        copyField(name, static_cast<std::size_t>(size), fields[0]);
    if (ok && baud)
        *baud = static_cast<int>(rate);
    std::free(fields);
    return ok;
}

int endpoint_parse(const char* text, const char** rest)
{
    if (!text)
        return ENDPOINT_NONE;
    for (const auto& entry : endpointTypes) {
        const std::size_t length = std::strlen(entry.prefix);
        if (std::strncmp(text, entry.prefix, length) == 0) {
            if (rest)
                *rest = text + length;
            return entry.kind;
        }
    }
    return ENDPOINT_NONE;
}

commStream_t* comm_stream_open(int kind, const char* rest, const char* mode)
{
    commStream_t* s = newStream();
    if (!s)
        return nullptr;
    s->type = kind;
    char fieldsText[256];
    copyField(fieldsText, sizeof fieldsText, rest ? rest : "");
    int count = 0;
    char** fields = z_create_sep(fieldsText, ":", &count);
    if (!fields) {
        freeStream(s);
        return nullptr;
    }
    if (count > 0)
        copyField(s->name, sizeof s->name, fields[0]);

    if (kind == ENDPOINT_UDP) {
        // Only a mode containing "rb" binds for receiving; any other mode opens send-only.
        const bool receive = mode && std::strstr(mode, "rb");
        s->bound = receive ? 1 : 0;
        uint16_t port = 0;
        // The port comes from a full parse of rest, while fields[0] only supplies the name passed
        // to udpt_open.
        const bool parsed = endpoint_udp_parse(rest, nullptr, &port);
        s->port = port;
        s->socket =
            parsed ? udpt_open(receive ? UDPT_RECEIVE : UDPT_SEND_ONLY, s->name, s->port, &s->peer) : -1;
        if (s->socket < 0) {
            log_note("%s open %s error\n", "comm_stream_open", rest ? rest : "");
            std::free(fields);
            freeStream(s);
            return nullptr;
        }
        // The peer resolved by udpt_open becomes the only host udpRead accepts.
        s->allowedPeer = s->peer.sin_addr;
        s->ops = &kUdpOps;
    } else if (kind == ENDPOINT_SERIAL) {
        if (count > 1)
            s->baud = static_cast<int32_t>(std::strtol(fields[1], nullptr, 10));
        if (count > 2)
            copyField(s->line, sizeof s->line, fields[2]);
        // The port name is taken from the endpoint text itself: a device path may be longer than the
        // record's name field.
        s->handle = OpenSerialPort(count > 0 ? fields[0] : "", s->baud, s->line);
        if (s->handle < 0) {
            std::free(fields);
            freeStream(s);
            return nullptr;
        }
        s->ops = &kSerialOps;
    }
    // Kinds other than UDP and serial return a stream that keeps kNoOps.
    std::free(fields);
    return s;
}

commStream_t* comm_stream_from_ops(const commOps_t* ops, void* user)
{
    // socket and handle stay -1, and the supplied ops and user pointer carry all of the stream's
    // behaviour.
    commStream_t* s = newStream();
    if (!s)
        return nullptr;
    s->ops = ops;
    s->user = user;
    return s;
}

int comm_stream_read(commStream_t* stream, void* buffer, int count, int timeoutMs)
{
    return stream->ops->read(stream, buffer, count, timeoutMs);
}

int comm_stream_write(commStream_t* stream, const void* bytes, int count)
{
    return stream->ops->write(stream, bytes, count);
}

bool comm_stream_is_datagram(const commStream_t* stream)
{
    return stream->ops->datagram;
}

void comm_stream_cancel(commStream_t* stream)
{
    if (!stream)
        return;
    std::atomic_ref<int32_t>(stream->cancelled).store(1, std::memory_order_release);
    if (stream->cancelFd >= 0) {
        const uint64_t one = 1;
        // The flag is stored first so a reader woken by the eventfd already sees it; the write's
        // result is ignored because the flag alone marks the cancel.
        [[maybe_unused]] const ssize_t n = write(stream->cancelFd, &one, sizeof one);
    }
    // UDP streams are also woken through udpt_cancel.
    if (stream->type == ENDPOINT_UDP)
        udpt_cancel(stream->socket);
}

void comm_stream_close(commStream_t* stream)
{
    if (!stream)
        return;
    // The transport is closed before the cancel eventfd and the record are freed; the pointer is
    // invalid afterwards.
    stream->ops->close(stream);
    freeStream(stream);
}

int comm_serial_probe(const char* name)
{
    // Only tells whether the port opens at 9600 baud, N81, and closes it at once.
    const int handle = OpenSerialPort(name, 9600, "N81");
    if (handle < 0)
        return -1;
    CloseSerialPort(handle);
    return 0;
}
