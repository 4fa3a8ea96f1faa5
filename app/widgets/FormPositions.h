#pragma once

class QWidget;
class TAppOptions;

// Remembered window positions: the options keep the numbers, these put windows there and back.

// Places a window at its remembered position (shows it when one is remembered); without one,
// centres it on its owner window or on the primary screen.
void restoreFormPosition(TAppOptions& options, QWidget* window);
// Stores the window's current geometry under its object name, then saves the options.
void saveFormPosition(TAppOptions& options, const QWidget* window);
