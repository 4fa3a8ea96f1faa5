#pragma once

#include "BaseForm.h"
#include "NamingRule.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// The rule editor. The caller sets `rules` (to check overlaps against) and, to edit or
// duplicate, the edited rule; after OK, `editedRule` is the new rule.
class TEditNamingRuleForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TEditNamingRuleForm(QWidget* parent = nullptr);

    void setRules(const TNamingRuleList& rules) { m_rules = rules; }
    // `indexInRules` is the edited rule's index in `rules`; -1 for a duplicate (a copy that is
    // never the default rule and is checked against every rule).
    void setEditedRule(const TNamingRule& rule, int indexInRules);
    TNamingRule editedRule() const { return m_result; }

    QLineEdit* TitleEdit = nullptr;
    QCheckBox* EnabledCheck = nullptr;
    QTimeEdit* StartTimePicker = nullptr;
    QTimeEdit* EndTimePicker = nullptr;
    std::array<QCheckBox*, 7> DayChecks{};
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

private:
    void OKBttnClick();
    TNamingRule ruleFromControls() const;

    TNamingRuleList m_rules;
    int m_editedIndex = -1;
    bool m_editingDefault = false;
    TNamingRule m_result;
};
