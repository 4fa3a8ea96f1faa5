#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

// The fields of towerctl's --json documents; towerctl.1 (JSON OUTPUT) describes each one.

// Whether the command and its arguments take --json: "status", "summary", "firmware check".
bool towerCtlTakesJson(const QString& command, const QStringList& args);
// The fields of a command's document besides the common ones.
QStringList towerCtlJsonFields(const QString& command);
// The "error" code for an exit status: "usage", "noTower", "severalTowers", ...
QString towerCtlErrorCode(int exitCode);

// The attached tower's main properties, as "towerctl status" shows them; null where the tower
// has not reported a value.
QJsonObject towerStatusJson();
// Every property the tower reported, typed: flags as Booleans, levels and numbers as numbers,
// names, serial numbers and versions as the tower's text.
QJsonObject towerSummaryJson();
