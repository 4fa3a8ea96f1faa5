#pragma once

#include "FirmwareUpdateSession.h"
#include "ThreadCpu.h"

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <vector>

// Watches an update session for the benchmark: when each phase and status began, and how much
// CPU the process had used by then. The whole process's CPU clock is read on each side of the
// per-thread snapshot, so that a window between two marks leaves the snapshots' own cost out.
class TTimingHost : public IFirmwareUpdateSessionHost
{
public:
    using Clock = std::chrono::steady_clock;

    struct TMark
    {
        QString what; // a phase name, or a status text
        Clock::time_point at;
        double cpuBefore = 0; // process CPU before the thread snapshot
        double cpuAfter = 0;  // ... and after it
        std::map<int, TThreadCpu> threads;
    };

    explicit TTimingHost(bool threadSnapshots) : m_threadSnapshots(threadSnapshots) {}

    void updatePhaseChanged(EFirmwareUpdatePhase phase) override;
    void updateStatusChanged(const QString& text) override;
    void askCyclePower() override; // the bench's tower always leaves; if not, the run ends
    void updateFinished(EFirmwareUpdateResult result, const QString& errorText) override;

    // The first mark named `what`, null when there is none.
    const TMark* find(const QString& what) const;
    static QString phaseName(EFirmwareUpdatePhase phase);

    TFirmwareUpdateSession* session = nullptr;
    std::function<void()> onFinished;
    std::vector<TMark> marks;
    bool finished = false;
    bool askedCyclePower = false;
    EFirmwareUpdateResult result = EFirmwareUpdateResult::Abort;
    QString errorText;
    Clock::time_point finishedAt;

private:
    void mark(const QString& what);

    bool m_threadSnapshots;
};
