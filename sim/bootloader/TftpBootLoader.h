#pragma once
// The boot-loader client as the simulated tower runs it: fetches "keyset1.txt" (asking the session
// for one more transfer) and then the image over the tower's line, and reports success so that the
// tower goes on with its DSPUPDATE notices.

#include "BootClient.h"
#include "BootLoader.h"

namespace towersim {

// With the boot loader's usual timing: 3000 ms per answer, 10 request attempts per run.
BootLoaderClient tftpBootLoaderClient();

} // namespace towersim

namespace bootsim {

// The simulated tower's boot loader line as the client of BootClient.h sees it.
class TowerLink : public Link
{
public:
    explicit TowerLink(towersim::BootLoaderLink& link) : m_link(link) {}
    long read(void* data, std::size_t size, int timeoutMs) override
    {
        return m_link.read(data, size, timeoutMs);
    }
    bool write(const void* data, std::size_t size) override { return m_link.write(data, size); }
    bool stopRequested() const override { return m_link.stopRequested(); }

private:
    towersim::BootLoaderLink& m_link;
};

// replyTimeoutMs: how long the client waits for each answer; attempts: request tries per run.
towersim::BootLoaderClient towerBootLoaderClient(int replyTimeoutMs, int attempts);

} // namespace bootsim
