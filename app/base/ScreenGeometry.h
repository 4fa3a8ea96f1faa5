#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Window placement rules, kept free of windows so they can be checked against any monitor layout.

// Where a window keeps or gets its top-left corner so that it lies on a monitor's work area.
// The window lies on an area unless its left edge is at or right of the area's right edge, or at
// or left of the area's left edge minus the window's width, and likewise for top and height.
// On no area: centred on the first area (integer division toward zero). No areas: unchanged.
QPoint ensureOnScreenPosition(const QRect& window, const QList<QRect>& workAreas);

// Top-left corner for a remembered position: kept when some monitor's bounds contain it
// (edges inclusive), otherwise centred on the primary screen using the window's current size.
QPoint restoredPosition(const QPoint& remembered, const QList<QRect>& monitors, const QSize& primaryScreen,
                        const QSize& windowSize);
