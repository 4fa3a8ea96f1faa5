/*
 * Paints the panel's button icons with QPainter at run time instead of loading images. One index
 * selects both the drawing in draw and the translatable name in kNames, so the enumeration and
 * kNames must stay in the same order. buttonIcon renders each figure into 32-by-32 logical pixmaps
 * at two pixel ratios. An index outside the list gives a null icon, or the "No Icon" name.
 */
#include "ButtonIcons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>
#include <QtMath>

namespace {

// The order fixes each icon's index, which is what a button's imageIndex selects. IconCount is the
// length of the list, not an icon.
enum EIcon
{
    Lights,
    Display,
    Projector,
    Speaker,
    Microphone,
    Bell,
    Phone,
    Play,
    Stop,
    Power,
    Up,
    Down,
    IconCount
};

// QT_TRANSLATE_NOOP only marks the texts for extraction under the ButtonIcons context;
// buttonIconName translates them when it is called.
const char* const kNames[IconCount] = {
    QT_TRANSLATE_NOOP("ButtonIcons", "Lights"),     QT_TRANSLATE_NOOP("ButtonIcons", "Display"),
    QT_TRANSLATE_NOOP("ButtonIcons", "Projector"),  QT_TRANSLATE_NOOP("ButtonIcons", "Speaker"),
    QT_TRANSLATE_NOOP("ButtonIcons", "Microphone"), QT_TRANSLATE_NOOP("ButtonIcons", "Bell"),
    QT_TRANSLATE_NOOP("ButtonIcons", "Phone"),      QT_TRANSLATE_NOOP("ButtonIcons", "Play"),
    QT_TRANSLATE_NOOP("ButtonIcons", "Stop"),       QT_TRANSLATE_NOOP("ButtonIcons", "Power"),
    QT_TRANSLATE_NOOP("ButtonIcons", "Up"),         QT_TRANSLATE_NOOP("ButtonIcons", "Down")};

// Every figure is drawn on a 32-by-32 grid. The shared pen is set first and each case sets its own
// brush, so only Power needs a pen of its own.
void draw(QPainter& p, int which)
{
    const QColor ink(0x2a, 0x4d, 0x7a);
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (which) {
    case Lights:
        p.setBrush(QColor(0xf5, 0xc5, 0x18));
        p.drawEllipse(QPointF(16, 16), 6.5, 6.5);
        // Draws eight rays at 45-degree steps from radius 10 to radius 14, leaving a gap around
        // the disc of radius 6.5. For i = 2, a = pi/2 and the ray runs from (16, 26) to (16, 30).
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(16 + 10 * qCos(a), 16 + 10 * qSin(a)),
                       QPointF(16 + 14 * qCos(a), 16 + 14 * qSin(a)));
        }
        break;
    case Display:
        p.setBrush(QColor(0xcf, 0xe3, 0xf7));
        p.drawRoundedRect(QRectF(3, 5, 26, 17), 2, 2);
        p.drawLine(16, 22, 16, 27);
        p.drawLine(10, 28, 22, 28);
        break;
    case Projector:
        p.setBrush(QColor(0xdd, 0xdd, 0xdd));
        p.drawRoundedRect(QRectF(3, 11, 26, 13), 3, 3);
        p.setBrush(QColor(0xcf, 0xe3, 0xf7));
        p.drawEllipse(QPointF(21, 17.5), 4, 4);
        p.drawLine(7, 24, 7, 27);
        p.drawLine(25, 24, 25, 27);
        break;
    case Speaker: {
        p.setBrush(ink);
        p.drawPolygon(QPolygon(
            {QPoint(4, 12), QPoint(10, 12), QPoint(17, 6), QPoint(17, 26), QPoint(10, 20), QPoint(4, 20)}));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree. Starting at -60 and spanning 120 degrees
        // centres both arcs on the right, beside the cone.
        p.drawArc(QRectF(15, 10, 8, 12), -60 * 16, 120 * 16);
        p.drawArc(QRectF(15, 6, 14, 20), -60 * 16, 120 * 16);
        break;
    }
    case Microphone:
        p.setBrush(QColor(0xcf, 0xe3, 0xf7));
        p.drawRoundedRect(QRectF(11, 3, 10, 17), 5, 5);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(7, 9, 18, 16), 180 * 16, 180 * 16);
        p.drawLine(16, 25, 16, 29);
        p.drawLine(11, 29, 21, 29);
        break;
    case Bell: {
        QPainterPath bell;
        bell.moveTo(6, 24);
        bell.cubicTo(9, 20, 8, 6, 16, 6);
        bell.cubicTo(24, 6, 23, 20, 26, 24);
        bell.closeSubpath();
        p.setBrush(QColor(0xf5, 0xc5, 0x18));
        p.drawPath(bell);
        p.drawEllipse(QPointF(16, 27), 2.5, 2.5);
        break;
    }
    case Phone: {
        QPainterPath handset;
        handset.moveTo(7, 5);
        handset.lineTo(12, 5);
        handset.lineTo(14, 11);
        handset.lineTo(11, 14);
        handset.cubicTo(13, 18, 15, 20, 19, 22);
        handset.lineTo(22, 19);
        handset.lineTo(28, 21);
        handset.lineTo(28, 26);
        handset.cubicTo(17, 29, 4, 16, 7, 5);
        p.setBrush(ink);
        p.drawPath(handset);
        break;
    }
    case Play:
        p.setBrush(QColor(0x2e, 0x9d, 0x4f));
        p.drawPolygon(QPolygon({QPoint(9, 5), QPoint(27, 16), QPoint(9, 27)}));
        break;
    case Stop:
        p.setBrush(QColor(0xc6, 0x2b, 0x2b));
        p.drawRect(QRectF(7, 7, 18, 18));
        break;
    case Power:
        p.setPen(QPen(QColor(0xc6, 0x2b, 0x2b), 3, Qt::SolidLine, Qt::RoundCap));
        // The arc starts at 120 degrees and runs 300 degrees round to 60. That leaves a gap from
        // 60 to 120 at the top, where the vertical stroke sits.
        p.drawArc(QRectF(5, 6, 22, 22), 120 * 16, 300 * 16);
        p.drawLine(16, 3, 16, 15);
        break;
    case Up:
        p.setBrush(ink);
        p.drawPolygon(QPolygon({QPoint(16, 4), QPoint(28, 18), QPoint(20, 18), QPoint(20, 28), QPoint(12, 28),
                                QPoint(12, 18), QPoint(4, 18)}));
        break;
    case Down:
        p.setBrush(ink);
        p.drawPolygon(QPolygon({QPoint(16, 28), QPoint(28, 14), QPoint(20, 14), QPoint(20, 4), QPoint(12, 4),
                                QPoint(12, 14), QPoint(4, 14)}));
        break;
    default:
        break;
    }
}

} // namespace

int buttonIconCount()
{
    return IconCount;
}

QIcon buttonIcon(int index)
{
    if (index < 0 || index >= IconCount)
        return QIcon();
    QIcon icon;
    // Makes one pixmap per ratio. At 2.0 the pixmap is 64 by 64, but its device pixel ratio keeps
    // the painter's coordinates at 32, so draw needs no scaling and the icon can pick the sharper
    // copy on dense screens.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pm(QSize(32, 32) * ratio);
        pm.setDevicePixelRatio(ratio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, index);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QString buttonIconName(int index)
{
    // Covers -1, the index for no icon, as well as any other value outside the list.
    if (index < 0 || index >= IconCount)
        return QCoreApplication::translate("ButtonIcons", "No Icon");
    return QCoreApplication::translate("ButtonIcons", kNames[index]);
}
