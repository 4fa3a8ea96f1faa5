#include "ActionQueue.h"

#include "Actions.h"
#include "MacroList.h"

void VNActionCommsQueueThread::enqueue(const VNBaseAction&) {}
quint64 VNActionCommsQueueThread::enqueuePress(const std::vector<const VNBaseAction*>&)
{
    return 0;
}
quint64 VNActionCommsQueueThread::enqueuePress(const std::vector<const VNBaseAction*>&, const VNMacroList&)
{
    return 0;
}
void VNActionCommsQueueThread::stop() {}
void VNActionCommsQueueThread::addListener(IActionQueueListener*) {}
void VNActionCommsQueueThread::removeListener(IActionQueueListener*) {}
std::vector<TActionResult> VNActionCommsQueueThread::runNow(const std::vector<const VNBaseAction*>&,
                                                            const VNMacroList&)
{
    return {};
}
void VNActionCommsQueueThread::setLimits(const TTransportLimits&, int) {}
bool VNActionCommsQueueThread::isRunning()
{
    return false;
}
