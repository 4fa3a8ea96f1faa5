#include "UiThread.h"

#include "Logger.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <exception>

// One handed-over call. The posted event and the waiter share it; nothing else of the caller
// object is reachable from the UI thread, so the owner may be gone while a started call ends.
struct TUiThreadCaller::TJob
{
    enum class EState
    {
        Posted,
        Running,
        Done,    // ran to its end while the waiter waited
        Released // cancelled or dropped: the waiter has gone on
    };

    std::function<void()> call;
    std::mutex lock;
    std::condition_variable changed;
    EState state = EState::Posted;
    std::exception_ptr failure;

    void release()
    {
        std::lock_guard guard(lock);
        if (state == EState::Posted || state == EState::Running)
            state = EState::Released;
        changed.notify_all();
    }
};

// What travels through the event queue. Destroyed without having run (its context object was
// deleted, the application ended with the event still queued), it releases the waiter.
class TUiThreadCaller::TPostedJob
{
public:
    explicit TPostedJob(std::shared_ptr<TJob> job) : m_job(std::move(job)) {}
    ~TPostedJob() { m_job->release(); }
    TPostedJob(const TPostedJob&) = delete;
    TPostedJob& operator=(const TPostedJob&) = delete;

    void run()
    {
        using EState = TJob::EState;
        {
            std::lock_guard guard(m_job->lock);
            if (m_job->state != EState::Posted)
                return;
            m_job->state = EState::Running;
        }
        std::exception_ptr failure;
        try {
            m_job->call();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard guard(m_job->lock);
        if (m_job->state == EState::Running) {
            m_job->state = EState::Done;
            m_job->failure = failure;
            m_job->changed.notify_all();
        } else if (failure) {
            TLogger::error(QStringLiteral("Exception in a call on the UI thread after its caller went on"));
        }
    }

private:
    std::shared_ptr<TJob> m_job;
};

TUiThreadCaller::~TUiThreadCaller()
{
    cancel();
}

bool TUiThreadCaller::runAndWait(std::function<void()> call, QObject* context)
{
    QObject* target = context ? context : QCoreApplication::instance();
    const bool direct = !target || QThread::currentThread() == target->thread();
    auto job = std::make_shared<TJob>();
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return false;
        if (!direct)
            m_waiting.push_back(job);
    }
    if (direct) {
        call();
        return true;
    }

    job->call = std::move(call);
    auto posted = std::make_shared<TPostedJob>(job);
    QMetaObject::invokeMethod(
        target, [posted] { posted->run(); }, Qt::QueuedConnection);
    posted.reset(); // from here the event queue alone keeps it

    bool ran = false;
    {
        std::unique_lock guard(job->lock);
        job->changed.wait(
            guard, [&] { return job->state == TJob::EState::Done || job->state == TJob::EState::Released; });
        ran = job->state == TJob::EState::Done;
    }
    {
        std::lock_guard guard(m_lock);
        std::erase(m_waiting, job);
    }
    if (ran && job->failure)
        std::rethrow_exception(job->failure);
    return ran;
}

void TUiThreadCaller::cancel()
{
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    for (const auto& job : m_waiting)
        job->release();
}

void TUiThreadCaller::reset()
{
    std::lock_guard guard(m_lock);
    m_cancelled = false;
}

int TUiThreadCaller::waitingCount() const
{
    std::lock_guard guard(m_lock);
    return int(m_waiting.size());
}
