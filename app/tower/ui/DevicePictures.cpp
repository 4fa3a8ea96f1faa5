/*
 * Loads named device pictures from an embedded resource set, registering that resource once on
 * first use. Names are lower-cased, and on screens with a ratio above 1 the @2x file is chosen
 * when it exists.
 */
#include "DevicePictures.h"

#include <QFile>
#include <QGuiApplication>

static void initDevicePictures()
{
    // A function-local static set by a lambda runs Q_INIT_RESOURCE only on the first call.
    static const bool done = [] {
        Q_INIT_RESOURCE(devicepictures); // the pictures live in a static library
        return true;
    }();
    (void)done;
}

QPixmap devicePicture(const QString& name)
{
    // Without an application object the ratio falls back to 1, so the normal picture is used.
    return devicePicture(name, qApp ? qApp->devicePixelRatio() : 1.0);
}

QPixmap devicePicture(const QString& name, qreal devicePixelRatio)
{
    initDevicePictures();
    if (name.isEmpty())
        return {};
    const QString base = QStringLiteral(":/devicepictures/") + name.toLower();
    const QString normal = base + QStringLiteral(".png");
    // The normal file must exist even when the doubled one would be used; a name with only an @2x
    // file gives a null pixmap.
    if (!QFile::exists(normal))
        return {};
    const QString doubled = base + QStringLiteral("@2x.png");
    if (devicePixelRatio > 1.0 && QFile::exists(doubled)) {
        QPixmap picture(doubled);
        picture.setDevicePixelRatio(2.0); // takes the room of the normal drawing
        return picture;
    }
    return QPixmap(normal);
}
