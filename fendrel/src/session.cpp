// Sessions: the record handed to the caller, the thread that serves one endpoint, and the
// wZTL_Session_* exports.
#include "comm.h"
#include "fendrel.h"
#include "server.h"
#include "sessionfields.h"
#include "tftp.h"
#include "zlog.h"
#include "zparse.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What a session has beyond its 168-byte record: the thread and the open stream, whose handles do
// not fit the record's 32-bit fields. Keyed by the record; guarded by g_sessionsLock.
struct SessionRuntime
{
    std::thread thread;
    commStream_t* stream = nullptr;
    bool ended = false;
};

std::mutex g_sessionsLock;
std::condition_variable g_sessionEnded;
std::map<wztlSession_t*, SessionRuntime>& sessions()
{
    // Never destroyed: a session still running when the process ends must not take it down.
    static auto* table = new std::map<wztlSession_t*, SessionRuntime>;
    return *table;
}

std::atomic<uint32_t> g_nextToken{1};

constexpr int kDefaultStopGraceMs = 5000;
std::atomic<int> g_stopGraceMs{kDefaultStopGraceMs};
std::atomic<wztlStreamOpener> g_streamOpener{nullptr};

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

// The runtime entry of a session, or null; caller holds g_sessionsLock.
SessionRuntime* runtimeOf(wztlSession_t* s)
{
    auto it = sessions().find(s);
    return it == sessions().end() ? nullptr : &it->second;
}

commStream_t* takeStream(wztlSession_t* s)
{
    std::lock_guard guard(g_sessionsLock);
    SessionRuntime* runtime = runtimeOf(s);
    if (!runtime)
        return nullptr;
    commStream_t* stream = runtime->stream;
    runtime->stream = nullptr;
    return stream;
}

// Opens the session's stream and serves it; returns the session's result. packet is the thread's
// packet buffer, released by the caller whatever happens here.
int serveEndpoint(wztlSession_t* s, const std::string& imageRoot, bool serial, const char* tag,
                  unsigned char*& packet)
{
    char endpoint[sizeof s->endpoint_name];
    std::memcpy(endpoint, s->endpoint_name, sizeof endpoint);
    const char* rest = nullptr;
    const int kind = endpoint_parse(endpoint, &rest);
    if (kind == ENDPOINT_NONE) {
        log_write(ZLOG_ERROR, "%s comm stream type fail\n", tag);
        return WZTL_STATUS_ENDPOINT_FAIL;
    }
    sessionSet(s->endpoint_type, int32_t{kind});
    const wztlStreamOpener opener = g_streamOpener.load();
    commStream_t* stream = opener ? opener(kind, rest, "rb") : comm_stream_open(kind, rest, "rb");
    if (!stream) {
        log_write(ZLOG_ERROR, "%s comm stream open fail\n", tag);
        return WZTL_STATUS_ENDPOINT_FAIL;
    }
    bool kept = false;
    bool stopped = false;
    {
        std::lock_guard guard(g_sessionsLock);
        if (SessionRuntime* runtime = runtimeOf(s)) {
            // From here on a stop can cancel the stream; the thread's end closes it.
            runtime->stream = stream;
            kept = true;
        }
        stopped = !sessionGet(s->process);
    }
    if (!kept)
        comm_stream_close(stream);
    if (!kept || stopped)
        return sessionGet(s->sessionStatus);
    sessionSet(s->comHandle, g_nextToken++);
    packet = tftpPacketBufNew(TFTP_MAX_BLKSIZE);
    if (!packet) {
        log_write(ZLOG_ERROR, "%s packetbuf allocation fail\n", tag);
        return WZTL_STATUS_BUFFER_FAIL;
    }
    char path[TFTP_PATH_SIZE];
    std::strncpy(path, imageRoot.c_str(), sizeof path - 1);
    path[sizeof path - 1] = '\0';
    tftpContext_t ctx;
    tftpContextInit(&ctx, stream, packet, path, tag);
    sessionSet(s->sessionStatus, int32_t{WZTL_STATUS_WAITING});
    ctx.timeout = 0;
    return tftpServeSession(&ctx, {s, imageRoot.c_str(), serial});
}

void sessionThread(wztlSession_t* s, const std::string& imageRoot, bool serial)
{
    const char* tag = serial ? "wztlSessionCOM" : "wztlSessionNetwork";
    int result = WZTL_STATUS_BUFFER_FAIL;
    unsigned char* packet = nullptr;
    try {
        sessionSet(s->sessionID, currentThreadId());
        log_write(ZLOG_TRACE, "\n\n%s serving session %s root=%s\n", tag, s->endpoint_name,
                  imageRoot.c_str());
        result = serveEndpoint(s, imageRoot, serial, tag, packet);
    } catch (...) {
        // Whatever went wrong, the session ends as failed, and the caller's stop still finds the
        // thread ended.
        log_exception(tag);
        result = WZTL_STATUS_BUFFER_FAIL;
    }

    if (packet)
        tftpPacketBufDestroy(packet);
    comm_stream_close(takeStream(s));
    sessionSet(s->comHandle, uint32_t{0});
    sessionSet(s->process, int32_t{0});
    sessionSet(s->sessionStatus, int32_t{result});
    {
        std::lock_guard guard(g_sessionsLock);
        sessionSet(s->sessionState, int32_t{WZTL_STATE_ENDED});
        if (SessionRuntime* runtime = runtimeOf(s))
            runtime->ended = true;
    }
    g_sessionEnded.notify_all();
}

// The endpoint's kind, found by its prefix alone, or -1 when the endpoint is refused at start (the
// session then gets status 10 and no thread): text longer than the record holds, a UDP address or
// port that does not parse, a serial port without a supported baud rate or one that does not
// open. Every refusal is logged.
int checkedEndpointKind(const char* text)
{
    const std::size_t length = std::strlen(text);
    if (length > ENDPOINT_TEXT_MAX) {
        log_write(ZLOG_ERROR, "%s endpoint of %zu characters refused, at most %d\n", "wZTL_Session_Start",
                  length, ENDPOINT_TEXT_MAX);
        return -1;
    }
    const char* rest = nullptr;
    const int kind = endpoint_parse(text, &rest);
    if (kind == ENDPOINT_UDP && !endpoint_udp_parse(rest, nullptr, nullptr)) {
        log_write(ZLOG_ERROR, "%s endpoint %s refused: no IPv4 host address and port\n", "wZTL_Session_Start",
                  text);
        return -1;
    }
    if (kind == ENDPOINT_SERIAL) {
        char name[ENDPOINT_TEXT_MAX + 1];
        if (!endpoint_serial_parse(rest, name, sizeof name, nullptr)) {
            log_write(ZLOG_ERROR, "%s endpoint %s refused: no port name and supported baud rate\n",
                      "wZTL_Session_Start", text);
            return -1;
        }
        if (comm_serial_probe(name) != 0)
            return -1;
    }
    return kind;
}

// Starts the session's thread. False (logged, the record marked as without a thread and status 12)
// when it cannot be started.
bool startSessionThread(wztlSession_t* s, const std::string& imageRoot, bool serial)
{
    std::lock_guard guard(g_sessionsLock);
    try {
        SessionRuntime& runtime = sessions()[s];
        runtime.thread = wztlStartThread([s, imageRoot, serial] { sessionThread(s, imageRoot, serial); });
        sessionSet(s->sessionHandle, g_nextToken++);
        return true;
    } catch (...) {
        log_exception("wztlSessionCreate CreateThread");
        sessions().erase(s);
        sessionSet(s->process, int32_t{0});
        sessionSet(s->sessionState, int32_t{WZTL_STATE_NO_THREAD});
        sessionSet(s->sessionStatus, int32_t{WZTL_STATUS_BUFFER_FAIL});
        return false;
    }
}

} // namespace

void wztlSetStreamOpener(wztlStreamOpener opener)
{
    g_streamOpener = opener;
}

void wztlSetStopGrace(int ms)
{
    g_stopGraceMs = ms > 0 ? ms : kDefaultStopGraceMs;
}

extern "C" {

wztlSession_t* wZTL_Session_Start(const char* endpoint, int options)
{
    wztlSession_t* s = nullptr;
    try {
        std::string imageRoot;
        if (!wztlServerStartedRoot(imageRoot))
            return nullptr;
        s = static_cast<wztlSession_t*>(MALLOC(1, sizeof(wztlSession_t)));
        if (!s) {
            log_write(ZLOG_ERROR, "%s heap error\n", "wZTL_Session_Start");
            return nullptr;
        }
        const char* text = endpoint ? endpoint : "";
        const int kind = checkedEndpointKind(text);
        if (kind < 0) {
            s->sessionStatus = WZTL_STATUS_ENDPOINT_FAIL;
            return s;
        }
        sessionSetText(s->endpoint_name, text);
        s->options = options;
        if (options == 1) {
            s->sessionState = WZTL_STATE_SIMULATED;
            return s;
        }
        s->process = 1;
        s->sessionState = WZTL_STATE_RUNNING;
        if ((kind == ENDPOINT_SERIAL || kind == ENDPOINT_UDP) &&
            !startSessionThread(s, imageRoot, kind == ENDPOINT_SERIAL))
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return s;
    } catch (...) {
        log_exception("wZTL_Session_Start");
        // Every way here lies before a thread was started: the record is the caller's to stop.
        if (s && sessionGet(s->sessionHandle) == 0) {
            sessionSet(s->process, int32_t{0});
            sessionSet(s->sessionState, int32_t{WZTL_STATE_NO_THREAD});
            sessionSet(s->sessionStatus, int32_t{WZTL_STATUS_BUFFER_FAIL});
        }
        return s;
    }
}

int wZTL_Session_Status(wztlSession_t* session)
{
    if (!session)
        return WZTL_STATUS_NO_SESSION;
    if (session->options != 1)
        return sessionGet(session->sessionStatus);
    // Simulation: a transfer of 48128 bytes that moves 1024 bytes per call.
    if (session->sessionStatus != WZTL_STATUS_TRANSFERRING) {
        session->sessionStatus = WZTL_STATUS_TRANSFERRING;
        sessionSetText(session->imagename, "newimage.qbm");
        session->imagesize = 0xBC00;
    }
    if (session->sessionStatus == WZTL_STATUS_TRANSFERRING) {
        if (session->progress < session->imagesize)
            session->progress += 1024;
        else
            session->sessionStatus = WZTL_STATUS_COMPLETE;
    }
    return session->sessionStatus;
}

int wZTL_Session_Stop(wztlSession_t* session)
{
    if (!session)
        return WZTL_STATUS_NO_SESSION;
    try {
        sessionSet(session->process, int32_t{0});
        std::unique_lock guard(g_sessionsLock);
        const auto ended = [&] { return sessionGet(session->sessionState) == WZTL_STATE_ENDED; };
        for (int wait = 0; wait < 2 && !ended(); ++wait)
            g_sessionEnded.wait_for(guard, std::chrono::milliseconds(1000), ended);
        if (SessionRuntime* runtime = runtimeOf(session)) {
            // Not ended by itself: make its pending read fail, then wait for it. The record is freed
            // only once the thread can no longer touch it; a thread that does not end in time keeps
            // it, and the stop is reported as not done.
            const auto threadEnded = [&] { return runtimeOf(session) && runtimeOf(session)->ended; };
            if (!threadEnded()) {
                comm_stream_cancel(runtime->stream);
                g_sessionEnded.wait_for(guard, std::chrono::milliseconds(g_stopGraceMs.load()), threadEnded);
            }
            if (!threadEnded()) {
                log_write(ZLOG_ERROR, "%s session thread of %s did not end; the session stays\n",
                          "wZTL_Session_Stop", session->endpoint_name);
                return WZTL_STOP_NOT_DONE;
            }
            std::thread thread = std::move(runtimeOf(session)->thread);
            guard.unlock();
            if (thread.joinable())
                thread.join();
            guard.lock();
            sessions().erase(session);
        }
        sessionSet(session->sessionState, int32_t{WZTL_STATE_ENDED});
        guard.unlock();
        std::free(session);
        return 1;
    } catch (...) {
        log_exception("wZTL_Session_Stop");
        return WZTL_STOP_NOT_DONE;
    }
}

} // extern "C"
