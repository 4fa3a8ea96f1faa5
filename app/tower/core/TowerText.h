#pragma once

#include <QString>

// Text helpers shared by the tower protocol code.

// A decimal integer read as 64 bits and then used as a 32-bit word (the upper bits are dropped);
// `fallback` when the text is not a decimal number.
qint32 towerWordValue(const QString& text, qint32 fallback);

// A decimal 32-bit integer; `fallback` when the text is not one.
int towerIntValue(const QString& text, int fallback = 0);

// The text without white space and control characters at either end.
QString towerTrimmed(const QString& text);
