/*
 * Adapts runBootLoader to the tower simulator: the client wraps the tower's line in a TowerLink,
 * arms the stall fault from the request's image byte limit, runs without progress output and
 * reports only success and stall; tftpBootLoaderClient fixes 3000 ms and 10 attempts.
 */
#include "TftpBootLoader.h"

#include "BootClient.h"

namespace bootsim {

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
