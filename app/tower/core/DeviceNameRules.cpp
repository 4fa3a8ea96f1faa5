/*
 * Carries out the rules the header states: key and paste filtering for name fields, the
 * remaining-length caption, mapping between icon entries and stored icon names, and the fixed
 * order of the device names window's writes. No state is kept apart from the icon list, which is
 * built once on first use.
 */
#include "DeviceNameRules.h"

#include <QCoreApplication>

namespace DeviceNameRules {

bool isAcceptedKey(char16_t key)
{
    switch (key) {
    case 1:  // select all
    case 3:  // copy
    case 8:  // backspace
    case 22: // paste
    case 24: // cut
        return true;
    default:
        return key >= 32 && key <= 126 && key != u'"';
    }
}

QString filteredText(const QString& text, bool* dropped)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // The extra check keeps pasted or typed text from holding the control codes that
        // isAcceptedKey lets through as keys.
        if (c.unicode() >= 32 && isAcceptedKey(c.unicode()))
            kept.append(c);
    }
    if (dropped)
        *dropped = kept.size() != text.size();
    return kept;
}

QString remainingText(int length)
{
    // Only exactly one left takes the singular: a length of 11 gives "1 Character Remaining",
    // while 12 gives "0 Characters Remaining".
    const int left = kMaxNameLength - length;
    return left == 1 ? QCoreApplication::translate("DeviceNameRules", "1 Character Remaining")
                     : QCoreApplication::translate("DeviceNameRules", "%1 Characters Remaining").arg(left);
}

const QStringList& auxIconNames()
{
    static const QStringList names = {QStringLiteral("DEFAULT"), QStringLiteral("DVD"),
                                      QStringLiteral("MP3"),     QStringLiteral("CD"),
                                      QStringLiteral("TV"),      QStringLiteral("COMPUTER")};
    return names;
}

int auxIconIndex(const QString& storedName)
{
    const qsizetype i = auxIconNames().indexOf(storedName.toUpper());
    return i < 0 ? 0 : int(i);
}

QString auxIconName(int index)
{
    return index >= 0 && index < auxIconNames().size() ? auxIconNames()[index] : auxIconNames().first();
}

std::vector<TAuxDeviceWrite> auxDeviceWrites(const QStringList& names, const QStringList& icons)
{
    std::vector<TAuxDeviceWrite> writes;
    // value() turns a missing entry into empty text, so shorter lists still give eight writes.
    for (int i = 0; i < kAuxDeviceCount; ++i) {
        writes.push_back({i + 1, false, names.value(i)});
        writes.push_back({i + 1, true, icons.value(i)});
    }
    return writes;
}

} // namespace DeviceNameRules
