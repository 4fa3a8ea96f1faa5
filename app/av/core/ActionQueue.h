#pragma once

#include "ActionTransport.h"

#include <QtGlobal>
#include <vector>

class VNBaseAction;
class VNMacroList;

// Told about the presses the queue works off; called on the UI thread.
class IActionQueueListener
{
public:
    virtual ~IActionQueueListener() = default;
    virtual void pressStarted(quint64 pressId) = 0;
    virtual void pressFinished(quint64 pressId, const std::vector<TActionResult>& results) = 0;
};

// The control panel's transmission queue: one background thread ("ActionCommsQueueThread")
// performs queued actions one at a time, in the order queued, at least 100 ms apart (an action
// queued while the thread is idle starts at once). The queue holds copies of the actions, so the
// editor may change or delete a button's actions at any time. Global settings are copied from
// TAppOptions::instance().macros when a press is queued (empty when there are no options).
//
// enqueue, enqueuePress and stop are called on the UI thread; addListener, removeListener and
// runNow from any thread.
class VNActionCommsQueueThread
{
public:
    static void enqueue(const VNBaseAction& action); // queues a copy
    // Queues copies of all actions of one press, in order; the listeners hear pressStarted when
    // the first begins and pressFinished with one result per action when the last has ended. A
    // press dropped by stop() is reported finished with the results so far (none when it had not
    // begun).
    static quint64 enqueuePress(const std::vector<const VNBaseAction*>& actions);
    // The same with the settings given instead of the options'.
    static quint64 enqueuePress(const std::vector<const VNBaseAction*>& actions, const VNMacroList& settings);
    // Drops what is queued and ends the thread: an action in flight is aborted; returns within
    // about one second. The next enqueue starts a new thread.
    static void stop();
    static void addListener(IActionQueueListener* l);
    static void removeListener(IActionQueueListener* l);
    // Runs the actions now on the calling thread (avctl; tests), one result per action, one after
    // the other without the queue's pause.
    static std::vector<TActionResult> runNow(const std::vector<const VNBaseAction*>& actions,
                                             const VNMacroList& settings);

    // Shorter time limits and pause (tests); applies to threads started afterwards.
    static void setLimits(const TTransportLimits& limits, int pauseMs = 100);
    // True while a queue thread exists.
    static bool isRunning();
};
