#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;

// Hands calls from a background thread to the UI thread and waits until they have run: the one
// way a component's own thread tells listeners that live on the UI thread, one call at a time.
//
// The owner releases every waiting thread with cancel() before it joins its thread. Its shutdown
// may then run on the UI thread, even inside one of these calls, without the two threads waiting
// for each other. A call that had not started when it was cancelled never runs; one that had
// started runs to its end on the UI thread while its waiter goes on, so a call owns (captures by
// value) whatever it uses.
//
// Thread-safe. The object outlives every thread that waits in it.
class TUiThreadCaller
{
public:
    TUiThreadCaller() = default;
    ~TUiThreadCaller();
    TUiThreadCaller(const TUiThreadCaller&) = delete;
    TUiThreadCaller& operator=(const TUiThreadCaller&) = delete;

    // Runs `call` on the thread of `context` (the application object when null) and waits until
    // it has run; runs it at once when the caller is on that thread already or there is no
    // application. True when the call ran to its end before anything released the waiter; false
    // when it was cancelled, or dropped because `context` was deleted or the application ended
    // first. An exception thrown by the call is thrown again here.
    bool runAndWait(std::function<void()> call, QObject* context = nullptr);

    // Releases every waiting thread at once; their calls do not start any more. Until reset(),
    // runAndWait returns false without running anything.
    void cancel();
    // Takes calls again (the owner starts anew).
    void reset();

    // Threads waiting in runAndWait; for diagnostics and tests.
    int waitingCount() const;

private:
    struct TJob;
    class TPostedJob;

    mutable std::mutex m_lock;
    bool m_cancelled = false;
    std::vector<std::shared_ptr<TJob>> m_waiting;
};
