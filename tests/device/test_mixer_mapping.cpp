// The mixer's controls against the tower's properties and commands.
#include "MixerMapping.h"

#include <gtest/gtest.h>

namespace {

// Checks, row by row, that each mixer control maps to the tower property it reads and to the
// command text that writes it. Each row pairs a control kind, an index and a value with the
// expected property name and command. The first test runs every row through property() and
// command(). The other two check the panel property names and the fallback texts and image names
// used when the tower's text is empty.
struct Row
{
    EMixerControl control;
    // Zero-based: ChannelVolume index 4 is the fifth channel, whose property letter is E in the
    // rows below.
    int index;
    int value;
    const char* property;
    const char* sent; // without its carriage return
};

// The first and last control of every kind, and the values at the ends of their ranges.
const Row kRows[] = {
    {EMixerControl::ChannelVolume, 0, 0, "WAVOL", "?WAVOL=0"},
    {EMixerControl::ChannelVolume, 4, 10, "WEVOL", "?WEVOL=10"},
    {EMixerControl::Feedback, 0, 1, "propChAFeedbackControl", "SetFBA 1"},
    {EMixerControl::Feedback, 4, 0, "propChEFeedbackControl", "SetFBE 0"},
    {EMixerControl::DeviceVolume, 0, 30, "AAVOL", "?AAVOL=30"},
    {EMixerControl::DeviceVolume, 3, 2, "ADVOL", "?ADVOL=2"},
    {EMixerControl::Band, 0, -12, "EQAVOL", "?EQAVOL=-12"},
    {EMixerControl::Band, 11, 12, "EQLVOL", "?EQLVOL=12"},
    {EMixerControl::Balance, 0, 14, "EXVOL", "?EXVOL=14"},
};

TEST(MixerMapping, EveryControlReadsTheTowerValueThatItsCommandWrites)
{
    for (const Row& row : kRows) {
        // Labels any failure with the row's command, so a failing row can be told apart from the
        // others.
        SCOPED_TRACE(row.sent);
        EXPECT_EQ(MixerMapping::property(row.control, row.index), QLatin1String(row.property));
        const TTowerCommand command = MixerMapping::command(row.control, row.index, row.value);
        // command() must append the carriage return itself, so row 0 has to produce exactly
        // "?WAVOL=0\r".
        EXPECT_EQ(command.text, QLatin1String(row.sent) + QLatin1Char('\r'));
        // The answer lands where the control reads (the balance's command names its property itself).
        if (row.control != EMixerControl::Balance) {
            EXPECT_EQ(command.pendingPropertyId, QLatin1String(row.property));
        }
    }
}

TEST(MixerMapping, PanelPropertiesFollowTheChannelLetterOrTheDeviceNumber)
{
    // Channels take a letter (2 gives C). Devices take a one-based number, so device 0 gives AUX1.
    EXPECT_EQ(MixerMapping::channelNameProperty(2), QStringLiteral("CHCNAME"));
    EXPECT_EQ(MixerMapping::channelSerialProperty(4), QStringLiteral("CHESERIAL"));
    EXPECT_EQ(MixerMapping::channelActiveProperty(1), QStringLiteral("ChannelBActive"));
    EXPECT_EQ(MixerMapping::deviceNameProperty(0), QStringLiteral("AUX1NAME"));
    EXPECT_EQ(MixerMapping::deviceIconProperty(3), QStringLiteral("AUX4ICON"));
    EXPECT_EQ(MixerMapping::deviceActiveProperty(2), QStringLiteral("Aux3Active"));
}

TEST(MixerMapping, EmptyTowerTextsFallBackToTheDefaults)
{
    // A null string is an empty tower text. A channel falls back to a fixed word, while a device
    // falls back to its one-based number, so 3 gives "Device 4".
    EXPECT_EQ(MixerMapping::channelNameText(QString()), QStringLiteral("Microphone"));
    EXPECT_EQ(MixerMapping::channelNameText(QStringLiteral("Lectern")), QStringLiteral("Lectern"));
    EXPECT_EQ(MixerMapping::deviceNameText(3, QString()), QStringLiteral("Device 4"));
    EXPECT_EQ(MixerMapping::deviceNameText(0, QStringLiteral("Beamer")), QStringLiteral("Beamer"));

    const struct
    {
        const char* icon;
        const char* image;
    } icons[] = {
        {"", "CHANNEL_DEFAULT_IMAGE"},
        {"dvd", "CHANNEL_DVD_IMAGE"},
        {"Computer", "CHANNEL_COMPUTER_IMAGE"},
        {"MP3", "CHANNEL_MP3_IMAGE"},
    };
    // The icon match ignores case, since "dvd" and "MP3" both resolve. An empty icon gives the
    // default image.
    for (const auto& i : icons)
        EXPECT_EQ(MixerMapping::deviceImageName(QLatin1String(i.icon)), QLatin1String(i.image)) << i.icon;
}

} // namespace
