#pragma once

#include <QPoint>
#include <QSize>
#include <array>

// Where the control panel's eight buttons sit. Button i is in column i / 2 and row i % 2 of a
// grid of 128 x 64 buttons, 134 pixels apart across and 70 down, 6 pixels from the edges.
struct TPanelGeometry
{
    static constexpr int kButtons = 8;
    static constexpr int kToolbarHeight = 29;
    static constexpr QSize kButtonSize{128, 64};

    QSize area;                               // the layout area below the toolbar
    std::array<QPoint, kButtons> positions{}; // top left of each button in the area
    int columns = 4;
};

// In edit mode the full grid. In normal use the grid shrinks to the visible buttons: right-hand
// columns whose two buttons are hidden go (the first column stays); with no visible button in
// the first row the second row moves up, and with none in the second row it goes.
TPanelGeometry panelGeometry(const std::array<bool, TPanelGeometry::kButtons>& visible, bool editMode);
