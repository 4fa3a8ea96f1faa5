#include "server.h"

#include "comm.h"
#include "fendrel.h"
#include "sessionfields.h"
#include "tftp.h"
#include "zlog.h"
#include "zparse.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

static_assert(sizeof(wztlSession_t) == 168, "the session record is shared with the caller: 168 bytes");
static_assert(offsetof(wztlSession_t, sessionState) == 8);
static_assert(offsetof(wztlSession_t, sessionStatus) == 12);
static_assert(offsetof(wztlSession_t, process) == 16);
static_assert(offsetof(wztlSession_t, imagesize) == 20);
static_assert(offsetof(wztlSession_t, progress) == 24);
static_assert(offsetof(wztlSession_t, endpoint_type) == 28);
static_assert(offsetof(wztlSession_t, options) == 32);
static_assert(offsetof(wztlSession_t, comHandle) == 36);
static_assert(offsetof(wztlSession_t, endpoint_name) == 40);
static_assert(offsetof(wztlSession_t, imagename) == 104);

namespace {

enum
{
    SERVER_STARTED = 1,
    SERVER_STOPPED = 2
};

constexpr int kPathField = 128;

struct wztlServer_t
{
    std::thread serverHandle;
    uint32_t serverID = 0;
    int serverState = SERVER_STOPPED;
    char imageRoot[kPathField] = {};
    char logFile[kPathField] = {};
    int serverRunning = 0;

    // Everything above is written only by wZTL_Server_Control; the lock orders those writes against
    // the watcher and wZTL_Session_Start, which read them on other threads.
    std::mutex lock;
    std::condition_variable wake;
    bool shuttingDown = false;

    // The watcher runs until the library is unloaded (process end).
    ~wztlServer_t()
    {
        {
            std::lock_guard guard(lock);
            shuttingDown = true;
        }
        wake.notify_all();
        if (serverHandle.joinable())
            serverHandle.join();
    }
};

wztlServer_t& server()
{
    static wztlServer_t instance;
    return instance;
}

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

uint32_t currentThreadId()
{
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

void watcher()
{
    wztlServer_t& srv = server();
    std::unique_lock guard(srv.lock);
    int remembered = srv.serverState;
    while (srv.serverRunning && !srv.shuttingDown) {
        srv.wake.wait_for(guard, std::chrono::milliseconds(1000));
        if (srv.shuttingDown)
            break;
        const int now = srv.serverState;
        if (remembered == SERVER_STOPPED && now == SERVER_STARTED)
            log_write(ZLOG_TRACE, "server thread start\n");
        else if (remembered == SERVER_STARTED && now == SERVER_STOPPED)
            log_write(ZLOG_TRACE, "server thread stop\n");
        remembered = now;
    }
}

bool isDirectory(const char* path)
{
    struct stat info
    {
    };
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Start of the server (caller holds the lock). Returns 1 done or 2 refused.
int serverStart(wztlServer_t& srv, const char* imageDir, const char* logPath)
{
    if (!imageDir || !logPath)
        return 2;
    if (!isDirectory(imageDir)) {
        log_write(ZLOG_ERROR, "image directory %s does not exist\n", imageDir);
        return 2;
    }
    char logName[256];
    std::strncpy(logName, logPath, sizeof logName - 1);
    logName[sizeof logName - 1] = '\0';
    const std::size_t logLength = std::strlen(logName);
    if (logLength == 0)
        return 2;
    if (logName[logLength - 1] == '\\' || logName[logLength - 1] == '/') {
        log_write(ZLOG_ERROR, "error in log file name %s\n", logName);
        return 2;
    }
    const char* slash = std::strrchr(logName, '/');
    const char* backslash = std::strrchr(logName, '\\');
    const char* cut = slash > backslash ? slash : backslash;
    if (cut && cut != logName) {
        const std::string folder(logName, static_cast<std::size_t>(cut - logName));
        if (!isDirectory(folder.c_str()))
            return 2;
    }
    // Paths that do not fit the record are refused rather than cut: a cut folder would serve, and a
    // cut log path would write, somewhere else.
    const std::size_t dirLength = std::strlen(imageDir);
    const bool needsSlash = dirLength > 0 && imageDir[dirLength - 1] != '/';
    if (dirLength == 0 || dirLength + (needsSlash ? 1 : 0) >= kPathField || logLength >= kPathField)
        return 2;

    std::memcpy(srv.imageRoot, imageDir, dirLength + 1);
    if (needsSlash)
        std::strcat(srv.imageRoot, "/");
    std::memcpy(srv.logFile, logName, logLength + 1);
    log_set_file(srv.logFile);

    bool started = srv.serverRunning != 0;
    if (!started) {
        if (srv.imageRoot[0] == '\0' || srv.logFile[0] == '\0') {
            log_write(ZLOG_ERROR, "server start check fail rc=%d\n", srv.imageRoot[0] == '\0' ? -1 : -2);
        } else {
            srv.serverRunning = 1;
            try {
                srv.serverHandle = std::thread(watcher);
                srv.serverID = g_nextToken++;
                log_write(ZLOG_INFO, "wztlServer started\n");
                started = true;
            } catch (const std::system_error& e) {
                srv.serverRunning = 0;
                log_write(ZLOG_ERROR, "wztlServer CreateThread fail %s\n", e.what());
            }
        }
    }
    if (started)
        srv.serverState = SERVER_STARTED;
    return 1;
}

commStream_t* takeStream(wztlSession_t* s)
{
    std::lock_guard guard(g_sessionsLock);
    auto it = sessions().find(s);
    if (it == sessions().end())
        return nullptr;
    commStream_t* stream = it->second.stream;
    it->second.stream = nullptr;
    return stream;
}

void sessionThread(wztlSession_t* s, std::string imageRoot, bool serial)
{
    const char* tag = serial ? "wztlSessionCOM" : "wztlSessionNetwork";
    sessionSet(s->sessionID, currentThreadId());
    log_write(ZLOG_TRACE, "\n\n%s serving session %s root=%s\n", tag, s->endpoint_name, imageRoot.c_str());

    int result = WZTL_STATUS_ENDPOINT_FAIL;
    unsigned char* packet = nullptr;
    char endpoint[sizeof s->endpoint_name];
    std::memcpy(endpoint, s->endpoint_name, sizeof endpoint);
    const char* rest = nullptr;
    const int kind = endpoint_parse(endpoint, &rest);
    if (kind == ENDPOINT_NONE) {
        log_write(ZLOG_ERROR, "%s comm stream type fail\n", tag);
    } else {
        sessionSet(s->endpoint_type, int32_t{kind});
        commStream_t* stream = comm_stream_open(kind, rest, "rb");
        if (!stream) {
            log_write(ZLOG_ERROR, "%s comm stream open fail\n", tag);
        } else {
            bool stopped;
            {
                std::lock_guard guard(g_sessionsLock);
                sessions()[s].stream = stream;
                stopped = !sessionGet(s->process);
            }
            sessionSet(s->comHandle, g_nextToken++);
            packet = stopped ? nullptr : tftpPacketBufNew(TFTP_MAX_BLKSIZE);
            if (stopped) {
                result = sessionGet(s->sessionStatus);
            } else if (!packet) {
                log_write(ZLOG_ERROR, "%s packetbuf allocation fail\n", tag);
                result = WZTL_STATUS_BUFFER_FAIL;
            } else {
                char path[TFTP_PATH_SIZE];
                std::strncpy(path, imageRoot.c_str(), sizeof path - 1);
                path[sizeof path - 1] = '\0';
                tftpContext_t ctx;
                tftpContextInit(&ctx, stream, packet, path, tag);
                sessionSet(s->sessionStatus, int32_t{WZTL_STATUS_WAITING});
                ctx.timeout = 0;
                result = tftpServeSession(&ctx, {s, imageRoot.c_str(), serial});
            }
        }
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
        sessions()[s].ended = true;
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

} // namespace

std::string wztlServerImageRoot()
{
    std::lock_guard guard(server().lock);
    return server().imageRoot;
}

extern "C" {

int wZTL_Server_Control(int type, const char* imageDir, const char* logPath)
{
    try {
        wztlServer_t& srv = server();
        std::lock_guard guard(srv.lock);
        if (type == srv.serverState)
            return 3;
        if (type == SERVER_STOPPED) {
            srv.serverState = SERVER_STOPPED;
            return 1;
        }
        if (type == SERVER_STARTED)
            return serverStart(srv, imageDir, logPath);
        return 3;
    } catch (...) {
        return 2;
    }
}

int wZTL_Server_Status(void)
{
    std::lock_guard guard(server().lock);
    return server().serverState == SERVER_STARTED ? 5 : 4;
}

wztlSession_t* wZTL_Session_Start(const char* endpoint, int options)
{
    try {
        std::string imageRoot;
        {
            std::lock_guard guard(server().lock);
            if (server().serverState != SERVER_STARTED)
                return nullptr;
            imageRoot = server().imageRoot;
        }
        auto* s = static_cast<wztlSession_t*>(MALLOC(1, sizeof(wztlSession_t)));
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
        const bool serial = kind == ENDPOINT_SERIAL;
        sessionSetText(s->endpoint_name, text);
        s->options = options;
        if (options == 1) {
            s->sessionState = WZTL_STATE_SIMULATED;
            return s;
        }
        const bool udp = kind == ENDPOINT_UDP;
        s->process = 1;
        s->sessionState = WZTL_STATE_RUNNING;
        if (serial || udp) {
            std::lock_guard guard(g_sessionsLock);
            SessionRuntime& runtime = sessions()[s];
            try {
                runtime.thread = std::thread(sessionThread, s, imageRoot, serial);
                sessionSet(s->sessionHandle, g_nextToken++);
            } catch (const std::system_error& e) {
                log_write(ZLOG_ERROR, "wztlSessionCreate CreateThread %s\n", e.what());
                sessions().erase(s);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return s;
    } catch (...) {
        return nullptr;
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
        auto it = sessions().find(session);
        const auto ended = [&] { return sessionGet(session->sessionState) == WZTL_STATE_ENDED; };
        for (int wait = 0; wait < 2 && !ended(); ++wait)
            g_sessionEnded.wait_for(guard, std::chrono::milliseconds(1000), ended);
        if (it != sessions().end()) {
            // Not ended by itself: make its pending read fail, then wait for it. The record is freed
            // only once the thread can no longer touch it.
            if (!ended())
                comm_stream_cancel(it->second.stream);
            std::thread thread = std::move(it->second.thread);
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
        return 1;
    }
}

} // extern "C"
