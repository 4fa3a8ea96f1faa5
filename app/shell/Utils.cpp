/*
 * Builds the per-user data folder for a sub-path, turning backslashes into slashes, creates it and
 * returns it ending with a slash.
 */
#include "Utils.h"

#include <QDir>
#include <QStandardPaths>

QString appDataFolder(const QString& subPath)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString sub = subPath;
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString folder = QDir::cleanPath(base + QLatin1Char('/') + sub);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/');
}
