#pragma once

#include <QIcon>
#include <QString>

// The panel's 32-by-32 icon list, drawn at run time.
int buttonIconCount();
// The icon at `index`, or a null icon outside the list (-1: none).
QIcon buttonIcon(int index);
// A short name for lists and screen readers.
QString buttonIconName(int index);
