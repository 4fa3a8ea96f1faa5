#pragma once

#include <QIcon>
#include <QPixmap>

// The lesson capture pictures, drawn at run time so they scale with the screen.

// Tray icon by index: 0 idle, 1 and 2 recording (alternating), 3 and 4 paused (alternating).
QIcon trayPicture(int index);
// RecordBttn: 0 red dot, 1 grey dot, 2 and 3 the paused blink.
QIcon recordButtonPicture(int index);
// The countdown page's big number (3, 2, 1).
QPixmap countdownPicture(int count, int size = 160);
// The Activity button: the number of background tasks, 0 to 9 (9 for nine or more).
QIcon activityBadgePicture(int count);
// The stop button of an activity entry.
QIcon stopTaskPicture();
