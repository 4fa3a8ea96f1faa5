#pragma once

#include "TowerCommands.h"
#include "TowerListeners.h"

#include <QString>
#include <QStringList>

// The mixer's controls and the tower: which property each control shows, which command it sends,
// and the texts and pictures it falls back on. No widgets here.

// The kinds of control that write to the tower. `index` counts from 0 in every kind: channel
// 0 to 4 (A to E), device 0 to 3 (Audio 1 to 4), band 0 to 11 (100 Hz to 16 kHz); the balance
// has only index 0.
enum class EMixerControl
{
    ChannelVolume,
    Feedback, // value 0 or 1
    DeviceVolume,
    Band,
    Balance
};

namespace MixerMapping {

constexpr int kChannels = 5;
constexpr int kDevices = 4;
constexpr int kBands = 12;

// Slider ranges.
constexpr int kChannelMax = 10;
constexpr int kDeviceMax = 30;
constexpr int kDeviceTick = 2;
constexpr int kBandMin = -12;
constexpr int kBandMax = 12;
constexpr int kBalanceMax = 30;

// "A" to "E".
QString channelLetter(int channel);

// The property a control shows.
QString property(EMixerControl control, int index);
// The command a control sends for `value`.
TTowerCommand command(EMixerControl control, int index, int value);
// Sends that command through the tower manager; true when it was written and its answer is awaited.
bool send(EMixerControl control, int index, int value, const TTowerAsyncOperationCallback& callback);

// What a channel panel shows besides its volume.
QString channelNameProperty(int channel);   // "CHANAME" ...
QString channelSerialProperty(int channel); // "CHASERIAL" ...
QString channelActiveProperty(int channel); // "ChannelAActive" ...
// What a device panel shows besides its volume.
QString deviceNameProperty(int device);   // "AUX1NAME" ...
QString deviceIconProperty(int device);   // "AUX1ICON" ...
QString deviceActiveProperty(int device); // "Aux1Active" ...

// The name shown for a channel or device: the tower's, or "Microphone" / "Device <n>" without one.
QString channelNameText(const QString& towerName);
QString deviceNameText(int device, const QString& towerName);
// The picture of a device icon: "CHANNEL_" + the icon in upper case + "_IMAGE"; "DEFAULT" without one.
QString deviceImageName(const QString& icon);
// The twelve band captions, lowest first.
QStringList bandCaptions();

} // namespace MixerMapping
