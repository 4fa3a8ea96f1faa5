#include "USBSerialDeviceMonitor.h"

#include "Logger.h"
#include "PortNames.h"
#include "SysfsSerialPorts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <exception>

namespace {

[[maybe_unused]] const bool kLogTypesRegistered = [] {
    TLogger::registerLogType(TUSBSerialDeviceMonitor::USBDeviceConnected,
                             QStringLiteral("USB Serial Device Connected"), false);
    TLogger::registerLogType(TUSBSerialDeviceMonitor::USBDeviceRemoved,
                             QStringLiteral("USB Serial Device Removed"), false);
    return true;
}();

std::mutex& instanceLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<TUSBSerialDeviceMonitor>& instanceSlot()
{
    static std::unique_ptr<TUSBSerialDeviceMonitor> monitor;
    return monitor;
}

bool containsEqual(const std::vector<TUSBSerialDeviceInfo>& list, const TUSBSerialDeviceInfo& device)
{
    return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.equals(&device); });
}

} // namespace

// One report handed to the UI thread. The monitor thread waits until it has run, or until the
// monitor is shut down, in which case the report is dropped when its turn comes.
struct TUSBSerialDeviceMonitor::PendingDelivery
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    bool cancelled = false;
};

TUSBSerialDeviceMonitor* TUSBSerialDeviceMonitor::instance()
{
    std::lock_guard lock(instanceLock());
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<TUSBSerialDeviceMonitor>();
    return slot.get();
}

void TUSBSerialDeviceMonitor::freeInstance()
{
    std::unique_ptr<TUSBSerialDeviceMonitor> monitor;
    {
        std::lock_guard lock(instanceLock());
        monitor = std::move(instanceSlot());
    }
}

TUSBSerialDeviceMonitor::TUSBSerialDeviceMonitor()
{
    setObjectName(QStringLiteral("USB Monitor"));
}

TUSBSerialDeviceMonitor::~TUSBSerialDeviceMonitor()
{
    shutdown();
}

void TUSBSerialDeviceMonitor::Start()
{
    if (isRunning())
        return;
    {
        std::lock_guard lock(m_runLock);
        m_terminate = false;
    }
    start();
}

void TUSBSerialDeviceMonitor::shutdown()
{
    std::shared_ptr<PendingDelivery> pending;
    {
        std::lock_guard lock(m_runLock);
        m_terminate = true;
        pending = m_pending;
    }
    m_wake.notify_all();
    if (pending) {
        std::lock_guard lock(pending->lock);
        pending->cancelled = true;
        pending->finished.notify_all();
    }
    wait();
    // A dropped report may have left a device known that no listener heard of; a later Start
    // reports everything attached afresh.
    std::lock_guard lock(m_knownLock);
    knownDevices.clear();
    ++m_generation;
}

void TUSBSerialDeviceMonitor::addListener(const QString& vendorId, const QString& productId,
                                          IUSBSerialDeviceEventListener* listener)
{
    std::lock_guard lock(m_listenerLock);
    m_listeners.push_back({vendorId, productId, listener});
}

void TUSBSerialDeviceMonitor::removeListener(const QString& vendorId, const QString& productId,
                                             IUSBSerialDeviceEventListener* listener)
{
    std::lock_guard lock(m_listenerLock);
    std::erase_if(m_listeners, [&](const TListenerInfo& e) {
        return e.objectToNotify == listener && e.vendorId == vendorId && e.productId == productId;
    });
}

void TUSBSerialDeviceMonitor::removeListener(IUSBSerialDeviceEventListener* listener)
{
    std::lock_guard lock(m_listenerLock);
    std::erase_if(m_listeners, [&](const TListenerInfo& e) { return e.objectToNotify == listener; });
}

int TUSBSerialDeviceMonitor::numConnected(const QString& vendorId, const QString& productId) const
{
    std::lock_guard lock(m_knownLock);
    return static_cast<int>(std::count_if(knownDevices.begin(), knownDevices.end(), [&](const auto& d) {
        return d.vendorId == vendorId && d.productId == productId;
    }));
}

void TUSBSerialDeviceMonitor::startEnumeration()
{
    std::lock_guard lock(m_knownLock);
    knownDevices.clear();
    enumerationStopped = false;
    ++m_generation;
}

void TUSBSerialDeviceMonitor::stopEnumeration()
{
    std::lock_guard lock(m_knownLock);
    knownDevices.clear();
    enumerationStopped = true;
    ++m_generation;
}

bool TUSBSerialDeviceMonitor::parseIdentity(const QString& identity, QString& vendorId, QString& productId)
{
    static thread_local const QRegularExpression pattern(
        QStringLiteral(R"(^USB\\(VID_[0-9a-zA-Z]+)\&(PID_[0-9a-zA-Z]+)\\)"));
    const QRegularExpressionMatch m = pattern.match(identity);
    if (!m.hasMatch())
        return false;
    vendorId = m.captured(1);
    productId = m.captured(2);
    return true;
}

void TUSBSerialDeviceMonitor::run()
{
    // Nothing to initialise here: the kernel's device tree is always readable, and a missing
    // tty class folder reads as no ports.
    for (;;) {
        {
            std::lock_guard lock(m_runLock);
            if (m_terminate)
                return;
        }
        bool stopped = false;
        quint64 generation = 0;
        {
            std::lock_guard lock(m_knownLock);
            stopped = enumerationStopped;
            generation = m_generation;
        }
        if (!stopped) {
            const std::vector<TUSBSerialDeviceInfo> fresh = enumerateDevices();
            if (detectRemovedDevices(fresh, generation))
                detectAddedDevices(fresh, generation);
        }
        std::unique_lock lock(m_runLock);
        if (m_wake.wait_for(lock, std::chrono::milliseconds(kCycleSleepMs), [this] { return m_terminate; }))
            return;
    }
}

std::vector<TUSBSerialDeviceInfo> TUSBSerialDeviceMonitor::enumerateDevices()
{
    std::vector<TUSBSerialDeviceInfo> devices;
    try {
        for (const TSysfsSerialPort& port : listSysfsSerialPorts()) {
            QString vendorId;
            QString productId;
            if (port.identity.isEmpty() || !parseIdentity(port.identity, vendorId, productId))
                continue;
            const int portNumber = podeska::comPortNumberForTty(port.ttyName.toStdString());
            if (portNumber < 0)
                continue;
            devices.emplace_back(vendorId, productId, port.displayName(), portNumber);
        }
        std::stable_sort(devices.begin(), devices.end(),
                         [](const auto& a, const auto& b) { return a.portNumber < b.portNumber; });
    } catch (const std::exception& ex) {
        TLogger::error(QStringLiteral("Exception in enumerateDevices: "), ex);
        devices.clear();
    }
    return devices;
}

bool TUSBSerialDeviceMonitor::detectRemovedDevices(const std::vector<TUSBSerialDeviceInfo>& fresh,
                                                   quint64 generation)
{
    std::vector<TUSBSerialDeviceInfo> removed;
    {
        std::lock_guard lock(m_knownLock);
        if (generation != m_generation)
            return false;
        for (auto i = knownDevices.size(); i-- > 0;) {
            if (containsEqual(fresh, knownDevices[i]))
                continue;
            TLogger::debug(USBDeviceRemoved,
                           QStringLiteral("USB. Device Removed: ") + knownDevices[i].description());
            removed.push_back(std::move(knownDevices[i]));
            knownDevices.erase(knownDevices.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    for (const auto& device : removed)
        notifyDeviceRemoved(device, generation);
    return true;
}

bool TUSBSerialDeviceMonitor::detectAddedDevices(const std::vector<TUSBSerialDeviceInfo>& fresh,
                                                 quint64 generation)
{
    std::vector<TUSBSerialDeviceInfo> added;
    {
        std::lock_guard lock(m_knownLock);
        if (generation != m_generation)
            return false;
        for (auto i = fresh.size(); i-- > 0;) {
            if (containsEqual(knownDevices, fresh[i]))
                continue;
            TLogger::debug(USBDeviceConnected,
                           QStringLiteral("USB. Device Added: ") + fresh[i].description());
            knownDevices.push_back(fresh[i]);
            added.push_back(fresh[i]);
        }
    }
    for (const auto& device : added)
        notifyDeviceAdded(device, generation);
    return true;
}

void TUSBSerialDeviceMonitor::notifyDeviceAdded(const TUSBSerialDeviceInfo& device, quint64 generation)
{
    deliver(Change::Added, device, generation);
}

void TUSBSerialDeviceMonitor::notifyDeviceRemoved(const TUSBSerialDeviceInfo& device, quint64 generation)
{
    deliver(Change::Removed, device, generation);
}

void TUSBSerialDeviceMonitor::deliver(Change change, const TUSBSerialDeviceInfo& device, quint64 generation)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread()) {
        callListeners(change, device, generation);
        return;
    }
    auto pending = std::make_shared<PendingDelivery>();
    {
        std::lock_guard lock(m_runLock);
        if (m_terminate)
            return;
        m_pending = pending;
    }
    // The listener lock is not held while waiting: the UI thread may register or unregister
    // meanwhile, and the report looks the listeners up when it runs.
    QMetaObject::invokeMethod(
        app,
        [this, pending, change, device, generation] {
            {
                std::lock_guard lock(pending->lock);
                if (pending->cancelled)
                    return;
            }
            callListeners(change, device, generation);
            std::lock_guard lock(pending->lock);
            pending->done = true;
            pending->finished.notify_all();
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(pending->lock);
        pending->finished.wait(lock, [&] { return pending->done || pending->cancelled; });
    }
    std::lock_guard lock(m_runLock);
    m_pending.reset();
}

void TUSBSerialDeviceMonitor::callListeners(Change change, const TUSBSerialDeviceInfo& device,
                                            quint64 generation)
{
    {
        std::lock_guard lock(m_knownLock);
        if (generation != m_generation)
            return;
    }
    std::vector<TListenerInfo> matching;
    {
        std::lock_guard lock(m_listenerLock);
        for (const TListenerInfo& e : m_listeners) {
            if (e.vendorId == device.vendorId && e.productId == device.productId)
                matching.push_back(e);
        }
    }
    const TUSBSerialDeviceInfo copy = device;
    for (const TListenerInfo& e : matching) {
        // An earlier listener may have unregistered this one.
        if (!stillRegistered(e))
            continue;
        try {
            if (change == Change::Added)
                e.objectToNotify->deviceAdded(copy);
            else
                e.objectToNotify->deviceRemoved(copy);
        } catch (const std::exception& ex) {
            TLogger::error(QStringLiteral("Exception TUSBSerialDeviceMonitor notifyListeners: "), ex);
            break;
        }
    }
}

bool TUSBSerialDeviceMonitor::stillRegistered(const TListenerInfo& entry) const
{
    std::lock_guard lock(m_listenerLock);
    return std::any_of(m_listeners.begin(), m_listeners.end(), [&](const TListenerInfo& e) {
        return e.objectToNotify == entry.objectToNotify && e.vendorId == entry.vendorId &&
               e.productId == entry.productId;
    });
}
