/*
 * Runs button presses on one background thread that starts when first needed. enqueuePress copies
 * each non-null action into items that share one TPress and one settings snapshot, then appends
 * them to the worker's deque. threadBody takes one item at a time under the worker lock and runs
 * it with the lock released, keeping a pause between actions. Listeners hear a press start at its
 * first action and finish when its result count reaches its action count. stop() unhooks the
 * global worker, reports every unreported press itself, cancels the transfer in flight, then joins
 * the thread or detaches it after a second.
 */
#include "ActionQueue.h"

#include "Actions.h"
#include "AppOptions.h"
#include "ListenerList.h"
#include "Logger.h"
#include "MacroList.h"
#include "UiThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// One press: its actions run in order; the listeners hear its start and its end once each.
struct TPress
{
    // Taken from g_lastPressId, so ids rise from 1 for the life of the process.
    quint64 id = 0;
    // Number of non-null actions kept; the press is complete when `results` reaches this size.
    size_t count = 0;
    std::vector<TActionResult> results;
    // Set by the thread on the first item it takes for this press, so pressStarted goes out once
    // even though several items share the press.
    bool started = false;
    // Set under the worker lock by the thread or by stop(), whichever comes first, so
    // pressFinished is sent once.
    bool reported = false; // pressFinished has been (or is being) told
};

struct TItem
{
    // All items of one press point at the same TPress and the same settings snapshot.
    std::shared_ptr<TPress> press;
    std::unique_ptr<VNBaseAction> action; // the queue's own copy
    std::shared_ptr<const VNMacroList> settings;
};

// What the handle (stop, enqueue) and the thread share. The thread keeps it alive, so a thread
// that outlives stop()'s wait still finds everything it uses.
struct TWorker
{
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<TItem> queue;
    // Set when an item is taken and cleared only when its press completes, so it also holds a
    // press between two of its actions; stop() reports it from here.
    std::shared_ptr<TPress> current;
    bool terminate = false;
    // Set by the thread as its last step, under the lock; stop() waits on `ended` for it.
    bool finished = false;
    TCancelToken cancel;
    TUiThreadCaller ui;
    TTransportLimits limits;
    // Gap from the end of one action to the start of the next; copied from g_pauseMs when the
    // worker is made.
    std::chrono::milliseconds pause{100};
    std::thread thread;
};

std::mutex g_lock; // guards the globals below
std::shared_ptr<TWorker> g_worker;
TTransportLimits g_limits;
int g_pauseMs = 100;
// Atomic so enqueuePress can take an id without g_lock.
std::atomic<quint64> g_lastPressId{0};

// Function-local static, built on first use by any caller.
TListenerList<IActionQueueListener>& listeners()
{
    static TListenerList<IActionQueueListener> list;
    return list;
}

const QString kNotifyError = QStringLiteral("Exception VNActionCommsQueueThread notifyListeners: ");

void tellStarted(quint64 id)
{
    listeners().notify(kNotifyError, [id](IActionQueueListener* l) { l->pressStarted(id); });
}

void tellFinished(quint64 id, const std::vector<TActionResult>& results)
{
    listeners().notify(kNotifyError,
                       [id, &results](IActionQueueListener* l) { l->pressFinished(id, results); });
}

// Listener calls from the queue's thread run on the UI thread; nobody listening costs nothing.
void onUiThread(TWorker& w, std::function<void()> call)
{
    if (listeners().count() > 0)
        w.ui.runAndWait(std::move(call));
}

// Shared by the queue thread and runNow. A thrown exception becomes a failed result with its
// message as detail; the action's name is set on every path.
TActionResult runOne(const VNBaseAction& action, const VNMacroList& settings, const TTransportLimits& limits,
                     const TCancelToken* cancel)
{
    TActionResult result;
    try {
        result = performActionRequest(action.request(settings), limits, cancel);
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception in VNActionCommsQueueThread: "), ex);
        result.ok = false;
        result.detail = QString::fromLocal8Bit(ex.what());
    }
    result.actionName = action.name;
    return result;
}

void threadBody(std::shared_ptr<TWorker> w)
{
    // Linux keeps 15 characters of a thread name.
    pthread_setname_np(pthread_self(), "ActionCommsQueu");
    std::unique_lock lk(w->lock);
    TClock::time_point nextStart = TClock::now();
    for (;;) {
        // The predicate covers spurious wakeups; the thread sleeps while the queue is empty.
        w->wake.wait(lk, [&] { return w->terminate || !w->queue.empty(); });
        if (w->terminate)
            break;
        // Example: an action ends at t=0 with a 100 ms pause and the next item is queued at t=30,
        // so the thread sleeps until t=100. It then loops back, because stop() may have emptied
        // the queue meanwhile.
        if (TClock::now() < nextStart) {
            w->wake.wait_until(lk, nextStart, [&] { return w->terminate; });
            continue;
        }
        // The item is moved out so the action and settings copies stay alive while the lock is
        // released.
        TItem item = std::move(w->queue.front());
        w->queue.pop_front();
        w->current = item.press;
        const bool first = !item.press->started;
        item.press->started = true;
        const quint64 id = item.press->id;
        // The lock is free while the action runs, which may take seconds, so enqueuePress and
        // stop() are not held up.
        lk.unlock();

        if (first)
            onUiThread(*w, [id] { tellStarted(id); });
        TActionResult result = runOne(*item.action, *item.settings, w->limits, &w->cancel);
        // Measured after the action ends, so the pause is between actions rather than from start
        // to start.
        nextStart = TClock::now() + w->pause;

        lk.lock();
        if (w->terminate)
            break; // stop() has told the listeners about this press
        item.press->results.push_back(std::move(result));
        // True only for the last action of the press; for a press of 3, at the third result.
        if (item.press->results.size() == item.press->count) {
            item.press->reported = true;
            w->current.reset();
            // Results are copied under the lock, then the lock is released before the UI call, so
            // code that takes w->lock during that call does not wait on this thread.
            std::vector<TActionResult> results = item.press->results;
            lk.unlock();
            onUiThread(*w, [id, results] { tellFinished(id, results); });
            // Releases this item's press, action and settings before the lock is taken again.
            item = {};
            lk.lock();
        }
    }
    // Reached only through a break, with the lock held.
    w->finished = true;
    w->ended.notify_all();
}

// Makes a worker under g_lock on first use or after stop(). Limits and pause are copied at that
// moment, so setLimits only affects workers made later.
std::shared_ptr<TWorker> runningWorker()
{
    std::lock_guard guard(g_lock);
    if (!g_worker) {
        auto w = std::make_shared<TWorker>();
        w->limits = g_limits;
        w->pause = std::chrono::milliseconds(g_pauseMs);
        // The thread holds its own shared_ptr, which keeps the TWorker alive after g_worker lets
        // go.
        w->thread = std::thread(threadBody, w);
        g_worker = w;
    }
    return g_worker;
}

VNMacroList optionsSettings()
{
    // The options' macros copied, or an empty list when there are no options.
    return TAppOptions::exists() ? TAppOptions::instance().macros : VNMacroList();
}

} // namespace

void VNActionCommsQueueThread::enqueue(const VNBaseAction& action)
{
    enqueuePress({&action});
}

quint64 VNActionCommsQueueThread::enqueuePress(const std::vector<const VNBaseAction*>& actions)
{
    return enqueuePress(actions, optionsSettings());
}

quint64 VNActionCommsQueueThread::enqueuePress(const std::vector<const VNBaseAction*>& actions,
                                               const VNMacroList& settings)
{
    // The id is taken before null actions are filtered, so even an empty press gets a new id.
    const quint64 id = ++g_lastPressId;
    std::vector<TItem> items;
    auto press = std::make_shared<TPress>();
    press->id = id;
    // One settings copy for the whole press; later changes to the options do not reach queued
    // items.
    auto shared = std::make_shared<const VNMacroList>(settings);
    for (const VNBaseAction* a : actions)
        if (a)
            items.push_back({press, a->clone(), shared});
    press->count = items.size();
    // A press with no actions is reported at once on the caller's thread, and no worker is
    // started.
    if (items.empty()) {
        tellStarted(id);
        tellFinished(id, {});
        return id;
    }
    std::shared_ptr<TWorker> w = runningWorker();
    {
        std::lock_guard guard(w->lock);
        for (TItem& item : items)
            w->queue.push_back(std::move(item));
    }
    // Notified after the lock is released; the thread rechecks its predicate.
    w->wake.notify_all();
    return id;
}

void VNActionCommsQueueThread::stop()
{
    std::shared_ptr<TWorker> w;
    {
        std::lock_guard guard(g_lock);
        // g_worker is cleared first, so isRunning() turns false and the next enqueue makes a fresh
        // worker while this one winds down.
        w = std::move(g_worker);
    }
    if (!w)
        return;
    std::vector<std::shared_ptr<TPress>> dropped;
    std::deque<TItem> queued;
    {
        std::lock_guard guard(w->lock);
        w->terminate = true;
        // Skips presses the thread already reported. A press held both in `current` and in queued
        // items is collected once.
        auto drop = [&](const std::shared_ptr<TPress>& p) {
            if (p && !p->reported) {
                p->reported = true;
                dropped.push_back(p);
            }
        };
        drop(w->current);
        for (const TItem& item : w->queue)
            drop(item.press);
        // Queued items are moved out under the lock and destroyed when stop() returns, outside it.
        queued.swap(w->queue);
    }
    // Cancels both the transfer and the UI-thread call so the thread can reach its terminate
    // check.
    w->cancel.cancel();
    w->ui.cancel();
    w->wake.notify_all();
    {
        std::unique_lock lk(w->lock);
        w->ended.wait_for(lk, std::chrono::seconds(1), [&] { return w->finished; });
    }
    // Join only once `finished` is seen; a detached thread keeps the TWorker through its own
    // shared_ptr.
    if (w->finished) {
        w->thread.join();
    } else {
        TLogger::error(
            QStringLiteral("The action queue's thread did not end within a second; left to end by itself"));
        w->thread.detach();
    }
    // Sent on the caller's thread after the thread has ended or been detached, with the results
    // recorded so far.
    for (const auto& p : dropped)
        tellFinished(p->id, p->results);
}

void VNActionCommsQueueThread::addListener(IActionQueueListener* l)
{
    listeners().add(l);
}

void VNActionCommsQueueThread::removeListener(IActionQueueListener* l)
{
    listeners().remove(l);
}

// Takes a snapshot of the limits under g_lock. It has no cancel token and tells no listeners; null
// actions are skipped.
std::vector<TActionResult> VNActionCommsQueueThread::runNow(const std::vector<const VNBaseAction*>& actions,
                                                            const VNMacroList& settings)
{
    TTransportLimits limits;
    {
        std::lock_guard guard(g_lock);
        limits = g_limits;
    }
    std::vector<TActionResult> results;
    for (const VNBaseAction* a : actions)
        if (a)
            results.push_back(runOne(*a, settings, limits, nullptr));
    return results;
}

void VNActionCommsQueueThread::setLimits(const TTransportLimits& limits, int pauseMs)
{
    std::lock_guard guard(g_lock);
    g_limits = limits;
    g_pauseMs = pauseMs;
}

bool VNActionCommsQueueThread::isRunning()
{
    std::lock_guard guard(g_lock);
    return g_worker != nullptr;
}
