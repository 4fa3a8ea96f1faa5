#pragma once

#include "VersionNumber.h"

#include <QString>
#include <QtGlobal>

class TFirmwareFileRules;

// One available firmware image: a file in the application data folder or an entry of the update
// server's list.
class TFirmwareUpdateFileDetails
{
public:
    TFirmwareUpdateFileDetails() = default;
    // The locale and version come from the name, read with the given rules; not local.
    TFirmwareUpdateFileDetails(const QString& filename, const TFirmwareFileRules& rules);

    QString filename;    // without folder
    QString locale;      // as written in the name, e.g. "EN-US"
    qint64 filesize = 0; // from the local file or the server's list
    TVNVersionNumber version;
    bool isLocal = false;
    QString description; // release notes from the server's list
};
