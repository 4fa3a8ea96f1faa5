#pragma once

#include "UpdateManager.h"

#include <QString>
#include <functional>

class QWidget;

// What the windows that start a firmware update share: the support page named in their error
// texts, the texts themselves, the choice of an update file and a download with the progress
// window that reports its own failure.

// The maker's support page (the update server's address, as the update window names it).
QString firmwareSupportWebPage();
// "The update server could not be contacted. ..." with the support page.
QString updateServerErrorText();
// "The file you selected is not a valid Velunor device firmware file."
QString invalidFirmwareFileText();

// The open dialog for an update file ("Select Update File", "Update Files (*.qbm)", existing
// files only), starting at the option lastUpdateFileName or in the desktop folder. Empty when
// cancelled. The option is not changed.
QString chooseUpdateFile(QWidget* parent);

// Stands in for the system's open dialog (tests): gets the parent, the title, the path the dialog
// starts at and the filter; returns the chosen path or empty. Empty hook: the system's dialog.
using TUpdateFileDialog = std::function<QString(QWidget* parent, const QString& title,
                                                const QString& startPath, const QString& filter)>;
void setUpdateFileDialog(TUpdateFileDialog dialog);

// Downloads the image with the progress window over `parent`; on failure shows the update
// server error box. True when the image is now in the data folder.
bool downloadFirmwareOrTell(QWidget* parent, TUpdateManager& manager,
                            const TFirmwareUpdateFileDetails& details);

// Places the chosen image in the data folder (copyFileToAppDataFolder); on failure shows why.
// The image's file name there, or empty.
QString placeImageOrTell(const QString& chosen);
