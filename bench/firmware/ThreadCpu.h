#pragma once

#include <map>
#include <string>

// CPU time this process's threads have used so far, in seconds, by thread id, with their names
// (from /proc/self/task: nanoseconds from schedstat, the name from comm).
struct TThreadCpu
{
    std::string name;
    double seconds = 0;
};

std::map<int, TThreadCpu> threadCpuNow();
// CPU time of the whole process (every thread, ended ones too).
double processCpuSeconds();
