#pragma once

#include <QPixmap>
#include <QString>

// The device windows' pictures (microphones "TeacherMic32Image" ..., devices
// "CHANNEL_<ICON>_IMAGE", batteries "BatLevel0".."BatLevel5"), looked up by name regardless of
// case. The picture comes at the screen's pixel ratio (the twice-size drawing on 200 % screens);
// an unknown name gives a null pixmap.
QPixmap devicePicture(const QString& name);
// The same at a given device pixel ratio.
QPixmap devicePicture(const QString& name, qreal devicePixelRatio);
