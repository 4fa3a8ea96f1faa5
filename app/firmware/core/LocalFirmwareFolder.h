#pragma once

#include "FirmwareFileRules.h"
#include "UpdateList.h"

#include <QString>

// The images kept in the application data folder.
namespace LocalFirmwareFolder {

// "7314_*.bin.qbm" or "8251_*.bin.qbm" for the tower's firmware major version; empty when no
// image is looked for.
QString fileMask(const TFirmwareFileRules& rules);

// Adds the folder's images for the tower to the list (local, with their sizes), in name order.
// An image for whose locale a higher version is listed already is left out.
void scan(const QString& folder, const TFirmwareFileRules& rules, TFirmwareUpdateList& list);

// Drops the local images whose locale has a higher version listed from the list, and deletes the
// superseded images from the folder (removeSuperseded).
void cleanUp(const QString& folder, const TFirmwareFileRules& rules, TFirmwareUpdateList& list);

// Deletes the images in the folder for whose locale an image of a higher version is in the folder
// too and is a firmware file (valid name, "oxem" header). An image is never deleted for a newer one
// that is only listed by the server: the download may fail, and the tower then still has one.
void removeSuperseded(const QString& folder, const TFirmwareFileRules& rules);

} // namespace LocalFirmwareFolder
