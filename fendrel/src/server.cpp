#include "server.h"

#include "fendrel.h"
#include "zlog.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>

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
    // Counts changes of serverState, so the watcher hears a stop followed at once by a start.
    uint64_t stateChanges = 0;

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

std::atomic<uint32_t> g_nextServerId{1};

std::mutex g_starterLock;
wztlThreadStarter g_starter;

// `heard` is the count of state changes when the watcher was made: the start that makes it is
// the first change it reports.
void watcher(uint64_t heard)
{
    try {
        wztlServer_t& srv = server();
        std::unique_lock guard(srv.lock);
        while (srv.serverRunning && !srv.shuttingDown) {
            // Woken by a change of state rather than every second: the watcher lives as long as
            // the process, and the program around it may sit idle for the rest of the day.
            srv.wake.wait(guard, [&] { return srv.shuttingDown || srv.stateChanges != heard; });
            if (srv.shuttingDown)
                break;
            // The state only ever alternates, so the changes missed while the lock was busy can be
            // told from their number: the last one left the current state.
            for (; heard != srv.stateChanges; ++heard) {
                const bool towardsNow = (srv.stateChanges - heard) % 2 == 1;
                const int reached =
                    towardsNow ? srv.serverState
                               : (srv.serverState == SERVER_STARTED ? SERVER_STOPPED : SERVER_STARTED);
                log_write(ZLOG_TRACE,
                          reached == SERVER_STARTED ? "server thread start\n" : "server thread stop\n");
            }
        }
    } catch (...) {
        log_exception("wztlServer watcher");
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

    // The state turns started only with a running watcher: a start whose watcher could not be
    // started is refused, not reported done.
    if (srv.serverRunning == 0) {
        srv.serverRunning = 1;
        try {
            srv.serverHandle = wztlStartThread([heard = srv.stateChanges] { watcher(heard); });
            srv.serverID = g_nextServerId++;
            log_write(ZLOG_INFO, "wztlServer started\n");
        } catch (...) {
            srv.serverRunning = 0;
            log_exception("wztlServer CreateThread fail");
            return 2;
        }
    }
    srv.serverState = SERVER_STARTED;
    ++srv.stateChanges;
    return 1;
}

} // namespace

std::string wztlServerImageRoot()
{
    std::lock_guard guard(server().lock);
    return server().imageRoot;
}

bool wztlServerStartedRoot(std::string& root)
{
    std::lock_guard guard(server().lock);
    if (server().serverState != SERVER_STARTED)
        return false;
    root = server().imageRoot;
    return true;
}

std::thread wztlStartThread(std::function<void()> work)
{
    wztlThreadStarter starter;
    {
        std::lock_guard guard(g_starterLock);
        starter = g_starter;
    }
    return starter ? starter(std::move(work)) : std::thread(std::move(work));
}

void wztlSetThreadStarter(wztlThreadStarter starter)
{
    std::lock_guard guard(g_starterLock);
    g_starter = std::move(starter);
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
            ++srv.stateChanges;
            srv.wake.notify_all();
            return 1;
        }
        if (type == SERVER_STARTED) {
            const int rc = serverStart(srv, imageDir, logPath);
            srv.wake.notify_all();
            return rc;
        }
        return 3;
    } catch (...) {
        log_exception("wZTL_Server_Control");
        return 2;
    }
}

int wZTL_Server_Status(void)
{
    std::lock_guard guard(server().lock);
    return server().serverState == SERVER_STARTED ? 5 : 4;
}

} // extern "C"
