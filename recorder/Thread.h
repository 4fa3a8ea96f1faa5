#pragma once

#include <chrono>
#include <memory>
#include <thread>

// A worker thread with a stop event. The event is an eventfd that stays readable once set
// (manual reset), so the work can wait for it together with other descriptors in poll().
class Thread
{
public:
    class Runnable
    {
    public:
        virtual ~Runnable() = default;
        // The work; `stopEvent` becomes readable when the thread is told to stop. The descriptor
        // belongs to the thread object: duplicate it to keep it beyond the call.
        virtual void run(int stopEvent) = 0;
    };

    explicit Thread(std::shared_ptr<Runnable> work);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Creates the stop event and starts the work; false (see lastError) when either failed.
    bool start();
    // Sets the stop event and, unless called on the thread itself, waits up to joinTimeout for
    // the work to end. A thread that does not end in time is left running on its own.
    void stop();

    bool started() const { return m_started; }
    int lastError() const { return m_lastError; }
    // Kernel id of the thread once it runs, 0 before.
    int threadId() const;

    static constexpr std::chrono::milliseconds joinTimeout{3000};

private:
    struct State;
    std::shared_ptr<State> m_state;
    bool m_started = false;
    int m_lastError = 0;
    std::thread m_handle;
};
