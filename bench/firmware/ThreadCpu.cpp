/*
 * Reads per-thread CPU time from this process's /proc task entries, and whole-process CPU time
 * from the process CPU-time clock, so a caller can subtract two snapshots taken at different
 * moments.
 */
#include "ThreadCpu.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

std::map<int, TThreadCpu> threadCpuNow()
{
    std::map<int, TThreadCpu> threads;
    std::error_code ec;
    // With an error code, a missing or unreadable task folder yields an empty map instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        TThreadCpu thread;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, thread.name);
        unsigned long long ns = 0;
        // The first field of schedstat is the thread's time on CPU in nanoseconds.
        if (!(std::ifstream(entry.path() / "schedstat") >> ns))
            continue; // ended meanwhile
        thread.seconds = double(ns) / 1e9;
        threads[std::stoi(entry.path().filename().string())] = thread;
    }
    return threads;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
