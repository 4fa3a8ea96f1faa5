/*
 * A dialog for editing one naming rule: its title, an enabled flag, start and end times, and seven
 * day boxes. setEditedRule loads a rule together with its index in the rule list. ruleFromControls
 * builds a rule back from the controls. OK checks that rule with checkNamingRule against m_rules
 * and the index, and only when there is no problem does it store the rule in m_result and accept.
 * For the default rule at a real index, the schedule controls are disabled and only the title
 * stays editable.
 */
#include "EditNamingRuleFrm.h"

#include "FileNameValidator.h"
#include "NameRules.h"
#include "UtilsGui.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
// The order, Monday first, must match TNamingRule::days, because box d is paired with days[d] when
// loading and saving. Each name also gives its box's object name, for example "MondayCheck".
const char* const kDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
}

TEditNamingRuleForm::TEditNamingRuleForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("EditNamingRuleForm"));
    setWindowTitle(tr("Edit Naming Rule"));

    TitleEdit = new QLineEdit(this);
    TitleEdit->setObjectName(QStringLiteral("TitleEdit"));
    TitleEdit->setMaxLength(128);
    TitleEdit->setValidator(new TFileNameValidator(TitleEdit));
    EnabledCheck = new QCheckBox(tr("Enabled"), this);
    EnabledCheck->setObjectName(QStringLiteral("EnabledCheck"));
    EnabledCheck->setChecked(true);
    // A new rule's times: the whole day, 12:00 AM to 11:59 PM.
    const TNamingRule fresh;
    StartTimePicker = new QTimeEdit(timeFromDayFraction(fresh.startTime), this);
    StartTimePicker->setObjectName(QStringLiteral("StartTimePicker"));
    EndTimePicker = new QTimeEdit(timeFromDayFraction(fresh.endTime), this);
    EndTimePicker->setObjectName(QStringLiteral("EndTimePicker"));
    // Both pickers use a 12-hour clock with AM/PM.
    for (QTimeEdit* t : {StartTimePicker, EndTimePicker})
        t->setDisplayFormat(QStringLiteral("h:mm AP"));

    auto* daysBox = new QGroupBox(tr("Days of the Week"), this);
    auto* daysLayout = new QGridLayout(daysBox);
    for (int d = 0; d < 7; ++d) {
        QCheckBox* box = new QCheckBox(tr(kDayNames[d]), daysBox);
        box->setObjectName(QString::fromLatin1(kDayNames[d]) + QStringLiteral("Check"));
        box->setChecked(true);
        // Monday to Thursday fill column 0 in rows 0 to 3, and Friday to Sunday fill column 1 in
        // rows 0 to 2.
        daysLayout->addWidget(box, d % 4, d / 4);
        DayChecks[static_cast<std::size_t>(d)] = box;
    }

    auto* form = new QFormLayout;
    form->addRow(tr("Title"), TitleEdit);
    form->addRow(QString(), EnabledCheck);
    form->addRow(tr("Start Time"), StartTimePicker);
    form->addRow(tr("End Time"), EndTimePicker);
    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(daysBox);
    layout->addLayout(buttons);

    connect(OKBttn, &QPushButton::clicked, this, &TEditNamingRuleForm::OKBttnClick);
}

void TEditNamingRuleForm::setEditedRule(const TNamingRule& rule, int indexInRules)
{
    m_editedIndex = indexInRules;
    // A negative index marks a rule that is not in the list yet. Such a rule is never locked, even
    // when isDefault is set.
    m_editingDefault = indexInRules >= 0 && rule.isDefault;
    TFileNameValidator::setTextUnchecked(TitleEdit, rule.baseName);
    EnabledCheck->setChecked(rule.enabled);
    // cutToMinutes is applied here as well as in ruleFromControls, so a loaded time and the time
    // read back go through the same cut.
    StartTimePicker->setTime(timeFromDayFraction(cutToMinutes(rule.startTime)));
    EndTimePicker->setTime(timeFromDayFraction(cutToMinutes(rule.endTime)));
    for (std::size_t d = 0; d < 7; ++d)
        DayChecks[d]->setChecked(rule.days[d]);
    QList<QWidget*> scheduleControls = {EnabledCheck, StartTimePicker, EndTimePicker};
    for (QCheckBox* box : DayChecks)
        scheduleControls << box;
    // The title is not in this list, so it stays editable for the default rule too.
    for (QWidget* w : scheduleControls)
        w->setEnabled(!m_editingDefault);
}

TNamingRule TEditNamingRuleForm::ruleFromControls() const
{
    TNamingRule r;
    r.baseName = TitleEdit->text().trimmed();
    r.enabled = EnabledCheck->isChecked();
    r.startTime = cutToMinutes(dayFraction(StartTimePicker->time()));
    r.endTime = cutToMinutes(dayFraction(EndTimePicker->time()));
    for (std::size_t d = 0; d < 7; ++d)
        r.days[d] = DayChecks[d]->isChecked();
    // isDefault comes from the editing state and not from any control. A rule loaded with a
    // negative index therefore comes back with isDefault false.
    r.isDefault = m_editingDefault;
    return r;
}

void TEditNamingRuleForm::OKBttnClick()
{
    const TNamingRule candidate = ruleFromControls();
    // m_editedIndex is passed along with the candidate, so checkNamingRule can tell the rule being
    // edited apart from the others in m_rules.
    const ENamingRuleProblem problem = checkNamingRule(candidate, m_rules, m_editedIndex);
    switch (problem) {
    case ENamingRuleProblem::None:
        m_result = candidate;
        accept();
        return;
    case ENamingRuleProblem::EmptyTitle:
    case ENamingRuleProblem::InvalidTitle:
        // Title problems are shown at the title field, while every other problem is shown in a
        // message box. In both cases the dialog stays open.
        showErrorAtControl(namingRuleProblemText(problem), TitleEdit);
        return;
    default:
        showErrorBox(namingRuleProblemText(problem));
        return;
    }
}
