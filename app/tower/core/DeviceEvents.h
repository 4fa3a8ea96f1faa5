#pragma once

#include <QString>
#include <memory>

// How the USB monitor learns that serial ports may have come or gone.
enum class EDiscoveryMode
{
    NotStarted,
    UdevEvents, // udev's netlink events for the tty subsystem
    FileEvents, // inotify on the fake device tree under a device root
    Scan        // no events: a rescan at a fixed interval
};

// A descriptor that becomes readable when serial ports may have changed. Used by one thread
// at a time.
class IDeviceEventSource
{
public:
    virtual ~IDeviceEventSource() = default;
    // For poll(): readable while events wait.
    virtual int fd() const = 0;
    // Takes every waiting event (non-blocking). What changed is not told: the caller rescans.
    virtual void takeEvents() = 0;
};

struct TDeviceEventOptions
{
    bool forceScan = false;
    // Present while udevd runs; without udevd a udev monitor never hears anything.
    QString udevControlPath;
};

struct TDeviceEvents
{
    EDiscoveryMode mode = EDiscoveryMode::Scan;
    std::unique_ptr<IDeviceEventSource> source; // null in scan mode
    QString scanReason;                         // why the scan is used, for the log
};

// udev's monitor, filtered to the tty subsystem; null with the reason in `error`.
std::unique_ptr<IDeviceEventSource> openUdevTtyEvents(QString& error);
// inotify on <root>/sys/class/tty and <root>/dev (creations, deletions, moves). A folder that
// does not exist yet is waited for through the nearest one above it that does. Null with the
// reason in `error`.
std::unique_ptr<IDeviceEventSource> openDeviceTreeEvents(const QString& root, QString& error);

// Chooses the event source for this machine: inotify on the fake tree when a device root
// (PODESKA_DEVICE_ROOT) is set, udev's monitor when udevd runs, otherwise none.
TDeviceEvents openDeviceEvents(const TDeviceEventOptions& options);
