/*
 * Maps each mixer control kind and index to the property it shows, the command value it builds and
 * the manager call that sends it. It also gives the panels their property names, fallback texts,
 * icon pictures and band captions. Indexes become wire letters by offsetting from 'A', or stored
 * numbers by adding 1. The switches in property, command and send each cover all five kinds.
 */
#include "MixerMapping.h"

#include "TowerManager.h"

#include <QCoreApplication>

namespace MixerMapping {

namespace {

QString letter(QChar first, int index)
{
    // Offsets the character code: first 'A' with index 2 gives "C".
    return QString(QChar(char16_t(first.unicode() + index)));
}

// Devices 1 to 4 use the letters A to D on the wire.
QString deviceLetter(int device)
{
    return letter(QLatin1Char('A'), device);
}

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // tr() here translates under the TMixerForm context.
    Q_DECLARE_TR_FUNCTIONS(TMixerForm)
};

} // namespace

QString channelLetter(int channel)
{
    return letter(QLatin1Char('A'), channel);
}

QString property(EMixerControl control, int index)
{
    // Channel volume 1 gives "WBVOL", device volume 2 "ACVOL", band 11 "EQLVOL"; the balance
    // ignores its index.
    switch (control) {
    case EMixerControl::ChannelVolume:
        return QLatin1Char('W') + channelLetter(index) + QStringLiteral("VOL");
    case EMixerControl::Feedback:
        return QStringLiteral("propCh") + channelLetter(index) + QStringLiteral("FeedbackControl");
    case EMixerControl::DeviceVolume:
        return QLatin1Char('A') + deviceLetter(index) + QStringLiteral("VOL");
    case EMixerControl::Band:
        return QStringLiteral("EQ") + letter(QLatin1Char('A'), index) + QStringLiteral("VOL");
    case EMixerControl::Balance:
        return QStringLiteral("EXVOL");
    }
    return {};
}

TTowerCommand command(EMixerControl control, int index, int value)
{
    switch (control) {
    case EMixerControl::ChannelVolume:
        return TowerCommands::setChannelVolume(channelLetter(index), value);
    case EMixerControl::Feedback:
        // Feedback channels go out numbered from 1, not lettered, and any nonzero value turns
        // feedback on.
        return TowerCommands::setFeedbackControl(index + 1, value != 0);
    case EMixerControl::DeviceVolume:
        return TowerCommands::setDeviceVolume(deviceLetter(index), value);
    case EMixerControl::Band:
        // The band goes out as its index from 0, unlike its property, which uses a letter.
        return TowerCommands::setEQBand(index, value);
    case EMixerControl::Balance:
        return TowerCommands::setEXVolume(value);
    }
    return {};
}

// Passes the same arguments command() builds to TTowerManager's static setters, handing the
// callback on; an unknown kind sends nothing.
bool send(EMixerControl control, int index, int value, const TTowerAsyncOperationCallback& callback)
{
    switch (control) {
    case EMixerControl::ChannelVolume:
        return TTowerManager::setChannelVolume(channelLetter(index), value, callback);
    case EMixerControl::Feedback:
        return TTowerManager::setFeedbackControl(index + 1, value != 0, callback);
    case EMixerControl::DeviceVolume:
        return TTowerManager::setDeviceVolume(deviceLetter(index), value, callback);
    case EMixerControl::Band:
        return TTowerManager::setEQBand(index, value, callback);
    case EMixerControl::Balance:
        return TTowerManager::setEXVolume(value, callback);
    }
    return false;
}

QString channelNameProperty(int channel)
{
    return QStringLiteral("CH") + channelLetter(channel) + QStringLiteral("NAME");
}

QString channelSerialProperty(int channel)
{
    return QStringLiteral("CH") + channelLetter(channel) + QStringLiteral("SERIAL");
}

QString channelActiveProperty(int channel)
{
    return QStringLiteral("Channel") + channelLetter(channel) + QStringLiteral("Active");
}

QString deviceNameProperty(int device)
{
    return QStringLiteral("AUX%1NAME").arg(device + 1);
}

QString deviceIconProperty(int device)
{
    return QStringLiteral("AUX%1ICON").arg(device + 1);
}

QString deviceActiveProperty(int device)
{
    return QStringLiteral("Aux%1Active").arg(device + 1);
}

QString channelNameText(const QString& towerName)
{
    return towerName.isEmpty() ? TTexts::tr("Microphone") : towerName;
}

QString deviceNameText(int device, const QString& towerName)
{
    // Device 0 without a tower name shows "Device 1".
    return towerName.isEmpty() ? TTexts::tr("Device %1").arg(device + 1) : towerName;
}

QString deviceImageName(const QString& icon)
{
    // There is no check against the icon list: "xyz" gives "CHANNEL_XYZ_IMAGE".
    const QString name = icon.isEmpty() ? QStringLiteral("DEFAULT") : icon.toUpper();
    return QStringLiteral("CHANNEL_") + name + QStringLiteral("_IMAGE");
}

QStringList bandCaptions()
{
    // Caption i belongs to band index i, so "100 Hz" is band 0.
    return {TTexts::tr("100 Hz"), TTexts::tr("160 Hz"),  TTexts::tr("250 Hz"),  TTexts::tr("400 Hz"),
            TTexts::tr("630 Hz"), TTexts::tr("1 kHz"),   TTexts::tr("1.6 kHz"), TTexts::tr("2.5 kHz"),
            TTexts::tr("4 kHz"),  TTexts::tr("6.3 kHz"), TTexts::tr("10 kHz"),  TTexts::tr("16 kHz")};
}

} // namespace MixerMapping
