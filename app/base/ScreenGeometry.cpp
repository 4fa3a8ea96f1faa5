/*
 * Chooses where a window goes so that it can be seen. ensureOnScreenPosition keeps the window's
 * position when the window overlaps any work area, otherwise it centres the window on the first
 * one. restoredPosition keeps a remembered point lying on a monitor, otherwise it centres the
 * window on the primary screen.
 */
#include "ScreenGeometry.h"

namespace {

// Right and bottom edges as exclusive coordinates (left + width), as the rules count them.
bool liesOn(const QRect& w, const QRect& a)
{
    const int areaRight = a.x() + a.width();
    const int areaBottom = a.y() + a.height();
    // Overlap exists unless the window lies wholly to the right of, to the left of, below or above
    // the area. An edge that only touches counts as no overlap.
    return !(w.x() >= areaRight || w.x() <= a.x() - w.width() || w.y() >= areaBottom ||
             w.y() <= a.y() - w.height());
}

} // namespace

QPoint ensureOnScreenPosition(const QRect& window, const QList<QRect>& workAreas)
{
    if (workAreas.isEmpty())
        return window.topLeft();
    for (const QRect& a : workAreas)
        if (liesOn(window, a))
            return window.topLeft();
    const QRect& first = workAreas.first();
    // Example: with area (0,0,1920×1080) and a 400×300 window, the result is (760,390).
    return QPoint(first.x() + first.width() / 2 - window.width() / 2,
                  first.y() + first.height() / 2 - window.height() / 2);
}

QPoint restoredPosition(const QPoint& remembered, const QList<QRect>& monitors, const QSize& primaryScreen,
                        const QSize& windowSize)
{
    for (const QRect& m : monitors) {
        // Here the right and bottom edges count as inside (inclusive), unlike in liesOn.
        if (remembered.y() >= m.y() && remembered.y() <= m.y() + m.height() && remembered.x() >= m.x() &&
            remembered.x() <= m.x() + m.width())
            return remembered;
    }
    return QPoint((primaryScreen.width() - windowSize.width()) / 2,
                  (primaryScreen.height() - windowSize.height()) / 2);
}
