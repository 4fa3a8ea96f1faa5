#pragma once

#include "ActionTransport.h"
#include "BaseForm.h"

#include <QStringList>
#include <vector>

class QLabel;
class QTreeWidget;

// "Test Results": what each action of a test press did (result and time taken), filled in when
// the press has finished.
class TActionResultsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TActionResultsForm(QWidget* parent = nullptr);

    // A new test of `buttonTitle` with these actions, none finished yet.
    void start(const QString& buttonTitle, const QStringList& actionNames);
    // Actions without a result (the press was stopped) show as not sent.
    void finish(const std::vector<TActionResult>& results);
    bool finished() const { return m_finished; }

    QLabel* SummaryLabel = nullptr;
    QTreeWidget* ResultList = nullptr;

private:
    QStringList m_names;
    bool m_finished = false;
};
