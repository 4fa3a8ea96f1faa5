#pragma once

#include <QPixmap>
#include <QString>

// A picture of the about or welcome window by name ("about", "welcome", "welcome_settings"), drawn
// at twice the size on displays above 100 %; null when there is no such picture.
QPixmap shellPicture(const QString& name);
