/*
 * Reads battery facts from the kernel's power-supply folders below a root that can be moved for
 * tests. Each subfolder is checked for being a present system battery with a valid capacity. The
 * results are merged: discharging if any battery discharges, and the lowest capacity as the level.
 * isBatteryLow then decides from that merged state alone.
 */
#include "BatteryState.h"

#include <QDir>
#include <QFile>

namespace {

QString supplyFolder()
{
    QString root = qEnvironmentVariable("PODESKA_DEVICE_ROOT");
    // With PODESKA_DEVICE_ROOT=/tmp/dev the folder is /tmp/dev/sys/class/power_supply.
    if (root.isEmpty())
        root = QStringLiteral("/");
    return QDir(root).filePath(QStringLiteral("sys/class/power_supply"));
}

QString readAttribute(const QDir& supply, const QString& name)
{
    QFile file(supply.filePath(name));
    // A missing attribute reads as an empty string. An empty "present" or "scope" therefore does
    // not exclude a supply, but an empty "type" does.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

} // namespace

TBatteryState readBatteryState()
{
    TBatteryState state;
    const QDir folder(supplyFolder());
    const QStringList supplies =
        folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : supplies) {
        const QDir supply(folder.filePath(name));
        if (readAttribute(supply, QStringLiteral("type")) != QLatin1String("Battery") ||
            readAttribute(supply, QStringLiteral("present")) == QLatin1String("0") ||
            readAttribute(supply, QStringLiteral("scope")) == QLatin1String("Device"))
            continue;
        bool ok = false;
        const int capacity = readAttribute(supply, QStringLiteral("capacity")).toInt(&ok);
        // An unreadable capacity or one outside 0..100 drops the supply, so it never counts
        // towards `present`.
        if (!ok || capacity < 0 || capacity > 100)
            continue;
        // Laptops with two batteries drain one at a time while the other reports itself idle, so
        // the computer is on battery when any of them discharges.
        if (readAttribute(supply, QStringLiteral("status")) == QLatin1String("Discharging"))
            state.discharging = true;
        // The first battery sets the level and later ones can only lower it: 80 then 35 gives 35.
        state.percent = state.present ? qMin(state.percent, capacity) : capacity;
        state.present = true;
    }
    return state;
}

bool isBatteryLow(const TBatteryState& state, int percent)
{
    // The comparison is strict: at 20 % with a limit of 20 the battery is not low. Mains power or
    // no battery is never low.
    return state.present && state.discharging && state.percent < percent;
}
