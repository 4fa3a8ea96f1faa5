#pragma once
/* Fendrel: serves firmware images to a device's boot loader over serial ports and UDP.
 * Plain C interface; every function reports through its return value and never throws. */

#include <stdint.h>

#if defined(FENDREL_BUILDING)
#define FENDREL_API __attribute__((visibility("default")))
#else
#define FENDREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Serving: the session record and the five serving exports. */

/* Values of wztlSession_t.sessionStatus. */
enum {
    WZTL_STATUS_NEW = 0,
    WZTL_STATUS_ENDPOINT_FAIL = 10,
    WZTL_STATUS_NO_SESSION = 11,
    WZTL_STATUS_BUFFER_FAIL = 12,   /* the session could not get what it needs (packet buffer, thread,
                                       memory), or its thread failed unexpectedly (logged) */
    WZTL_STATUS_WAITING = 13,
    WZTL_STATUS_TRANSFERRING = 16,
    WZTL_STATUS_COMPLETE = 17,
    WZTL_STATUS_GAVE_UP = 18
};

/* Values of wztlSession_t.sessionState. */
enum {
    WZTL_STATE_NO_THREAD = 0,
    WZTL_STATE_RUNNING = 3,
    WZTL_STATE_ENDED = 4,
    WZTL_STATE_SIMULATED = 13
};

/* One serving session. Allocated by wZTL_Session_Start and freed by wZTL_Session_Stop; in between
 * the caller may read sessionStatus, imagesize, progress and imagename while the session's thread
 * writes them (plain aligned words, no lock). When sessionStatus turns 16 the other three may for a
 * moment still hold the previous transfer's values. imagesize is the number of bytes the transfer
 * is to send (the rest of the file where the client named no size; 0 only for nothing to send) and
 * progress the bytes the client has acknowledged: a session ends with 17 only once every block was
 * acknowledged and progress has reached imagesize.
 *
 * The layout is fixed at 168 bytes. sessionHandle, sessionID and comHandle are 32-bit tokens
 * (non-zero while a thread or an open stream exists); the thread and the stream themselves are kept
 * inside the library, because their handles do not fit 32 bits on 64-bit systems. */
typedef struct wztlSession_t {
    uint32_t sessionHandle;  /* 0: non-zero once a session thread was started */
    uint32_t sessionID;      /* 4: kernel id of the session thread */
    int32_t sessionState;    /* 8: 0 no thread yet, 3 thread started, 4 thread ended, 13 simulated */
    int32_t sessionStatus;   /* 12: status code, see WZTL_STATUS_* */
    int32_t process;         /* 16: 1 while the session is to keep serving */
    uint32_t imagesize;      /* 20: bytes of the transfer in progress */
    uint32_t progress;       /* 24: bytes of that transfer acknowledged so far */
    int32_t endpoint_type;   /* 28: 1 file, 2 flash, 3 serial, 4 UDP */
    int32_t options;         /* 32: 0 normal, 1 simulation, 2 keep serving */
    uint32_t comHandle;      /* 36: non-zero while the session's comm stream is open */
    char endpoint_name[64];  /* 40 */
    char imagename[64];      /* 104: file name of the image being served */
} wztlSession_t;

/* type 1 starts the server on imageDir with the log file logPath, type 2 stops it.
 * Returns 1 done, 2 start refused (also when its watcher thread cannot be started, or on any other
 * failure; logged), 3 already in that state or unknown type. */
FENDREL_API int wZTL_Server_Control(int type, const char* imageDir, const char* logPath);
/* 5 while the server is started, otherwise 4. */
FENDREL_API int wZTL_Server_Status(void);
/* endpoint (at most 63 characters): "com:COM5:9600:N81", "com:/dev/ttyUSB0:115200:N81" or
 * "udp:127.0.0.1:6969" (the session binds that address and serves only that host); the prefix alone
 * makes the kind. An endpoint that does not parse, or a serial port that does not open, gives a
 * record with status 10 and no thread. options: 0 normal, 1 simulation, 2 keep serving. Null when
 * the server is not started. */
FENDREL_API wztlSession_t* wZTL_Session_Start(const char* endpoint, int options);
/* 11 for a null handle, otherwise the session's status. */
FENDREL_API int wZTL_Session_Status(wztlSession_t* session);
/* Result of wZTL_Session_Stop when the session's thread did not end even after its stream was
 * cancelled (or the stop failed otherwise; logged): the record stays valid and is still the
 * caller's, who may stop it again later. */
enum { WZTL_STOP_NOT_DONE = 0 };

/* Stops the session and frees the record: 1, 11 for a null handle, or WZTL_STOP_NOT_DONE. */
FENDREL_API int wZTL_Session_Stop(wztlSession_t* session);

/* Development leftovers, kept for the export table. */
FENDREL_API int fnFendrel(void);
FENDREL_API extern int nFendrel;
FENDREL_API int DllRegisterServer(void);
FENDREL_API int DllUnRegisterServer(void);

/* Image preparation tool. */
FENDREL_API int wZTL_Encrypt_File(const char* parameters, char* message, int messageSize);

#ifdef __cplusplus
}

class FENDREL_API CFendrel
{
public:
    CFendrel();
    CFendrel& operator=(const CFendrel& other);
};
#endif
