/*
 * Checks two window-placement functions against tables of cases. ensureOnScreenPosition keeps a
 * window where it is if it overlaps any work area by at least one pixel. Otherwise it centres the
 * window on the first area, and with no areas it leaves the window unmoved. restoredPosition keeps
 * a remembered corner that lies on a monitor, edges included, and otherwise centres the window on
 * the primary screen's size.
 */
#include "ScreenGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(EnsureOnScreen, KeepsAWindowOnAnyWorkAreaAndCentresOneOffAllOfThem)
{
    const QRect desk(0, 0, 1920, 1040);
    const QRect right(1920, 0, 1280, 1024);
    const QRect leftNeg(-1281, 0, 1281, 1024);
    struct Case
    {
        const char* what;
        QList<QRect> areas;
        QRect window;
        QPoint expected;
    };
    // Centring an 800x600 window on the 1920x1040 desk gives ((1920-800)/2, (1040-600)/2) = (560,
    // 220). With leftNeg first, x = -1281 + (1281-801)/2 = -1041 and y = (1024-601)/2 = 211.5,
    // which the case expects as 212.
    const Case cases[] = {
        {"inside", {desk}, {100, 100, 800, 600}, {100, 100}},
        {"left edge at the area's right edge", {desk}, {1920, 100, 800, 600}, {560, 220}},
        {"one pixel inside the right edge", {desk}, {1919, 100, 800, 600}, {1919, 100}},
        {"left edge at area left minus width", {desk}, {-800, 100, 800, 600}, {560, 220}},
        {"one pixel overlapping on the left", {desk}, {-799, 100, 800, 600}, {-799, 100}},
        {"top at the area's bottom edge", {desk}, {100, 1040, 800, 600}, {560, 220}},
        {"top at area top minus height", {desk}, {100, -600, 800, 600}, {560, 220}},
        {"one pixel overlapping at the top", {desk}, {100, -599, 800, 600}, {100, -599}},
        {"on the second monitor", {desk, right}, {2000, 100, 800, 600}, {2000, 100}},
        {"beyond every monitor", {desk, right}, {3300, 100, 800, 600}, {560, 220}},
        {"removed second monitor", {desk}, {2000, 100, 800, 600}, {560, 220}},
        {"odd sizes, negative first area", {leftNeg, desk}, {5000, 5000, 801, 601}, {-1041, 212}},
        {"no monitors at all", {}, {5000, 5000, 10, 10}, {5000, 5000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ensureOnScreenPosition(c.window, c.areas), c.expected) << c.what;
}

TEST(RestoredPosition, KeepsACornerOnAMonitorAndOtherwiseCentresOnThePrimaryScreen)
{
    const QList<QRect> one{{0, 0, 1920, 1080}};
    const QList<QRect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const QSize primary(1920, 1080);
    const QSize window(800, 600);
    struct Case
    {
        QList<QRect> monitors;
        QPoint remembered;
        QPoint expected;
    };
    // Centring 800x600 on the 1920x1080 primary gives (560, 240). 1921 lies one past the right
    // edge, while 1920 still counts as inside.
    const Case cases[] = {
        {one, {100, 100}, {100, 100}},   {one, {1920, 1080}, {1920, 1080}}, // edges count as inside
        {one, {1921, 0}, {560, 240}},    {one, {-1, 0}, {560, 240}},
        {two, {2500, 100}, {2500, 100}}, {one, {2500, 100}, {560, 240}}, // its monitor is gone
        {{}, {0, 0}, {560, 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoredPosition(c.remembered, c.monitors, primary, window), c.expected)
            << c.remembered.x() << "," << c.remembered.y();
}

} // namespace
