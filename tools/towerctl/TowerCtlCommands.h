#pragma once

#include "TowerManagerCore.h"

#include <QString>
#include <QStringList>
#include <functional>

// The settings towerctl can change: one row per command of the tower's table.
struct TTowerCtlSetting
{
    QString name;     // as typed after "set"
    QString synopsis; // its arguments, for --help
    int argCount;     // -1: the rest of the line (names)
    // Sends the command; returns false with `error` set when the arguments are wrong, or with
    // an empty `error` when the manager refused it.
    std::function<bool(TTowerManagerCore&, const QStringList& args, const TTowerAsyncOperationCallback&,
                       QString& error)>
        send;
    // The property that holds the new value afterwards ("" when none); may depend on the args.
    std::function<QString(const QStringList& args)> property;
};

const QList<TTowerCtlSetting>& towerCtlSettings();
const TTowerCtlSetting* findTowerCtlSetting(const QString& name);

// "on"/"off", "1"/"0", "true"/"false", "yes"/"no".
bool parseTowerCtlSwitch(const QString& text, bool& value);
