/*
 * Tests the helpers behind the microphone panels: the picture name chosen from a serial's type
 * letter and an active flag, the battery picture from a level, and the tooltip text built from
 * channel, name, serial and firmware version.
 */
#include "MicUtils.h"

#include <gtest/gtest.h>

TEST(MicUtils, PictureNameFollowsTheSerialsFirstCharacterAndTheActiveFlag)
{
    struct Case
    {
        const char* serial;
        bool active;
        const char* picture;
    };
    // An upper-case T at the start gives the teacher picture and an upper-case H the student one.
    // Any other start, including an empty serial, gives the both-microphones picture, and an
    // inactive channel gets the disabled variant of each.
    const Case cases[] = {
        {"T1234567", true, "TeacherMic32Image"},
        {"T1234567", false, "TeacherMicDisabled32Image"},
        {"H7654321", true, "StudentMic32Image"},
        {"H7654321", false, "StudentMicDisabled32Image"},
        {"", true, "BothMics32Image"},
        {"", false, "BothMicsDisabled32Image"},
        {"X00", true, "BothMics32Image"},
        {"t1234567", true, "BothMics32Image"}, // the type letter is upper case
        {"1T", false, "BothMicsDisabled32Image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(micImageName(micTypeFromSerial(QString::fromLatin1(c.serial)), c.active),
                  QLatin1String(c.picture))
            << c.serial << " active " << c.active;
}

TEST(MicUtils, BatteryPictureOnlyShowsTheLevelOfAnActiveChannel)
{
    for (int level = 0; level <= 5; ++level)
        EXPECT_EQ(batteryImageName(true, level), QStringLiteral("BatLevel%1").arg(level));
    // Levels outside 0 to 5 fall back to the empty battery. An inactive channel shows the empty
    // battery at any level.
    for (int level : {6, 7, -1})
        EXPECT_EQ(batteryImageName(true, level), QStringLiteral("BatLevel0")) << level;
    EXPECT_EQ(batteryImageName(false, 3), QStringLiteral("BatLevel0"));
}

TEST(MicUtils, HintDropsTheFirstAndLastCharacterOfTheSerial)
{
    // From T0012345X the first and last characters are dropped, leaving 0012345. Each field sits
    // on its own line after its label.
    EXPECT_EQ(micChannelHint(QLatin1Char('A'), QStringLiteral("Front"), QStringLiteral("T0012345X"),
                             QStringLiteral("1.04")),
              QStringLiteral("Channel: A\nName: Front\nSerial: 0012345\nFirmware Version: 1.04"));
    // A channel without a microphone reports nothing; short serials leave nothing to show.
    for (const char* serial : {"", "T", "TX"})
        EXPECT_EQ(micChannelHint(QLatin1Char('C'), {}, QString::fromLatin1(serial), {}),
                  QStringLiteral("Channel: C\nName: \nSerial: \nFirmware Version: "))
            << serial;
}
