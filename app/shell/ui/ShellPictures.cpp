/*
 * Looks up a shell picture in the embedded resources, preferring the "@2x" file on displays scaled
 * above 1.
 */
#include "ShellPictures.h"

#include <QFile>
#include <QGuiApplication>

QPixmap shellPicture(const QString& name)
{
    // The function-local static makes the resource registration run once, on the first call.
    static const bool resourcesReady = [] {
        Q_INIT_RESOURCE(shellpictures); // the pictures live in a static library
        return true;
    }();
    (void)resourcesReady;
    const QString base = QStringLiteral(":/shellpictures/") + name;
    const QString doubled = base + QStringLiteral("@2x.png");
    // Without an application object there is no pixel ratio to read, so the plain picture is used.
    if (qApp && qApp->devicePixelRatio() > 1.0 && QFile::exists(doubled)) {
        QPixmap picture(doubled);
        // Marking the pixmap as 2.0 makes a 400×300 file lay out as 200×150, the size of the plain
        // picture.
        picture.setDevicePixelRatio(2.0);
        return picture;
    }
    return QPixmap(base + QStringLiteral(".png"));
}
