#include "TestUtils.h"
#include "UiThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// Waits for `pred` without running the event loop, so nothing queued for the UI thread runs.
bool holdUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets every event queued so far on the UI thread run.
void drainQueuedCalls()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        qApp, [&] { reached = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitUntil([&] { return reached; }));
}

TEST(UiThread, RunsOnTheUiThreadAndReturnsOnceItHasRun)
{
    TUiThreadCaller caller;
    std::atomic<bool> called{false};
    std::atomic<bool> calledBeforeReturn{false};
    std::atomic<bool> finished{false};
    QThread* ranOn = nullptr;
    bool ran = false;
    std::thread background([&] {
        ran = caller.runAndWait([&] {
            ranOn = QThread::currentThread();
            called = true;
        });
        calledBeforeReturn = called.load();
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
    background.join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(calledBeforeReturn);
    EXPECT_EQ(ranOn, qApp->thread());

    // On the UI thread itself the call runs at once.
    bool direct = false;
    EXPECT_TRUE(caller.runAndWait([&] { direct = true; }));
    EXPECT_TRUE(direct);
}

TEST(UiThread, CancelReleasesTheWaiterAndTheCallNeverRuns)
{
    TUiThreadCaller caller;
    std::atomic<bool> called{false};
    std::atomic<bool> finished{false};
    bool ran = true;
    std::thread background([&] {
        ran = caller.runAndWait([&] { called = true; });
        finished = true;
    });
    ASSERT_TRUE(holdUntil([&] { return caller.waitingCount() == 1; }));
    caller.cancel(); // the UI thread is busy here, as in a shutdown that joins the thread
    EXPECT_TRUE(holdUntil([&] { return finished.load(); }, 1000));
    background.join();
    EXPECT_FALSE(ran);
    drainQueuedCalls();
    EXPECT_FALSE(called);

    // Refused until reset, also on the UI thread itself.
    EXPECT_FALSE(caller.runAndWait([&] { called = true; }));
    EXPECT_FALSE(called);
    caller.reset();
    EXPECT_TRUE(caller.runAndWait([&] { called = true; }));
    EXPECT_TRUE(called);
}

// A component whose thread hands reports to the UI thread, shut down by one of those reports:
// the shutdown cancels and joins the thread while the report is still running.
TEST(UiThread, ShutdownFromInsideTheCallDoesNotDeadlock)
{
    TUiThreadCaller caller;
    std::atomic<bool> stopping{false};
    std::atomic<int> released{0};
    std::atomic<bool> joined{false};
    std::unique_ptr<QThread> worker;
    const auto shutdown = [&] {
        stopping = true;
        caller.cancel();
        joined = worker->wait(5000);
    };
    worker.reset(QThread::create([&] {
        while (!stopping) {
            if (!caller.runAndWait(shutdown))
                ++released;
        }
    }));
    worker->start();
    EXPECT_TRUE(waitUntil([&] { return stopping.load(); }));
    EXPECT_TRUE(joined);
    EXPECT_TRUE(worker->wait(5000));
    EXPECT_EQ(released.load(), 1);
}

TEST(UiThread, DeletedContextReleasesTheWaiter)
{
    TUiThreadCaller caller;
    auto* context = new QObject;
    std::atomic<bool> called{false};
    std::atomic<bool> finished{false};
    bool ran = true;
    std::thread background([&] {
        ran = caller.runAndWait([&] { called = true; }, context);
        finished = true;
    });
    ASSERT_TRUE(holdUntil([&] { return caller.waitingCount() == 1; }));
    delete context;
    EXPECT_TRUE(holdUntil([&] { return finished.load(); }, 1000));
    background.join();
    EXPECT_FALSE(ran);
    drainQueuedCalls();
    EXPECT_FALSE(called);
}

TEST(UiThread, ExceptionOfTheCallReachesTheWaiter)
{
    TUiThreadCaller caller;
    std::atomic<bool> finished{false};
    std::string caught;
    std::thread background([&] {
        try {
            caller.runAndWait([] { throw std::runtime_error("listener failed"); });
        } catch (const std::exception& ex) {
            caught = ex.what();
        }
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
    background.join();
    EXPECT_EQ(caught, "listener failed");
}

} // namespace
