#include "TftpBootLoader.h"

#include "BootClient.h"

namespace bootsim {

namespace {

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

} // namespace

towersim::BootLoaderClient towerBootLoaderClient(int replyTimeoutMs, int attempts)
{
    return [replyTimeoutMs, attempts](towersim::BootLoaderLink& link,
                                      const towersim::BootLoaderRequest& request) {
        TowerLink adapter(link);
        Faults faults;
        faults.silentAfterBytes = request.failAfterImageBytes;
        const BootLoaderRun run =
            runBootLoader(adapter, request.imageName, {}, attempts, replyTimeoutMs, faults);
        towersim::BootLoaderResult result;
        result.success = run.ok;
        result.stalled = run.stalled;
        return result;
    };
}

} // namespace bootsim

towersim::BootLoaderClient towersim::tftpBootLoaderClient()
{
    return bootsim::towerBootLoaderClient(3000, 10);
}
