// The transmission queue against a simulated controller: order, pauses, listeners, stop.
#include "ActionQueue.h"
#include "Actions.h"
#include "AvSimulator.h"
#include "MacroList.h"
#include "TestUtils.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Records every listener callback in arrival order as an (id, finished) pair, and keeps each
// press's results under its id.
struct TRecorder : IActionQueueListener
{
    std::vector<std::pair<quint64, bool>> calls; // id, finished
    std::map<quint64, std::vector<TActionResult>> results;
    void pressStarted(quint64 id) override { calls.emplace_back(id, false); }
    void pressFinished(quint64 id, const std::vector<TActionResult>& r) override
    {
        calls.emplace_back(id, true);
        results[id] = r;
    }
    // This goes by results, not calls, so it is true for a press that stop reported with an empty
    // result list.
    bool finished(quint64 id) const { return results.count(id) > 0; }
};

class ActionQueueTest : public ::testing::Test
{
protected:
    // The simulator must be started before its ports are read. "Http", "Host" and "TcpPort" are
    // the setting names the action builders below refer to, and they are resolved from settings
    // when an action is sent.
    void SetUp() override
    {
        ASSERT_TRUE(sim.start());
        settings.add(QStringLiteral("Http"), QStringLiteral("127.0.0.1:%1").arg(sim.httpPort()));
        settings.add(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        settings.add(QStringLiteral("TcpPort"), QString::number(sim.tcpPort()));
        VNActionCommsQueueThread::addListener(&recorder);
    }
    void TearDown() override
    {
        // The queue is stopped before the recorder is detached, so no callback reaches the
        // recorder once it is destroyed with the fixture.
        VNActionCommsQueueThread::stop();
        VNActionCommsQueueThread::removeListener(&recorder);
    }

    // The address is given as the setting name "Http", not as a literal address. The name "event
    // N" is what the results report.
    std::unique_ptr<VNBaseAction> event(const char* number)
    {
        auto a = std::make_unique<VNButtonEventAction>();
        a->name = QStringLiteral("event %1").arg(QLatin1String(number));
        a->eventAddressMacro = QStringLiteral("Http");
        a->eventNumber = QString::fromLatin1(number);
        return a;
    }
    // The wait time is kept as text, as the action stores it. The default "400" is the one test 1
    // uses between its socket and the next event.
    std::unique_ptr<VNBaseAction> socket(const char* text, const char* waitMs = "400")
    {
        auto a = std::make_unique<VNSocketAction>();
        a->name = QStringLiteral("socket");
        a->socketText = QString::fromLatin1(text);
        a->socketAddressMacro = QStringLiteral("Host");
        a->socketPortMacro = QStringLiteral("TcpPort");
        a->socketWaitTime = QString::fromLatin1(waitMs);
        return a;
    }

    // The queue's thread waits for the UI thread to hear a press start, so waits here run the
    // event loop.
    bool simSaw(const std::function<bool(const std::vector<avsim::Event>&)>& pred)
    {
        // pred gets a fresh copy of the simulator's events on each poll, while waitUntil keeps the
        // event loop turning.
        return waitUntil([&] { return pred(sim.events()); });
    }

    avsim::AvSimulator sim;
    VNMacroList settings;
    TRecorder recorder;
};

TEST_F(ActionQueueTest, APressRunsItsActionsInOrderEachAfterThePreviousEnded)
{
    sim.setDelayMs(150); // each answer comes 150 ms after its request
    std::vector<std::unique_ptr<VNBaseAction>> actions;
    actions.push_back(event("1"));
    actions.push_back(socket("two"));
    actions.push_back(event("3"));
    // The returned id is the one that every listener callback for this press carries.
    const quint64 id = VNActionCommsQueueThread::enqueuePress(
        {actions[0].get(), actions[1].get(), actions[2].get()}, settings);
    actions.clear(); // the queue has its own copies

    // Allows 10 s for three actions with 150 ms answers, 100 ms pauses and a socket wait of up to
    // 400 ms.
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(id); }, 10000));
    // A press gets one start and one finish in all, not one of each per action.
    ASSERT_EQ(recorder.calls, (std::vector<std::pair<quint64, bool>>{{id, false}, {id, true}}));
    const auto& results = recorder.results[id];
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].actionName, QStringLiteral("event 1"));
    for (const TActionResult& r : results)
        EXPECT_TRUE(r.ok) << r.detail.toStdString();

    // The simulator logs other kinds of event too, such as TcpClose, so only request and data
    // arrivals are kept.
    std::vector<avsim::Event> arrivals;
    for (const avsim::Event& e : sim.events())
        if (e.kind == avsim::Event::Kind::HttpRequest || e.kind == avsim::Event::Kind::TcpData)
            arrivals.push_back(e);
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[0].text, "GET /button.cgi?Event=1");
    EXPECT_EQ(arrivals[1].text, "two");
    EXPECT_EQ(arrivals[2].text, "GET /button.cgi?Event=3");
    // The previous answer (150 ms) and the queue's pause (100 ms) lie between two arrivals.
    using std::chrono::milliseconds;
    // Only a lower bound is checked, because a slow machine can stretch the gap. A gap near 150 ms
    // would mean the pause was skipped.
    EXPECT_GE(arrivals[1].at - arrivals[0].at, milliseconds(250));
    EXPECT_GE(arrivals[2].at - arrivals[1].at, milliseconds(250));
}

TEST_F(ActionQueueTest, TheFirstActionOfAPressStartsAtOnce)
{
    // A long pause between actions makes any wait before a press's first action plain to see.
    VNActionCommsQueueThread::setLimits(TTransportLimits(), 600);
    // A wait of "0" lets each press end soon after its data is sent.
    const auto a = socket("now", "0");
    // Round 0 starts a fresh thread. Round 1 comes after the queue has been idle for longer than
    // the 600 ms pause. Both must send within 400 ms, so any pause spent before a press's first
    // action would fail the check.
    for (int round = 0; round < 2; ++round) {
        const auto queued = std::chrono::steady_clock::now();
        const quint64 id = VNActionCommsQueueThread::enqueuePress({a.get()}, settings);
        // Events from earlier rounds stay in the log, so round 0 waits for 1 TcpData event and
        // round 1 for 2.
        ASSERT_TRUE(simSaw([&](const std::vector<avsim::Event>& events) {
            return std::count_if(events.begin(), events.end(), [](const avsim::Event& e) {
                       return e.kind == avsim::Event::Kind::TcpData;
                   }) == round + 1;
        }));
        const auto events = sim.events();
        // Searching from the end finds this round's data, not round 0's.
        const auto data = std::find_if(events.rbegin(), events.rend(), [](const avsim::Event& e) {
            return e.kind == avsim::Event::Kind::TcpData;
        });
        EXPECT_LT(data->at - queued, std::chrono::milliseconds(400));
        ASSERT_TRUE(waitUntil([&] { return recorder.finished(id); }));
        spinEvents(700); // idle for longer than the pause
    }
    // The limits are static, so the 600 ms pause is undone here and does not reach later tests.
    VNActionCommsQueueThread::stop();
    VNActionCommsQueueThread::setLimits(TTransportLimits());
}

TEST_F(ActionQueueTest, StopDropsQueuedActionsAndDoesNotWaitForASilentPeer)
{
    // A silent simulator never answers, so the socket action below would sit in its 60 s wait.
    sim.setSilent(true);
    std::vector<std::unique_ptr<VNBaseAction>> actions;
    actions.push_back(socket("held", "60000"));
    actions.push_back(event("2"));
    const quint64 first =
        VNActionCommsQueueThread::enqueuePress({actions[0].get(), actions[1].get()}, settings);
    // The same action goes into two presses. The queue keeps its own copy of it each time.
    const quint64 second = VNActionCommsQueueThread::enqueuePress({actions[1].get()}, settings);
    // TcpData has arrived, so the first press is now inside its long wait and "event 2" has not
    // been sent.
    ASSERT_TRUE(simSaw([](const std::vector<avsim::Event>& events) {
        return std::any_of(events.begin(), events.end(),
                           [](const avsim::Event& e) { return e.kind == avsim::Event::Kind::TcpData; });
    }));
    QElapsedTimer clock;
    clock.start();
    // stop must return within 1200 ms even though the socket's wait has about 60 s left.
    VNActionCommsQueueThread::stop();
    EXPECT_LT(clock.elapsed(), 1200);
    EXPECT_FALSE(VNActionCommsQueueThread::isRunning());
    // Both presses are reported, each with no results: the first was cut short and the second
    // never began.
    EXPECT_TRUE(recorder.finished(first));
    EXPECT_TRUE(recorder.finished(second));
    EXPECT_TRUE(recorder.results[first].empty());
    EXPECT_TRUE(recorder.results[second].empty());
    ASSERT_TRUE(simSaw([](const std::vector<avsim::Event>& events) {
        return std::any_of(events.begin(), events.end(),
                           [](const avsim::Event& e) { return e.kind == avsim::Event::Kind::TcpClose; });
    })); // the aborted connection is closed
    // Gives any late action 300 ms to reach the simulator before checking that no HTTP request was
    // ever sent.
    spinEvents(300);
    EXPECT_TRUE(sim.httpTargets().empty());

    // The next press starts a new thread.
    sim.setSilent(false);
    // One more press after stop is taken and run.
    const quint64 third = VNActionCommsQueueThread::enqueuePress({actions[1].get()}, settings);
    ASSERT_TRUE(waitUntil([&] { return recorder.finished(third); }));
    // Exactly one target means neither dropped press was resumed by the new run.
    EXPECT_EQ(sim.httpTargets(), std::vector<std::string>{"/button.cgi?Event=2"});
}

TEST_F(ActionQueueTest, StopAbortsAnHttpRequestInFlight)
{
    sim.setSilent(true);
    const auto a = event("9");
    const quint64 id = VNActionCommsQueueThread::enqueuePress({a.get()}, settings);
    // Any event means the connection or request has reached the silent simulator and is waiting
    // for an answer.
    ASSERT_TRUE(simSaw([](const std::vector<avsim::Event>& events) { return !events.empty(); }));
    QElapsedTimer clock;
    clock.start();
    VNActionCommsQueueThread::stop();
    EXPECT_LT(clock.elapsed(), 1200);
    // The press still gets its finish callback although no answer ever came.
    EXPECT_TRUE(recorder.finished(id));
}

} // namespace
