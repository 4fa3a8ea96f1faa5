#pragma once

#include <QString>

// Per-user application data folder for a sub-path such as "Velunor\\VNPodeska"
// ($XDG_DATA_HOME/Velunor/VNPodeska/ here), created if missing, ending with "/".
QString appDataFolder(const QString& subPath);

// The sub-path of every file the program keeps.
inline const QString PodeskaSubPath = QStringLiteral("Velunor\\VNPodeska");
