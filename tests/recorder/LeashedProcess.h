#pragma once

#include <sys/types.h>

// A child process that lives until the test releases it: a parent whose end the test decides,
// however long the launcher or the watcher under test takes to get going.
class LeashedProcess
{
public:
    LeashedProcess();
    ~LeashedProcess(); // releases and reaps
    LeashedProcess(const LeashedProcess&) = delete;
    LeashedProcess& operator=(const LeashedProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // Lets the child end. It stays a zombie, which counts as ended, until reap().
    void release();
    void reap();

private:
    pid_t m_pid = -1;
    int m_leash = -1;
};
