#pragma once
// The library's one server (image folder, log file, watcher thread; server.cpp) and its sessions
// (session.cpp). The exported wZTL_* functions in fendrel.h are implemented there.

#include "comm.h"

#include <functional>
#include <string>
#include <thread>

// The server's image folder as set by the last successful start ("" before), ending in '/'.
std::string wztlServerImageRoot();

// True while the server is started; root then gets its image folder (both read under one lock).
bool wztlServerStartedRoot(std::string& root);

// Starts one of the library's threads (the watcher, a session): a std::thread, unless a test put a
// starter of its own in place. Throws as std::thread's constructor does.
std::thread wztlStartThread(std::function<void()> work);

// Test seams. Each setting holds for the whole library until it is set again; the empty value (or
// 0) brings back the default.
using wztlThreadStarter = std::function<std::thread(std::function<void()>)>;
void wztlSetThreadStarter(wztlThreadStarter starter);
// How session threads open their stream (comm_stream_open by default).
using wztlStreamOpener = commStream_t* (*)(int kind, const char* rest, const char* mode);
void wztlSetStreamOpener(wztlStreamOpener opener);
// How long wZTL_Session_Stop waits for a thread whose stream it cancelled (5000 ms by default)
// before it reports the stop as not done.
void wztlSetStopGrace(int ms);
