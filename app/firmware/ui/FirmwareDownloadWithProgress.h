#pragma once

#include "UpdateManager.h"

class QWidget;

// Downloads an image while the progress window shows "Downloading update file. Please wait..."
// over `parent`, its bar running up to the image's size; the window closes whatever the result.
EUpdateResult downloadFirmwareWithProgress(QWidget* parent, TUpdateManager& manager,
                                           const TFirmwareUpdateFileDetails& fileDetails);
