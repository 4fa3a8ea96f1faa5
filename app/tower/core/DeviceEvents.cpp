/*
 * Chooses how serial port changes will be heard and returns that choice with its event source. A
 * forced scan returns at once; a device root other than "/" takes the tree watcher, otherwise
 * udev's monitor if its control path exists. A source that fails to open falls back to Scan, with
 * the error kept in the reason.
 */
#include "DeviceEvents.h"

#include "PortNames.h"

#include <QFileInfo>

TDeviceEvents openDeviceEvents(const TDeviceEventOptions& options)
{
    TDeviceEvents events;
    // Mode keeps its default Scan here, so only the reason is set.
    if (options.forceScan) {
        events.scanReason = QStringLiteral("device events are turned off");
        return events;
    }
    QString error;
    const QString root = QString::fromStdString(podeska::deviceRoot());
    if (root != QLatin1String("/")) {
        // A fake tree: sysfs itself sends no inotify events, but plain folders do.
        events.source = openDeviceTreeEvents(root, error);
        events.mode = EDiscoveryMode::FileEvents;
    } else if (!QFileInfo::exists(options.udevControlPath)) {
        events.scanReason =
            QStringLiteral("udev is not running (no ") + options.udevControlPath + QLatin1Char(')');
        return events;
    } else {
        events.source = openUdevTtyEvents(error);
        events.mode = EDiscoveryMode::UdevEvents;
    }
    if (!events.source) {
        events.mode = EDiscoveryMode::Scan;
        events.scanReason = QStringLiteral("cannot watch for device events (") + error + QLatin1Char(')');
    }
    return events;
}
