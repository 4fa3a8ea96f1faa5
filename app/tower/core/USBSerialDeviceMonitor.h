#pragma once

#include "DeviceEvents.h"
#include "ListenerList.h"
#include "USBSerialDeviceInfo.h"
#include "UiThread.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Told when a USB serial device with the identity it registered for comes or goes. Both calls
// run on the UI thread; `device` is a temporary copy, valid only during the call.
class IUSBSerialDeviceEventListener
{
public:
    virtual ~IUSBSerialDeviceEventListener() = default;
    virtual void deviceAdded(const TUSBSerialDeviceInfo& device) = 0;
    virtual void deviceRemoved(const TUSBSerialDeviceInfo& device) = 0;
};

// How the USB monitor learns of changes, and its intervals; tests shorten or force them.
struct TUSBMonitorSettings
{
    static constexpr int kDefaultScanIntervalMs = 200;

    // Rescan at scanIntervalMs instead of waiting for device events. The environment variable
    // PODESKA_DISCOVERY=scan does the same for every monitor.
    bool forceScan = false;
    // The rescan interval without device events (forced, no udevd, or no watch to be had).
    int scanIntervalMs = kDefaultScanIntervalMs;
    // With device events, a rescan comes this long after the last one anyway, should an event
    // have been lost (a full netlink buffer or inotify queue, a folder the watch cannot reach).
    int safetyRescanMs = 5000;
    // Events this close together are one burst (a device brings several), answered by one
    // rescan once it is over; a burst that goes on longer than burstLimitMs is cut there.
    int burstQuietMs = 5;
    int burstLimitMs = 100;
    // Exists while udevd runs; without it the udev monitor would never hear anything.
    QString udevControlPath = QStringLiteral("/run/udev/control");
};

// Watches the system's serial ports on its own thread ("USB Monitor") and reports USB serial
// devices that appear or disappear to the listeners registered for their vendor and product
// ids. The thread sleeps until udev (or, under a device root, the fake tree) says a tty came or
// went, then rescans (and every 5 s anyway); where no such events can be had it rescans every
// 200 ms, and says so in the log once. Reports are handed to the UI thread one at a time; the
// monitor waits for each.
//
// The program uses the single instance(); tests may make their own monitors. Every public
// operation is called from the UI thread.
class TUSBSerialDeviceMonitor : public QThread
{
    Q_OBJECT

public:
    // The identity a listener registered for.
    struct TListenerIdentity
    {
        QString vendorId;
        QString productId;
    };

    static constexpr int kCycleSleepMs = TUSBMonitorSettings::kDefaultScanIntervalMs;
    static inline const QString USBDeviceConnected = QStringLiteral("USBDeviceConnected");
    static inline const QString USBDeviceRemoved = QStringLiteral("USBDeviceRemoved");

    // The program's monitor, created (not started) on the first call. Thread-safe.
    static TUSBSerialDeviceMonitor* instance();
    // Stops and frees the program's monitor (program end).
    static void freeInstance();

    explicit TUSBSerialDeviceMonitor(TUSBMonitorSettings settings = {});
    ~TUSBSerialDeviceMonitor() override;

    // Opens the device event source and starts the thread (again after shutdown); does nothing
    // while it runs.
    void Start();
    // Asks the thread to end and waits for it; a report still waiting for the UI thread is
    // dropped, so this may be called from the UI thread, even from inside a listener.
    // Known devices are forgotten.
    void shutdown();

    void addListener(const QString& vendorId, const QString& productId,
                     IUSBSerialDeviceEventListener* listener);
    void removeListener(const QString& vendorId, const QString& productId,
                        IUSBSerialDeviceEventListener* listener);
    void removeListener(IUSBSerialDeviceEventListener* listener);

    // Devices with this identity (exact case) that have been reported as added.
    int numConnected(const QString& vendorId, const QString& productId) const;

    // Forget every known device and resume watching: attached devices are reported again at once.
    void startEnumeration();
    // Forget every known device and pause watching. Reports not yet delivered are dropped.
    void stopEnumeration();

    // What the thread waits for, chosen by Start() (NotStarted before the first Start).
    // Thread-safe.
    EDiscoveryMode discoveryMode() const { return m_mode.load(); }
    // Rescans made so far; for diagnostics and tests. Thread-safe.
    quint64 scanCount() const { return m_scanCount.load(); }

    // The identity pattern's vendor and product ids from a USB identity string; false when
    // the string is not a USB identity.
    static bool parseIdentity(const QString& identity, QString& vendorId, QString& productId);

protected:
    void run() override;

private:
    enum class Change
    {
        Added,
        Removed
    };

    void openEvents();
    // Returns when a rescan is due: device events came (and their burst ended), the safety or
    // scan interval passed, or the owner woke the thread.
    void waitForChange();
    // Waits up to `timeoutMs`; kWoken and/or kDeviceEvents for what became readable.
    int waitReadable(int timeoutMs);
    void wakeThread();
    bool terminateRequested();

    std::vector<TUSBSerialDeviceInfo> enumerateDevices();
    bool detectRemovedDevices(const std::vector<TUSBSerialDeviceInfo>& fresh, quint64 generation);
    bool detectAddedDevices(const std::vector<TUSBSerialDeviceInfo>& fresh, quint64 generation);
    void notifyDeviceAdded(const TUSBSerialDeviceInfo& device, quint64 generation);
    void notifyDeviceRemoved(const TUSBSerialDeviceInfo& device, quint64 generation);
    void deliver(Change change, const TUSBSerialDeviceInfo& device, quint64 generation);
    // On the UI thread: tells the listeners registered for the device's identity.
    void callListeners(Change change, const TUSBSerialDeviceInfo& device, quint64 generation);

    TListenerList<IUSBSerialDeviceEventListener, TListenerIdentity> m_listeners;

    mutable std::mutex m_knownLock;
    std::vector<TUSBSerialDeviceInfo> knownDevices;
    bool enumerationStopped = false;
    // Changed by start/stopEnumeration; a cycle or report of an older generation is dropped.
    quint64 m_generation = 0;

    const TUSBMonitorSettings m_settings;
    std::atomic<EDiscoveryMode> m_mode{EDiscoveryMode::NotStarted};
    std::atomic<quint64> m_scanCount{0};
    // Opened by Start(), then used and released by the thread.
    std::unique_ptr<IDeviceEventSource> m_events;
    bool m_scanLogged = false;

    std::mutex m_runLock;
    bool m_terminate = false;
    // An eventfd that shutdown and start/stopEnumeration write to end the thread's wait.
    int m_wakeFd = -1;
    // Reports wait here for the UI thread; shutdown releases them.
    TUiThreadCaller m_uiThread;
};
