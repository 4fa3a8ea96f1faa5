/*
 * Runs a thread that enumerates the kernel's serial ports, compares them with the devices already
 * reported, and hands each arrival or removal to matching listeners on the UI thread. Each cycle
 * snapshots a generation counter and enumerates without the lock. It then applies removals before
 * additions, but only while that generation still holds; start/stopEnumeration and shutdown bump
 * the counter, so stale cycles and reports are dropped. Between cycles the thread blocks in poll()
 * on a wake-up eventfd and, when available, on a device event source that Start() opens first.
 */
#include "USBSerialDeviceMonitor.h"

#include "Logger.h"
#include "PortNames.h"
#include "SysfsSerialPorts.h"

#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

[[maybe_unused]] const bool kLogTypesRegistered = [] {
    TLogger::registerLogType(TUSBSerialDeviceMonitor::USBDeviceConnected,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "USB Serial Device Connected")),
                             false);
    TLogger::registerLogType(TUSBSerialDeviceMonitor::USBDeviceRemoved,
                             QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "USB Serial Device Removed")),
                             false);
    return true;
}();

// What waitReadable() found readable.
constexpr int kWoken = 1;
// These are separate bits because one wait can report both; waitForChange lets a wake-up override
// pending device events.
constexpr int kDeviceEvents = 2;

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

TUSBSerialDeviceMonitor* TUSBSerialDeviceMonitor::instance()
{
    std::lock_guard lock(instanceLock());
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<TUSBSerialDeviceMonitor>();
    return slot.get();
}

// The monitor is moved out under the lock but destroyed after the lock is released. The
// destructor's shutdown and thread wait therefore do not block instance(), which meanwhile finds
// an empty slot.
void TUSBSerialDeviceMonitor::freeInstance()
{
    std::unique_ptr<TUSBSerialDeviceMonitor> monitor;
    {
        std::lock_guard lock(instanceLock());
        monitor = std::move(instanceSlot());
    }
}

TUSBSerialDeviceMonitor::TUSBSerialDeviceMonitor(TUSBMonitorSettings settings)
    : m_settings(std::move(settings))
{
    setObjectName(QStringLiteral("USB Monitor"));
    // Non-blocking, so draining reads return at once when the counter is zero.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) // the thread then ends or rescans only when its wait times out
        TLogger::error(QStringLiteral("TUSBSerialDeviceMonitor: eventfd: ") +
                       QString::fromLocal8Bit(std::strerror(errno)));
}

TUSBSerialDeviceMonitor::~TUSBSerialDeviceMonitor()
{
    shutdown();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void TUSBSerialDeviceMonitor::Start()
{
    if (isRunning())
        return;
    {
        std::lock_guard lock(m_runLock);
        m_terminate = false;
    }
    m_uiThread.reset();
    if (m_wakeFd >= 0) { // a wake-up meant for a thread that is no more
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
    }
    // Opened before start(), so the thread's first wait already sees m_events and uses the safety
    // interval.
    openEvents();
    start();
}

void TUSBSerialDeviceMonitor::openEvents()
{
    TDeviceEventOptions options;
    // The event source is reopened on every Start, but the scan-mode notice is logged only once
    // per monitor because m_scanLogged is never cleared.
    options.forceScan = m_settings.forceScan || qgetenv("PODESKA_DISCOVERY") == "scan";
    options.udevControlPath = m_settings.udevControlPath;
    TDeviceEvents events = openDeviceEvents(options);
    m_events = std::move(events.source);
    m_mode = events.mode;
    if (events.mode == EDiscoveryMode::Scan && !m_scanLogged) {
        m_scanLogged = true;
        TLogger::info(QStringLiteral("USB monitor: ") + events.scanReason +
                      QStringLiteral("; looking for serial ports every ") +
                      QString::number(m_settings.scanIntervalMs) + QStringLiteral(" ms."));
    }
}

void TUSBSerialDeviceMonitor::wakeThread()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    // eventfd adds to its counter, so several wakes written before the thread reads collapse into
    // one.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

bool TUSBSerialDeviceMonitor::terminateRequested()
{
    std::lock_guard lock(m_runLock);
    return m_terminate;
}

void TUSBSerialDeviceMonitor::shutdown()
{
    {
        std::lock_guard lock(m_runLock);
        // Set before the wake-up, so the thread sees it at its next loop check instead of sleeping
        // through another interval.
        m_terminate = true;
    }
    wakeThread();
    // A report waiting for the UI thread is dropped: this may run on the UI thread itself.
    m_uiThread.cancel();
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
    m_listeners.add(listener, {vendorId, productId});
}

void TUSBSerialDeviceMonitor::removeListener(const QString& vendorId, const QString& productId,
                                             IUSBSerialDeviceEventListener* listener)
{
    m_listeners.removeIf([&](IUSBSerialDeviceEventListener* l, const TListenerIdentity& id) {
        return l == listener && id.vendorId == vendorId && id.productId == productId;
    });
}

void TUSBSerialDeviceMonitor::removeListener(IUSBSerialDeviceEventListener* listener)
{
    m_listeners.remove(listener);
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
    {
        std::lock_guard lock(m_knownLock);
        knownDevices.clear();
        enumerationStopped = false;
        // The new generation makes a cycle that is already enumerating, or a report still waiting
        // for the UI thread, drop its results. The wake starts a fresh scan, which reports every
        // attached device as new.
        ++m_generation;
    }
    wakeThread();
}

void TUSBSerialDeviceMonitor::stopEnumeration()
{
    {
        std::lock_guard lock(m_knownLock);
        knownDevices.clear();
        enumerationStopped = true;
        ++m_generation;
    }
    wakeThread();
}

bool TUSBSerialDeviceMonitor::parseIdentity(const QString& identity, QString& vendorId, QString& productId)
{
    // Example: "USB\VID_1A86&PID_7523\0001" gives "VID_1A86" and "PID_7523". The backslash after
    // the product id is required, so "USB\VID_1A86&PID_7523" on its own does not match.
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
    // The kernel's device tree needs no initialising: a missing tty class folder reads as no
    // ports. The event source was opened by Start().
    while (!terminateRequested()) {
        // Both values are read together under one lock, so the cycle's later checks compare
        // against the state it began with.
        bool stopped = false;
        quint64 generation = 0;
        {
            std::lock_guard lock(m_knownLock);
            stopped = enumerationStopped;
            generation = m_generation;
        }
        if (!stopped) {
            const std::vector<TUSBSerialDeviceInfo> fresh = enumerateDevices();
            ++m_scanCount;
            // Additions run only if the removal step found the generation still current. Because
            // equality includes the port, a device that moved to another port is reported as
            // removed and then as added.
            if (detectRemovedDevices(fresh, generation))
                detectAddedDevices(fresh, generation);
        }
        waitForChange();
    }
    m_events.reset();
}

void TUSBSerialDeviceMonitor::waitForChange()
{
    // With an event source the wait lasts up to safetyRescanMs (5000 by default); without one it
    // lasts scanIntervalMs (200).
    int ready = waitReadable(m_events ? m_settings.safetyRescanMs : m_settings.scanIntervalMs);
    // A timeout or a wake-up returns at once; only device events without a wake-up start burst
    // handling.
    if (!(ready & kDeviceEvents) || (ready & kWoken))
        return;
    // A device arrives as several events (its /dev node, its class entry): rescan once they stop.
    const auto burstEnd =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_settings.burstLimitMs);
    // Example with the defaults: events arrive at 0, 3 and 7 ms, then stop. Each 5 ms wait catches
    // the next batch until the wait begun at 7 ms times out near 12 ms, and the rescan follows.
    // Events arriving every 2 ms are cut off at 100 ms.
    do {
        m_events->takeEvents();
        if (std::chrono::steady_clock::now() >= burstEnd)
            return;
        ready = waitReadable(m_settings.burstQuietMs);
    } while ((ready & kDeviceEvents) && !(ready & kWoken));
}

int TUSBSerialDeviceMonitor::waitReadable(int timeoutMs)
{
    pollfd fds[2];
    nfds_t count = 0;
    // The wake fd, when present, is slot 0, and eventsAt records whether the event source sits at
    // 0 or 1. With neither, poll just sleeps for the timeout.
    if (m_wakeFd >= 0)
        fds[count++] = {m_wakeFd, POLLIN, 0};
    const nfds_t eventsAt = count;
    if (m_events)
        fds[count++] = {m_events->fd(), POLLIN, 0};
    if (::poll(fds, count, timeoutMs) <= 0)
        return 0; // timed out, or a signal: rescan either way
    int ready = 0;
    if (m_wakeFd >= 0 && (fds[0].revents & POLLIN)) {
        uint64_t value = 0;
        // One read resets the eventfd counter to zero, consuming every pending wake.
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
        ready |= kWoken;
    }
    if (m_events && fds[eventsAt].revents)
        ready |= kDeviceEvents;
    return ready;
}

std::vector<TUSBSerialDeviceInfo> TUSBSerialDeviceMonitor::enumerateDevices()
{
    std::vector<TUSBSerialDeviceInfo> devices;
    try {
        for (const TSysfsSerialPort& port : listSysfsSerialPorts()) {
            QString vendorId;
            QString productId;
            // Ports that lack a parsable USB identity or a COM port number are skipped and never
            // reported.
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
        // A failure yields an empty list, which the next comparison treats as every known device
        // having been removed.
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
        // A generation change since the snapshot makes these results stale; returning false also
        // makes run skip the additions.
        if (generation != m_generation)
            return false;
        // Walks backwards so that erasing index i leaves the indices still to visit unchanged.
        for (auto i = knownDevices.size(); i-- > 0;) {
            if (containsEqual(fresh, knownDevices[i]))
                continue;
            TLogger::debug(USBDeviceRemoved,
                           QStringLiteral("USB. Device Removed: ") + knownDevices[i].description());
            removed.push_back(std::move(knownDevices[i]));
            knownDevices.erase(knownDevices.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Removals are reported after the lock is released. deliver blocks until the UI thread runs
    // callListeners, which takes m_knownLock itself, so holding the lock here would deadlock.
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
        // Walks from the highest port down, so additions are reported in descending port order. A
        // record listed twice is added once, because the first copy is already known when the
        // second is checked.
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
    // The listeners are looked up when the report runs, so the UI thread may register or
    // unregister while the monitor waits.
    m_uiThread.runAndWait([this, change, device, generation] { callListeners(change, device, generation); });
}

void TUSBSerialDeviceMonitor::callListeners(Change change, const TUSBSerialDeviceInfo& device,
                                            quint64 generation)
{
    {
        std::lock_guard lock(m_knownLock);
        // Rechecked on the UI thread: a generation change between queuing and running drops the
        // report, so no listener hears of a device the monitor has already forgotten.
        if (generation != m_generation)
            return;
    }
    const TUSBSerialDeviceInfo copy = device;
    // Only listeners whose registered vendor and product ids equal the device's, in exact case,
    // are called.
    m_listeners.notifyMatching(
        [&copy](const TListenerIdentity& id) {
            return id.vendorId == copy.vendorId && id.productId == copy.productId;
        },
        QStringLiteral("Exception TUSBSerialDeviceMonitor notifyListeners: "),
        [change, &copy](IUSBSerialDeviceEventListener* listener) {
            if (change == Change::Added)
                listener->deviceAdded(copy);
            else
                listener->deviceRemoved(copy);
        });
}
