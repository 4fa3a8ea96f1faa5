#pragma once

#include "ListenerList.h"
#include "USBSerialDeviceInfo.h"
#include "UiThread.h"

#include <QString>
#include <QThread>
#include <condition_variable>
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

// Polls the system's serial ports every 200 ms on its own thread ("USB Monitor") and reports
// USB serial devices that appear or disappear to the listeners registered for their vendor and
// product ids. Reports are handed to the UI thread one at a time; the monitor waits for each.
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

    static constexpr int kCycleSleepMs = 200;
    static inline const QString USBDeviceConnected = QStringLiteral("USBDeviceConnected");
    static inline const QString USBDeviceRemoved = QStringLiteral("USBDeviceRemoved");

    // The program's monitor, created (not started) on the first call. Thread-safe.
    static TUSBSerialDeviceMonitor* instance();
    // Stops and frees the program's monitor (program end).
    static void freeInstance();

    TUSBSerialDeviceMonitor();
    ~TUSBSerialDeviceMonitor() override;

    // Starts the polling thread (again after shutdown); does nothing while it runs.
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

    // Forget every known device and resume polling: attached devices are reported again.
    void startEnumeration();
    // Forget every known device and pause polling. Reports not yet delivered are dropped.
    void stopEnumeration();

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

    std::mutex m_runLock;
    std::condition_variable m_wake;
    bool m_terminate = false;
    // Reports wait here for the UI thread; shutdown releases them.
    TUiThreadCaller m_uiThread;
};
