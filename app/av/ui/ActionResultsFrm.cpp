/*
 * Shows a tool window listing each action of a test press with its result and time. start puts one
 * row per action name, marked as waiting, and finish later fills the rows in by position, so the
 * n-th result belongs to the n-th name given to start. Rows with no matching result count as
 * failures, and the summary line reports how many there were.
 */
#include "ActionResultsFrm.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TActionResultsForm::TActionResultsForm(QWidget* parent) : TBaseForm(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ActionResultsForm"));
    setWindowTitle(tr("Test Results"));
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    ResultList = new QTreeWidget(this);
    ResultList->setObjectName(QStringLiteral("ResultList"));
    ResultList->setAccessibleName(tr("Test Results"));
    ResultList->setHeaderLabels({tr("Action"), tr("Result"), tr("Time")});
    ResultList->setRootIsDecorated(false);
    ResultList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ResultList->setMinimumSize(460, 140);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("CloseBttn"));
    // Default button, so Enter closes the window through accept.
    close->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SummaryLabel);
    layout->addWidget(ResultList);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TActionResultsForm::start(const QString& buttonTitle, const QStringList& actionNames)
{
    m_names = actionNames;
    m_finished = false;
    SummaryLabel->setText(tr("Sending the actions of \"%1\"...").arg(buttonTitle));
    ResultList->clear();
    for (const QString& name : actionNames)
        new QTreeWidgetItem(ResultList, {name, tr("Waiting"), QString()});
}

void TActionResultsForm::finish(const std::vector<TActionResult>& results)
{
    m_finished = true;
    int failed = 0;
    for (int i = 0; i < ResultList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = ResultList->topLevelItem(i);
        // When there are fewer results than rows, the trailing rows are unsent: with three names
        // and two results, the third row reads "Not sent" and adds one to failed.
        if (std::size_t(i) >= results.size()) {
            row->setText(1, tr("Not sent"));
            row->setText(2, QString());
            ++failed;
            continue;
        }
        const TActionResult& r = results[std::size_t(i)];
        row->setText(1, r.ok ? r.detail : tr("Failed: %1").arg(r.detail));
        row->setText(2, tr("%1 ms").arg(r.elapsedMs));
        // Rows that succeeded take the palette's text brush, and failed rows are painted red.
        row->setForeground(1, r.ok ? palette().text() : QBrush(Qt::red));
        if (!r.ok)
            ++failed;
    }
    // %n picks the plural form for the count, so one failed result plus one unsent row gives "2
    // action(s) failed."
    SummaryLabel->setText(failed == 0 ? tr("Every action was sent.")
                                      : tr("%n action(s) failed.", nullptr, failed));
}
