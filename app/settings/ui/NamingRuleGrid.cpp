/*
 * Fills a read-only, row-selecting table with naming rules, one row per rule and twelve fixed
 * columns. `showRules` rebuilds every cell from a rule list and keeps the current column widths.
 * `layOutHeader` puts back the captions and widths the grid starts with. Yes/no cells carry a
 * shared check-mark picture, which a custom delegate centres in the cell, plus accessible text
 * that reads "what: Yes/No". Start and End cells show times formatted in the C locale.
 */
#include "NamingRuleGrid.h"

#include "NameRules.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

namespace {

// Column positions; the seven weekday columns follow `kFirstDayColumn`, Monday first, ending at
// column 11 (`kColumns` is 12).
constexpr int kMarkerColumn = 0;
constexpr int kTitleColumn = 1;
constexpr int kEnabledColumn = 2;
constexpr int kStartColumn = 3;
constexpr int kEndColumn = 4;
constexpr int kFirstDayColumn = 5;
// Indexed like the weekday columns and like `TNamingRule::days`. The names also serve, through
// `tr`, as the accessible names of the one-letter captions.
const char* const kDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};

// A 16×16 transparent picture with an antialiased tick drawn in a fixed colour and a round-capped
// pen.
QPixmap checkMarkPicture()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(3, 8.5);
    tick.lineTo(6.5, 12);
    tick.lineTo(13, 4);
    p.setPen(QPen(QColor(0x1e, 0x8a, 0x3c), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return picture;
}

// Draws a cell's picture in the middle of the cell.
class TCentredPictureDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The panel primitive comes first so that selection and hover colours still show under the
    // picture. Cells without a picture get only that background.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        const QWidget* view = option.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, view);
        const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
        if (picture.isNull())
            return;
        // The picture is centred from its device-independent size. For example, in a cell 24 wide
        // and 30 high, a 16×16 tick sits at x+4, y+7.
        const QSize size = picture.deviceIndependentSize().toSize();
        painter->drawPixmap(option.rect.x() + (option.rect.width() - size.width()) / 2,
                            option.rect.y() + (option.rect.height() - size.height()) / 2, picture);
    }
};

// Cells are selectable and enabled but never editable or checkable.
QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QTableWidgetItem* yesNoCell(bool set, const QString& what)
{
    // Drawn once, on first use, and shared by every yes/no cell. A "no" cell has no decoration at
    // all, so only its accessible text tells it apart.
    static const QPixmap mark = checkMarkPicture();
    auto* item = cell(QString());
    if (set)
        item->setData(Qt::DecorationRole, mark);
    item->setData(Qt::AccessibleTextRole, what + QStringLiteral(": ") +
                                              (set ? TNamingRuleGrid::tr("Yes") : TNamingRuleGrid::tr("No")));
    return item;
}

} // namespace

// Row selection with a single selection means every selected item lies in one row, which
// `selectedRuleRow` depends on.
TNamingRuleGrid::TNamingRuleGrid(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(kColumns);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    // Without this, the marker column's width of 15 set in `layOutHeader` would be raised to the
    // header's default minimum.
    horizontalHeader()->setMinimumSectionSize(10); // the marker column is narrower than the default least
    // One delegate serves the Enabled column and the weekday columns (2 and 5–11). Start, End,
    // marker and title keep the default delegate, which draws their text.
    auto* pictures = new TCentredPictureDelegate(this);
    for (int c = kEnabledColumn; c < kColumns; ++c) {
        if (c != kStartColumn && c != kEndColumn)
            setItemDelegateForColumn(c, pictures);
    }
    layOutHeader();
}

void TNamingRuleGrid::layOutHeader()
{
    // Two captions are "T" and two are "S", so the full day names are given as accessible text to
    // tell them apart.
    setHorizontalHeaderLabels({QString(), tr("Title"), tr("Enabled"), tr("Start"), tr("End"), tr("M"),
                               tr("T"), tr("W"), tr("T"), tr("F"), tr("S"), tr("S")});
    for (int d = 0; d < 7; ++d)
        horizontalHeaderItem(kFirstDayColumn + d)->setData(Qt::AccessibleTextRole, tr(kDayNames[d]));
    horizontalHeaderItem(kMarkerColumn)->setData(Qt::AccessibleTextRole, tr("Default rule"));
    // Starting widths per column, in column order. They add up to 496 pixels across all twelve
    // columns.
    const int widths[kColumns] = {15, 130, 55, 64, 64, 24, 24, 24, 24, 24, 24, 24};
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, widths[c]);
}

QString TNamingRuleGrid::timeText(double dayFraction)
{
    // The C locale gives the same clock text whatever the user's locale is.
    return QLocale::c().toString(timeFromDayFraction(dayFraction), QStringLiteral("h:mm ap"));
}

void TNamingRuleGrid::showRules(const TNamingRuleList& rules, int selectRow)
{
    // The widths are read before the rebuild and written back after it, so refilling the rows
    // cannot change them.
    int widths[kColumns];
    for (int c = 0; c < kColumns; ++c)
        widths[c] = columnWidth(c);

    clearContents();
    setRowCount(int(rules.size()));
    for (int r = 0; r < rules.size(); ++r) {
        const TNamingRule& rule = rules[r];
        QTableWidgetItem* marker = cell(rule.isDefault ? QStringLiteral("*") : QString());
        marker->setData(Qt::AccessibleTextRole, rule.isDefault ? tr("Default rule") : tr("Rule"));
        setItem(r, kMarkerColumn, marker);
        setItem(r, kTitleColumn, cell(rule.baseName));
        setItem(r, kEnabledColumn, yesNoCell(rule.enabled, tr("Enabled")));
        setItem(r, kStartColumn, cell(timeText(rule.startTime)));
        setItem(r, kEndColumn, cell(timeText(rule.endTime)));
        for (int d = 0; d < 7; ++d)
            setItem(r, kFirstDayColumn + d, yesNoCell(rule.days[std::size_t(d)], tr(kDayNames[d])));
    }
    // An out-of-range row (for example -1, or a row that no longer exists) clears the current cell
    // instead of keeping the old one.
    if (selectRow >= 0 && selectRow < rowCount())
        setCurrentCell(selectRow, kTitleColumn);
    else
        setCurrentCell(-1, -1);

    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, widths[c]);
}

int TNamingRuleGrid::selectedRuleRow() const
{
    // With whole-row, single selection, the first selected item's row is the selected row. An
    // empty selection gives -1.
    const QList<QTableWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->row();
}
