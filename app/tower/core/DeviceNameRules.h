#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// What the tower accepts as the name of itself or of an audio device, the icons of the audio
// devices, and the order in which the device names window writes them.
namespace DeviceNameRules {

constexpr int kMaxNameLength = 12;
constexpr int kAuxDeviceCount = 4;

// A key the name fields take: printable ASCII 32 to 126 except the double quote (the tower's
// command line would end the name there), and the control keys select all (1), copy (3),
// backspace (8), paste (22) and cut (24).
bool isAcceptedKey(char16_t key);
// The text without the characters a name may not hold; `dropped` (optional) tells whether any went.
QString filteredText(const QString& text, bool* dropped = nullptr);
// "1 Character Remaining" or "<n> Characters Remaining" for a name of `length` characters.
QString remainingText(int length);

// Icon names stored in the tower, by the entry of the icon choice: DEFAULT, DVD, MP3, CD, TV,
// COMPUTER.
const QStringList& auxIconNames();
// The entry for a stored icon name, compared in upper case; any other name is entry 0.
int auxIconIndex(const QString& storedName);
// The stored name of an entry; DEFAULT for an entry out of range.
QString auxIconName(int index);

// One write of the device names window: the name or the icon of device 1 to 4.
struct TAuxDeviceWrite
{
    int deviceNum = 0;
    bool icon = false;
    QString text;
    bool operator==(const TAuxDeviceWrite&) const = default;
};
// Name 1, icon 1, name 2, ... icon 4, from four names and four icon names.
std::vector<TAuxDeviceWrite> auxDeviceWrites(const QStringList& names, const QStringList& icons);

} // namespace DeviceNameRules
