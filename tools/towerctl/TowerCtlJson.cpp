/*
 * Builds the JSON towerctl prints with --json: which commands accept it, which fields each command
 * may report, error names for exit codes, and the status and summary objects read from the tower
 * manager's properties. The summary gives each property a JSON type. Flag bits become booleans,
 * identifying text stays a string, levels and short integers become numbers, and everything else
 * stays text. The status object picks a fixed set of properties, each null when missing or not
 * numeric.
 */
#include "TowerCtlJson.h"

#include "PortNames.h"
#include "TowerCtl.h"
#include "TowerManager.h"
#include "TowerSummary.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// A bit of the system or status word (the tower manager stores it as "1" or "0").
bool isFlag(const QString& name)
{
    // A property is a flag when it appears in either the system or the status word's bit table.
    for (const ETowerFlagWord word : {ETowerFlagWord::System, ETowerFlagWord::Status}) {
        for (const TTowerFlagEntry& entry : towerFlagTable(word)) {
            if (entry.property == name)
                return true;
        }
    }
    return false;
}

// A battery level or a raw flag word: a number.
bool isLevel(const QString& name)
{
    // The property holding a whole system, status or battery word counts as a level, and so does
    // each entry of the battery table.
    for (const ETowerFlagWord word :
         {ETowerFlagWord::System, ETowerFlagWord::Status, ETowerFlagWord::Battery}) {
        if (towerFlagWordProperty(word) == name)
            return true;
    }
    for (const TTowerFlagEntry& entry : towerFlagTable(ETowerFlagWord::Battery)) {
        if (entry.property == name)
            return true;
    }
    return false;
}

// Items that are text even when the tower's text is all digits (a room named "12").
bool isText(const QString& name)
{
    // Matches exactly LOCALE, or any name ending in NAME, ICON, SERIAL or VERSION, in any case.
    // For example, "RoomName" with value "12" stays the string "12".
    static const QRegularExpression text(QStringLiteral("^LOCALE$|(NAME|ICON|SERIAL|VERSION)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return text.match(name).hasMatch();
}

QJsonValue typedTowerProperty(const QString& name, const QString& value)
{
    // Flags are tested first: "1" gives true and "0" gives false, and text that is not a number
    // also gives false.
    if (isFlag(name))
        return value.trimmed().toInt() != 0;
    if (isText(name))
        return value;
    // The pattern allows an optional minus, no leading zeros and at most nine digits. So "007" and
    // "1234567890" stay text unless the property is a level.
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]{0,8})$"));
    // Levels are converted whatever their form. If the conversion fails, for example on an empty
    // value, the original text is kept.
    if (isLevel(name) || integer.match(value).hasMatch()) {
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        if (ok)
            return number;
    }
    return value;
}

} // namespace

bool towerCtlTakesJson(const QString& command, const QStringList& args)
{
    // firmware accepts JSON only when "check" appears anywhere among its arguments.
    return command == QLatin1String("status") || command == QLatin1String("summary") ||
           (command == QLatin1String("firmware") && args.contains(QLatin1String("check")));
}

QStringList towerCtlJsonFields(const QString& command)
{
    if (command == QLatin1String("status"))
        return {QStringLiteral("towerCount"), QStringLiteral("tower")};
    if (command == QLatin1String("summary"))
        return {QStringLiteral("towerCount"), QStringLiteral("port"), QStringLiteral("properties")};
    // Any other command gets the firmware check fields.
    return {QStringLiteral("towerCount"),      QStringLiteral("port"),
            QStringLiteral("currentVersion"),  QStringLiteral("locale"),
            QStringLiteral("updateAvailable"), QStringLiteral("newestVersion"),
            QStringLiteral("update"),          QStringLiteral("server"),
            QStringLiteral("serverReached")};
}

QString towerCtlErrorCode(int exitCode)
{
    switch (exitCode) {
    case ExitUsage:
        return QStringLiteral("usage");
    case ExitNoTower:
        return QStringLiteral("noTower");
    case ExitManyTowers:
        return QStringLiteral("severalTowers");
    case ExitNoAnswer:
        return QStringLiteral("noAnswer");
    case ExitPortFailed:
        return QStringLiteral("portFailed");
    case ExitServer:
        return QStringLiteral("serverUnreachable");
    case ExitUpdateFailed:
        return QStringLiteral("updateFailed");
    case ExitInterrupted:
        return QStringLiteral("interrupted");
    // Codes not listed, ExitOk included, map to "failed".
    default:
        return QStringLiteral("failed");
    }
}

QJsonObject towerStatusJson()
{
    const TTowerManagerCore* core = TTowerManager::instance();
    // Without a tower manager the properties are empty, so every property-based field comes out
    // null.
    const TUSBSerialDeviceInfo::TPropertyList properties =
        core ? core->properties() : TUSBSerialDeviceInfo::TPropertyList();
    const auto known = [&](const QString& name) -> const TUSBSerialDeviceInfo::TProperty* {
        const auto it = properties.find(name);
        return it == properties.end() ? nullptr : &it->second;
    };
    const auto text = [&](const char* name) -> QJsonValue {
        const auto* p = known(QLatin1String(name));
        return p ? QJsonValue(p->value) : QJsonValue(QJsonValue::Null);
    };
    const auto number = [&](const QString& name) -> QJsonValue {
        const auto* p = known(name);
        bool ok = false;
        // A missing property or a non-integer value gives null: "85" gives 85, while "" gives
        // null.
        const int value = p ? p->value.trimmed().toInt(&ok) : 0;
        return ok ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
    };
    const auto flag = [&](const QString& name) -> QJsonValue {
        const QJsonValue value = number(name);
        // A missing flag stays null rather than false; a present number gives true when non-zero.
        return value.isNull() ? value : QJsonValue(value.toInt() != 0);
    };

    const int port = TTowerManager::devicePort();
    QJsonArray channels;
    // Five channels, A to E, each reading Channel<X>Active and Channel<X>Battery.
    for (const char channel : {'A', 'B', 'C', 'D', 'E'}) {
        const QString ch = QString(QLatin1Char(channel));
        channels.append(QJsonObject{
            {QStringLiteral("channel"), ch},
            {QStringLiteral("microphoneOn"), flag(QStringLiteral("Channel%1Active").arg(ch))},
            {QStringLiteral("battery"), number(QStringLiteral("Channel%1Battery").arg(ch))},
        });
    }
    return QJsonObject{
        {QStringLiteral("port"), port},
        {QStringLiteral("device"), QString::fromStdString(podeska::comPortDevicePath(port))},
        {QStringLiteral("name"), text("NAME")},
        {QStringLiteral("firmwareVersion"), text("FWVERSION")},
        {QStringLiteral("dspVersion"), text("DSPVERSION")},
        {QStringLiteral("serialNumber"), text("SERIAL")},
        {QStringLiteral("locale"), TTowerManager::towerLocale()},
        {QStringLiteral("masterVolume"), number(QStringLiteral("MVOL"))},
        {QStringLiteral("muted"), flag(QStringLiteral("Mute"))},
        {QStringLiteral("locked"), flag(QStringLiteral("Locked"))},
        {QStringLiteral("triggerMode"), flag(QStringLiteral("TriggerMode"))},
        {QStringLiteral("torvikBox"), flag(QStringLiteral("TorvikBoxPresent"))},
        {QStringLiteral("channels"), channels},
    };
}

QJsonObject towerSummaryJson()
{
    QJsonObject properties;
    // Every property is included with its inferred type. Without a tower manager the object is
    // empty.
    if (const TTowerManagerCore* core = TTowerManager::instance()) {
        for (const auto& [name, property] : core->properties())
            properties.insert(name, typedTowerProperty(name, property.value));
    }
    return properties;
}
