/*
 * Draws the capture icons at run time with QPainter on transparent square pixmaps. dot paints a
 * filled circle with a ring, and pauseBars paints two rounded bars. The public functions choose
 * the size, colours and shape by index. Nothing is cached, so every call paints new pixmaps.
 */
#include "CapturePictures.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace {

QPixmap canvas(int size)
{
    QPixmap pixmap(size, size);
    // The pixmap is filled with transparent first, so only the drawn shapes are opaque.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap dot(int size, const QColor& fill, const QColor& ring)
{
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The ring width is size / 16 and never less than 1 px. The circle is inset by size / 8: at 32
    // px that gives a 2 px ring and a 24 px circle at (4, 4).
    p.setPen(QPen(ring, std::max(1, size / 16)));
    p.setBrush(fill);
    const int m = size / 8;
    p.drawEllipse(m, m, size - 2 * m, size - 2 * m);
    return pixmap;
}

QPixmap pauseBars(int size, const QColor& color)
{
    QPixmap pixmap = canvas(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const int w = size / 4;
    const int h = size * 5 / 8;
    const int top = (size - h) / 2;
    // Example at 32 px: the bars are 8 wide and 20 high from y 6. The left bar is at x 6 and the
    // right bar at x 18, which leaves a 4 px gap centred on 16.
    p.drawRoundedRect(size / 2 - w - size / 16, top, w, h, 2, 2);
    p.drawRoundedRect(size / 2 + size / 16, top, w, h, 2, 2);
    return pixmap;
}

const QColor kRed(0xd0, 0x21, 0x21);
const QColor kDimRed(0x7a, 0x20, 0x20);
const QColor kGrey(0x9a, 0x9a, 0x9a);
const QColor kAmber(0xe0, 0x90, 0x10);

} // namespace

QIcon trayPicture(int index)
{
    switch (index) {
    case 1:
        return QIcon(dot(32, kRed, Qt::white));
    case 2:
        return QIcon(dot(32, kDimRed, Qt::white));
    case 3:
        return QIcon(pauseBars(32, kAmber));
    case 4:
        return QIcon(pauseBars(32, kGrey));
    // Index 0, and any value outside 1 to 4, gives the idle grey dot.
    default:
        return QIcon(dot(32, kGrey, Qt::darkGray));
    }
}

QIcon recordButtonPicture(int index)
{
    switch (index) {
    case 0:
        return QIcon(dot(48, kRed, Qt::white));
    case 2:
        return QIcon(pauseBars(48, kAmber));
    case 3:
        return QIcon(pauseBars(48, kGrey));
    // Index 1, and any value not listed, gives the grey dot.
    default:
        return QIcon(dot(48, kGrey, Qt::darkGray));
    }
}

QPixmap countdownPicture(int count, int size)
{
    QPixmap pixmap = dot(size, kRed, Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(size / 2);
    p.setFont(font);
    p.setPen(Qt::white);
    // The count is drawn as decimal text at half the pixmap size, centred on the red dot. Any
    // integer is drawn as it is.
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString::number(count));
    return pixmap;
}

QIcon activityBadgePicture(int count)
{
    // Example: a negative count shows 0, and 12 shows 9. The badge is blue when the shown number
    // is above zero and grey when it is zero.
    const int n = std::clamp(count, 0, 9);
    QPixmap pixmap = canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(n > 0 ? QColor(0x1f, 0x6f, 0xc0) : kGrey);
    p.drawRoundedRect(2, 4, 28, 24, 6, 6);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(2, 4, 28, 24), Qt::AlignCenter, QString::number(n));
    return QIcon(pixmap);
}

QIcon stopTaskPicture()
{
    QPixmap pixmap = canvas(16);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // A 10 px red square centred on a 16 px canvas.
    p.drawRoundedRect(3, 3, 10, 10, 2, 2);
    return QIcon(pixmap);
}
