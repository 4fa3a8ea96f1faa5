#pragma once

#include <QString>

class QWidget;

// The ways into a firmware update that every window shares (the main window's update commands,
// the recovery window, the device language change).

// Places `source` in the update manager's data folder (under the manufacturing name when the
// tower reports no version and manufacturing mode is on); no copy when it lies there already.
// False with the text to show in `error`.
bool copyFileToAppDataFolder(const QString& source, QString& destination, QString& error);

// Loads `imageFileName`, a file name in the update manager's data folder, into the tower on COM
// `portNumber`: places keyset1.txt in the data folder (an error box and false when it cannot),
// then shows the "Update" window modally over `parent`, which checks what must hold (one tower, no
// recording, power) when the user starts. True when the update succeeded; the caller then tells
// the main window that the update is completing.
bool performUpdate(QWidget* parent, int portNumber, const QString& imageFileName);
