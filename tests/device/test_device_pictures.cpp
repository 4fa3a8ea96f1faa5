/*
 * Checks the device picture lookup. Each known name gives a drawing of fixed size at scale 1 and a
 * doubled drawing at scale 2 that takes the same room. Names match regardless of case, and names
 * it does not know give a null pixmap.
 */
#include "DevicePictures.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// These are the names the window tests compare labels against. The six battery levels stop at 5
// and are drawn 32 by 16; every other picture is 32 by 32.
const char* const kPictures[] = {
    "TeacherMic32Image",
    "TeacherMicDisabled32Image",
    "StudentMic32Image",
    "StudentMicDisabled32Image",
    "BothMics32Image",
    "BothMicsDisabled32Image",
    "CHANNEL_DEFAULT_IMAGE",
    "CHANNEL_DVD_IMAGE",
    "CHANNEL_MP3_IMAGE",
    "CHANNEL_CD_IMAGE",
    "CHANNEL_TV_IMAGE",
    "CHANNEL_COMPUTER_IMAGE",
    "BatLevel0",
    "BatLevel1",
    "BatLevel2",
    "BatLevel3",
    "BatLevel4",
    "BatLevel5",
};

} // namespace

TEST(DevicePictures, EveryPictureHasItsDrawingAtOnceAndTwiceItsSize)
{
    for (const char* name : kPictures) {
        const QString picture = QString::fromLatin1(name);
        const QSize size = picture.startsWith(QLatin1String("BatLevel")) ? QSize(32, 16) : QSize(32, 32);
        const QPixmap normal = devicePicture(picture, 1.0);
        const QPixmap doubled = devicePicture(picture, 2.0);
        ASSERT_FALSE(normal.isNull()) << name;
        EXPECT_EQ(normal.size(), size) << name;
        EXPECT_EQ(normal.devicePixelRatio(), 1.0) << name;
        // On a 200 % screen the larger drawing takes the same room, so it stays sharp.
        EXPECT_EQ(doubled.size(), size * 2) << name;
        EXPECT_EQ(doubled.devicePixelRatio(), 2.0) << name;
        // At scale 2 a 32 by 32 picture holds 64 by 64 pixels. Dividing by the ratio of 2 gives
        // back 32 by 32.
        EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(size)) << name;
    }
}

TEST(DevicePictures, NamesAreFoundRegardlessOfCase)
{
    // QPixmap has no equality operator, so pixel content is compared through QImage.
    const QImage expected = devicePicture(QStringLiteral("CHANNEL_DEFAULT_IMAGE"), 1.0).toImage();
    for (const char* name : {"channel_default_image", "Channel_Default_Image"})
        EXPECT_EQ(devicePicture(QString::fromLatin1(name), 1.0).toImage(), expected) << name;
    // Different pictures really differ, so the comparisons of the window tests mean something.
    EXPECT_NE(devicePicture(QStringLiteral("BatLevel3"), 1.0).toImage(),
              devicePicture(QStringLiteral("BatLevel4"), 1.0).toImage());
}

TEST(DevicePictures, UnknownNamesGiveNoPicture)
{
    // The cases are the empty name, a channel kind with no picture, a battery level past 5 and an
    // unrelated word. Each call leaves the scale at its default.
    for (const char* name : {"", "CHANNEL_RADIO_IMAGE", "BatLevel6", "podeska"})
        EXPECT_TRUE(devicePicture(QString::fromLatin1(name)).isNull()) << name;
}
