/*
 * Runs one Runnable on a std::thread and stops it through an eventfd that is written but never
 * read, so it stays readable for every later poll. The thread and the Thread object share a State:
 * the thread stores its kernel id, runs the work, then sets finished under the mutex and signals
 * the condition variable that stop() waits on.
 */
#include "Thread.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

// Shared with the running thread, so a thread left running after a stop time-out still has
// its work and its state.
struct Thread::State
{
    std::shared_ptr<Runnable> work;
    int stopEvent = -1;
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false;
    int threadId = 0;
};

Thread::Thread(std::shared_ptr<Runnable> work) : m_state(std::make_shared<State>())
{
    m_state->work = std::move(work);
}

Thread::~Thread()
{
    stop();
}

bool Thread::start()
{
    if (m_started)
        return true;
    // Made on each start; closed again when the thread cannot be created.
    m_state->stopEvent = eventfd(0, EFD_CLOEXEC);
    if (m_state->stopEvent < 0) {
        m_lastError = errno;
        return false;
    }
    try {
        m_handle = std::thread([state = m_state] {
            {
                std::lock_guard lock(state->mutex);
                state->threadId = static_cast<int>(gettid());
            }
            state->work->run(state->stopEvent);
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->finishedChanged.notify_all();
        });
    } catch (const std::system_error& e) {
        m_lastError = e.code().value();
        close(m_state->stopEvent);
        m_state->stopEvent = -1;
        return false;
    }
    m_started = true;
    return true;
}

void Thread::stop()
{
    if (!m_started)
        return;
    // Cleared first, so a second stop(), such as the destructor's, does nothing.
    m_started = false;
    const std::uint64_t one = 1;
    if (write(m_state->stopEvent, &one, sizeof one) < 0)
        m_lastError = errno;
    bool finished = false;
    // Waiting on the worker thread itself would never end, so there finished stays false and the
    // thread is detached.
    if (m_handle.get_id() != std::this_thread::get_id()) {
        std::unique_lock lock(m_state->mutex);
        finished = m_state->finishedChanged.wait_for(lock, joinTimeout, [&] { return m_state->finished; });
    }
    if (finished)
        m_handle.join();
    else
        m_handle.detach();
    // A thread left running may still look at the event: its descriptor then stays open.
    if (finished)
        close(m_state->stopEvent);
}

int Thread::threadId() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->threadId;
}
