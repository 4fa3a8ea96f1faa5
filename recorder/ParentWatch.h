#pragma once

#include "Thread.h"

#include <functional>
#include <sys/types.h>

enum class ParentWatchMethod
{
    ProcessDescriptor, // pidfd: woken by the kernel when the process ends
    Polling,           // looks every pollInterval; for kernels without pidfd_open
};

// Waits on its own thread for the parent process to end and then calls `notify` once:
// with true when the parent could not be watched at all (it has already ended, or its id is
// no process), with false when it ended while watched. A stop request ends the wait without
// a call.
class WatchParent : public Thread::Runnable
{
public:
    using Notify = std::function<void(bool couldNotWatch)>;

    // `watching`, when given, is called on the watcher's thread once the watch stands: from then on
    // the parent's end is reported with false. Tests wait for it before they end the parent.
    WatchParent(pid_t parent, Notify notify, ParentWatchMethod method = ParentWatchMethod::ProcessDescriptor,
                std::function<void()> watching = {});
    void run(int stopEvent) override;

    static constexpr int pollIntervalMs = 250;

private:
    void watchByDescriptor(int stopEvent);
    void watchByPolling(int stopEvent);

    pid_t m_parent;
    Notify m_notify;
    ParentWatchMethod m_method;
    std::function<void()> m_watching;
};
