/*
 * Computes the panel's area and button positions from which of the eight buttons are visible; 542
 * x 146 is the full 4 x 2 grid.
 */
#include "PanelGeometry.h"

namespace {
constexpr int kMargin = 6;
constexpr int kColumnStep = 134;
constexpr int kRowStep = 70;
} // namespace

TPanelGeometry panelGeometry(const std::array<bool, TPanelGeometry::kButtons>& visible, bool editMode)
{
    TPanelGeometry g;
    g.area = QSize(542, 146);
    int secondRowTop = kMargin + kRowStep;
    if (!editMode) {
        // Drops hidden columns from the right: with only buttons 0 to 3 visible, two columns go
        // and the width falls from 542 to 274.
        while (g.columns > 1 && !visible[std::size_t(2 * (g.columns - 1))] &&
               !visible[std::size_t(2 * (g.columns - 1) + 1)]) {
            --g.columns;
            g.area.rwidth() -= kColumnStep;
        }
        const bool firstRow = visible[0] || visible[2] || visible[4] || visible[6];
        const bool secondRow = visible[1] || visible[3] || visible[5] || visible[7];
        if (!firstRow) {
            // The second row takes the first row's place at the top margin, so the odd buttons
            // land there in the loop below and the height falls to 76.
            secondRowTop = kMargin;
            g.area.rheight() -= kRowStep;
        } else if (!secondRow) {
            g.area.rheight() -= kRowStep;
        }
    }
    for (int i = 0; i < TPanelGeometry::kButtons; ++i)
        g.positions[std::size_t(i)] =
            QPoint(kMargin + kColumnStep * (i / 2), i % 2 == 0 ? kMargin : secondRowTop);
    return g;
}
