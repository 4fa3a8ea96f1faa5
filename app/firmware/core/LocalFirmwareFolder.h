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
// An image for whose locale a higher version is listed already is deleted, as the clean-up would.
void scan(const QString& folder, const TFirmwareFileRules& rules, TFirmwareUpdateList& list);

// Deletes the local images whose locale has a higher version listed, and drops them from the list.
void cleanUp(const QString& folder, TFirmwareUpdateList& list);

} // namespace LocalFirmwareFolder
