// How long a press takes to reach the controller: from enqueuePress (or runNow) to the moment the
// simulated controller on loopback has the request, over many presses; prints p50, p95 and max.
// --chain N gives the TCP text a reference to settings that name each other N deep, twice each.
#include "ActionQueue.h"
#include "Actions.h"
#include "AvSimulator.h"
#include "MacroList.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Both an HTTP request and TCP data count as the controller receiving a request.
bool isRequest(const avsim::Event& e)
{
    return e.kind == avsim::Event::Kind::HttpRequest || e.kind == avsim::Event::Kind::TcpData;
}

// Counts over the simulator's current event list, walking it once per call.
size_t requestCount(const avsim::AvSimulator& sim)
{
    const auto events = sim.events();
    return size_t(std::count_if(events.begin(), events.end(), isRequest));
}

// The arrival time of request number `index` (from 0).
TClock::time_point arrival(const avsim::AvSimulator& sim, size_t index)
{
    // Counts requests from 0 and returns the time of the one at `index`; with fewer requests than
    // that it returns a default-constructed time point.
    size_t seen = 0;
    for (const avsim::Event& e : sim.events())
        if (isRequest(e) && seen++ == index)
            return e.at;
    return {};
}

// Takes the vector by value so sorting leaves the caller's order intact; with 200 samples, p =
// 0.95 gives index 0.95 × 199 + 0.5 = 189.55, truncated to 189, and p = 0.5 gives index 100.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 200;
    bool queue = true;
    bool tcp = true;
    int chain = 0;
    // An unknown flag or a flag without its value prints the usage and exits 1; any --mode other
    // than "now" means queue, and any --kind other than "http" means TCP.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--mode") && i + 1 < argc)
            queue = std::strcmp(argv[++i], "now") != 0;
        else if (!std::strcmp(argv[i], "--kind") && i + 1 < argc)
            tcp = std::strcmp(argv[++i], "http") != 0;
        else if (!std::strcmp(argv[i], "--chain") && i + 1 < argc)
            chain = std::max(0, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr,
                         "usage: av_bench [--runs N] [--mode queue|now] [--kind tcp|http] [--chain N]\n");
            return 1;
        }
    }

    avsim::AvSimulator sim;
    std::string error;
    if (!sim.start(&error)) {
        std::fprintf(stderr, "av_bench: %s\n", error.c_str());
        return 1;
    }
    VNMacroList settings;
    // The HTTP event action reads Controller as host:port, while the TCP action reads the address
    // and port from Host and Port.
    settings.add(QStringLiteral("Controller"), QStringLiteral("127.0.0.1:%1").arg(sim.httpPort()));
    settings.add(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    settings.add(QStringLiteral("Port"), QString::number(sim.tcpPort()));
    VNSocketAction socket;
    socket.socketText = QStringLiteral("PWR ON$0D");
    // With chain 2, S0 is "[[S1]][[S1]]" and S1 is "[[S2]][[S2]]"; the last level names S<chain>,
    // which is never added.
    for (int i = 0; i < chain; ++i)
        settings.add(QStringLiteral("S%1").arg(i), QStringLiteral("[[S%1]][[S%1]]").arg(i + 1));
    if (chain > 0)
        socket.socketText = QStringLiteral("PWR [[S0]]$0D");
    socket.socketAddressMacro = QStringLiteral("Host");
    socket.socketPortMacro = QStringLiteral("Port");
    VNButtonEventAction event;
    event.eventNumber = QStringLiteral("1");
    event.eventAddressMacro = QStringLiteral("Controller");
    // One action is used for every run; the other one is built but not used.
    const VNBaseAction* action = tcp ? static_cast<const VNBaseAction*>(&socket) : &event;

    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        // Counted before the press, so the wait below ends on the first new request and
        // arrival(sim, before) picks exactly that request, since indices start at 0.
        const size_t before = requestCount(sim);
        const auto start = TClock::now();
        if (queue)
            VNActionCommsQueueThread::enqueuePress({action}, settings);
        else
            VNActionCommsQueueThread::runNow({action}, settings);
        // If the simulator's wait ends without a new request, the benchmark reports the run number
        // and exits 1.
        if (!sim.waitFor([&](const auto& events) {
                return size_t(std::count_if(events.begin(), events.end(), isRequest)) > before;
            })) {
            std::fprintf(stderr, "av_bench: request %d never arrived\n", run);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(arrival(sim, before) - start).count());
        // Let the action end and the queue's pause pass, so every press finds the queue idle.
        std::this_thread::sleep_for(std::chrono::milliseconds(queue ? 110 : 5));
    }
    // The queue thread is stopped before the results are printed.
    VNActionCommsQueueThread::stop();
    std::printf("%s %s%s, %d presses: press to first request byte p50 %.3f ms, p95 %.3f ms, max %.3f ms\n",
                queue ? "enqueuePress" : "runNow", tcp ? "TCP" : "HTTP",
                chain > 0 ? QStringLiteral(" (settings %1 deep)").arg(chain).toUtf8().constData() : "", runs,
                percentile(ms, 0.5), percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()));
    return 0;
}
