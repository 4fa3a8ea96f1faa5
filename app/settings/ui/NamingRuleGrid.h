#pragma once

#include "NamingRule.h"

#include <QTableWidget>

// The rule grid of the "Recording Name" page: one row per rule, with the columns marker ("*" for
// the default rule), "Title", "Enabled", "Start", "End" and one per weekday, Monday first. Yes/no
// cells show a check-mark picture centred when set and nothing when not; times read "h:mm am/pm".
class TNamingRuleGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit TNamingRuleGrid(QWidget* parent = nullptr);

    // The header's captions and column widths as at the start.
    void layOutHeader();
    // Rebuilds the rows from `rules` (in grid order) and selects row `selectRow` (none for -1),
    // keeping the column widths the user has set.
    void showRules(const TNamingRuleList& rules, int selectRow);
    // The selected rule's row, -1 when none.
    int selectedRuleRow() const;

    static constexpr int kColumns = 12;
    // The time text of a cell: "9:05 am".
    static QString timeText(double dayFraction);
};
