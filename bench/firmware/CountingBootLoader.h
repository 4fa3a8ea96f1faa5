#pragma once

#include "BootLoader.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// Wraps a boot loader client and watches its line: every byte the tower's boot loader reads or
// writes, and when. The simulator throttles exactly this link, so what it counts is what the
// 9600-baud line carries.
class TCountingBootLoader
{
public:
    using Clock = std::chrono::steady_clock;

    struct TStats
    {
        std::size_t bytesToTower = 0;   // read by the boot loader: option acks, DATA
        std::size_t bytesFromTower = 0; // written by it: requests, ACKs, closing ERROR
        int requests = 0;               // read requests sent (more than two: a request went unanswered)
        int acks = 0;
        int dataPackets = 0;       // first reads after an ACK, one per block
        Clock::time_point first{}; // first byte either way
        Clock::time_point last{};  // end of the last read or write
        // Sum of the gaps from an ACK leaving the tower to the first byte of the answer: the
        // program's share of the time, outside the line's.
        double turnaroundSeconds = 0;
        double longestTurnaroundSeconds = 0;
        // From each read request to the first byte of its answer, or to the next request.
        std::vector<double> requestWaitSeconds;
    };

    explicit TCountingBootLoader(towersim::BootLoaderClient inner);

    // The client to hand to the simulator; it keeps this object's counters alive.
    towersim::BootLoaderClient client();
    TStats stats() const;

private:
    class TLink;
    struct TState
    {
        mutable std::mutex mutex;
        TStats stats;
        bool awaitingAnswer = false;
        bool answerIsRequest = false;
        Clock::time_point sentAt{};
    };

    towersim::BootLoaderClient m_inner;
    std::shared_ptr<TState> m_state;
};
