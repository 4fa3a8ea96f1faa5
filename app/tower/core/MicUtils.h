#pragma once

#include <QString>

// The kind of wireless microphone on a channel, told by the first character of its serial.
enum class EMicType
{
    Teacher,
    Student,
    Both
};

// "T..." is a teacher microphone, "H..." a student microphone; anything else (an empty serial
// included) may be either.
EMicType micTypeFromSerial(const QString& serial);

// The name of the 32-pixel picture of a microphone of `type`, in colour when `active`.
QString micImageName(EMicType type, bool active);

// The battery level shown for a channel: the tower's level (0 to 5) while the channel is active;
// 0 for an inactive channel and for the levels 6 and 7.
int shownBatteryLevel(bool active, int level);
// The battery picture of a channel: "BatLevel" followed by its shown level.
QString batteryImageName(bool active, int level);

// The tooltip of a channel: its letter, name, serial without its first and last character, and
// firmware version, one to a line.
QString micChannelHint(QChar letter, const QString& name, const QString& serial, const QString& version);
