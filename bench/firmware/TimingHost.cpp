/*
 * Turns each host callback for a phase or status into a mark, kept in arrival order and named by
 * the phase's enum name or by the status text; find() returns the earliest mark with a given name.
 * The power-cycle question is answered with false from a zero-delay timer, through the session
 * pointer, which has to be set by then. updateFinished records the time and result and then calls
 * onFinished, which lets a waiting event loop stop.
 */
#include "TimingHost.h"

#include <QTimer>

void TTimingHost::mark(const QString& what)
{
    TMark mark;
    mark.at = Clock::now();
    mark.what = what;
    mark.cpuBefore = processCpuSeconds();
    if (m_threadSnapshots)
        mark.threads = threadCpuNow();
    mark.cpuAfter = processCpuSeconds();
    marks.push_back(std::move(mark));
}

void TTimingHost::updatePhaseChanged(EFirmwareUpdatePhase phase)
{
    mark(phaseName(phase));
}

void TTimingHost::updateStatusChanged(const QString& text)
{
    mark(text);
}

void TTimingHost::askCyclePower()
{
    askedCyclePower = true;
    // Answered from the event loop, as a window would; answering inside the call works as well.
    QTimer::singleShot(0, [this] {
        // With no session set, nothing answers the question.
        if (session)
            session->answerCyclePower(false);
    });
}

void TTimingHost::updateFinished(EFirmwareUpdateResult r, const QString& text)
{
    finishedAt = Clock::now();
    finished = true;
    result = r;
    errorText = text;
    if (onFinished)
        onFinished();
}

const TTimingHost::TMark* TTimingHost::find(const QString& what) const
{
    for (const TMark& mark : marks)
        if (mark.what == what)
            return &mark;
    return nullptr;
}

QString TTimingHost::phaseName(EFirmwareUpdatePhase phase)
{
    switch (phase) {
    case EFirmwareUpdatePhase::Ready:
        return QStringLiteral("Ready");
    case EFirmwareUpdatePhase::Starting:
        return QStringLiteral("Starting");
    case EFirmwareUpdatePhase::WaitingToLeave:
        return QStringLiteral("WaitingToLeave");
    case EFirmwareUpdatePhase::AskingPowerCycle:
        return QStringLiteral("AskingPowerCycle");
    case EFirmwareUpdatePhase::WaitingToReturn:
        return QStringLiteral("WaitingToReturn");
    case EFirmwareUpdatePhase::Running:
        return QStringLiteral("Running");
    case EFirmwareUpdatePhase::Finished:
        return QStringLiteral("Finished");
    }
    // A value outside the listed cases gets an empty name.
    return QString();
}
