/*
 * Puts a TLink between the wrapped boot loader client and the simulator's link. client() returns a
 * lambda that wraps each link it is given in a TLink before calling the wrapped client, so every
 * read and write goes through the counters. Every TLink shares one TState through the shared_ptr
 * the lambda captures, and each update and stats() take its mutex. A write whose opcode byte is a
 * request or an ACK starts a wait. The next successful read ends that wait and records the gap,
 * either as a request wait or as one DATA turnaround.
 */
#include "CountingBootLoader.h"

#include <algorithm>
#include <cstdint>

namespace {

// TFTP opcodes are two bytes, big-endian; only the low byte, bytes[1], is compared.
constexpr std::uint8_t kOpRequest = 1;
constexpr std::uint8_t kOpAck = 4;

double secondsBetween(TCountingBootLoader::Clock::time_point from, TCountingBootLoader::Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

class TCountingBootLoader::TLink : public towersim::BootLoaderLink
{
public:
    TLink(towersim::BootLoaderLink& inner, TState& state) : m_inner(inner), m_state(state) {}

    long read(void* data, std::size_t size, int timeoutMs) override
    {
        // A read that brings nothing or fails (n <= 0) is passed back uncounted and leaves a
        // pending wait open.
        const long n = m_inner.read(data, size, timeoutMs);
        if (n <= 0)
            return n;
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(m_state.mutex);
        TStats& stats = m_state.stats;
        touch(stats, now);
        stats.bytesToTower += std::size_t(n);
        // Only the first read after a request or ACK ends the wait, because the flag is cleared
        // here; the rest of the same answer only adds bytes.
        if (m_state.awaitingAnswer) {
            m_state.awaitingAnswer = false;
            const double gap = secondsBetween(m_state.sentAt, now);
            if (m_state.answerIsRequest) {
                stats.requestWaitSeconds.push_back(gap);
            } else {
                ++stats.dataPackets;
                stats.turnaroundSeconds += gap;
                stats.longestTurnaroundSeconds = std::max(stats.longestTurnaroundSeconds, gap);
            }
        }
        return n;
    }

    bool write(const void* data, std::size_t size) override
    {
        // The bytes are counted whether or not the inner write succeeded.
        const bool ok = m_inner.write(data, size);
        const Clock::time_point now = Clock::now(); // the last byte has left the throttle
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::lock_guard lock(m_state.mutex);
        TStats& stats = m_state.stats;
        touch(stats, now);
        stats.bytesFromTower += size;
        if (size >= 2 && (bytes[1] == kOpRequest || bytes[1] == kOpAck)) {
            // A request still unanswered when the next request or ACK leaves ends its wait here.
            // For example, a request repeated after 2 s records 2.0 s, and the second request's
            // wait then begins.
            if (m_state.awaitingAnswer && m_state.answerIsRequest)
                stats.requestWaitSeconds.push_back(secondsBetween(m_state.sentAt, now));
            const bool request = bytes[1] == kOpRequest;
            ++(request ? stats.requests : stats.acks);
            m_state.awaitingAnswer = true;
            m_state.answerIsRequest = request;
            m_state.sentAt = now;
        } else {
            // Any other packet cancels a pending wait, so a read that follows it is not taken as
            // an answer.
            m_state.awaitingAnswer = false;
        }
        return ok;
    }

    bool stopRequested() const override { return m_inner.stopRequested(); }

private:
    static void touch(TStats& stats, Clock::time_point now)
    {
        // A default-constructed time point means nothing has been counted yet, so only the first
        // call sets `first`; `last` moves on every counted read or write.
        if (stats.first == Clock::time_point{})
            stats.first = now;
        stats.last = now;
    }

    towersim::BootLoaderLink& m_inner;
    TState& m_state;
};

TCountingBootLoader::TCountingBootLoader(towersim::BootLoaderClient inner)
    : m_inner(std::move(inner)), m_state(std::make_shared<TState>())
{
}

towersim::BootLoaderClient TCountingBootLoader::client()
{
    // The lambda holds copies of the inner client and the shared state, so the counters outlive
    // this object for as long as the client is kept. Each call wraps only the link passed to that
    // call.
    return [inner = m_inner, state = m_state](towersim::BootLoaderLink& link,
                                              const towersim::BootLoaderRequest& request) {
        TLink counting(link, *state);
        return inner(counting, request);
    };
}

TCountingBootLoader::TStats TCountingBootLoader::stats() const
{
    // Returns a copy taken under the lock, so the caller gets a consistent set even while the link
    // is still counting.
    std::lock_guard lock(m_state->mutex);
    return m_state->stats;
}
