#include "DeviceEvents.h"

#include <cerrno>
#include <cstring>
#include <libudev.h>

namespace {

class TUdevTtyEvents : public IDeviceEventSource
{
public:
    TUdevTtyEvents(udev* context, udev_monitor* monitor) : m_udev(context), m_monitor(monitor) {}
    ~TUdevTtyEvents() override
    {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }
    TUdevTtyEvents(const TUdevTtyEvents&) = delete;
    TUdevTtyEvents& operator=(const TUdevTtyEvents&) = delete;

    int fd() const override { return udev_monitor_get_fd(m_monitor); }

    void takeEvents() override
    {
        // Bounded, so a flood cannot hold off the rescan; what is left wakes the next poll().
        for (int i = 0; i < 256; ++i) {
            udev_device* device = udev_monitor_receive_device(m_monitor);
            if (!device)
                return; // nothing left, or a lost batch (ENOBUFS): the rescan covers both
            udev_device_unref(device);
        }
    }

private:
    udev* m_udev;
    udev_monitor* m_monitor;
};

QString errnoText(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::unique_ptr<IDeviceEventSource> openUdevTtyEvents(QString& error)
{
    udev* context = udev_new();
    if (!context) {
        error = errnoText("udev_new");
        return nullptr;
    }
    // "udev" events come after udevd has run its rules, so the device is complete in sysfs.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
        error = errnoText("udev_monitor_new_from_netlink");
        udev_unref(context);
        return nullptr;
    }
    auto events = std::make_unique<TUdevTtyEvents>(context, monitor);
    int rc = udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr);
    if (rc >= 0)
        rc = udev_monitor_enable_receiving(monitor);
    if (rc < 0) {
        errno = -rc;
        error = errnoText("udev monitor");
        return nullptr;
    }
    return events;
}
