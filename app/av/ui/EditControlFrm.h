#pragma once

#include "ActionQueue.h"
#include "ActionResultsFrm.h"
#include "BaseForm.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TControlPanelForm;
class TShortcutsList;
struct VNButtonInfo;

// "Control Editor": edits the button selected on the panel (visibility, title, icon, actions,
// ask-before-running) and the global settings. Every change applies at once. One editor exists
// at a time, while the panel is in edit mode; closing it alone leaves the panel in edit mode.
class TEditControlForm : public TBaseForm, private IActionQueueListener
{
    Q_OBJECT
public:
    static void showSharedInstance(TControlPanelForm* panel);
    static void hideSharedInstance();
    // Shows button `index` of the panel (-1: none) if the editor exists.
    static void setSelectedButton(int index);
    // Shows the current button and the settings again (after an import).
    static void updateSelectedButton();
    static TEditControlForm* sharedInstance();

    ~TEditControlForm() override;

    int selectedButton() const { return m_index; }

    QCheckBox* VisibleCheck = nullptr;
    QLineEdit* TitleEdit = nullptr;
    QComboBox* IconCombo = nullptr;
    QListWidget* ActionList = nullptr;
    QPushButton* AddActionBttn = nullptr;
    QPushButton* DeleteActionBttn = nullptr;
    QPushButton* TestBttn = nullptr;
    QCheckBox* AskCheck = nullptr;
    QCheckBox* RepeatCheck = nullptr;
    QSpinBox* RepeatDelayEdit = nullptr;
    TShortcutsList* Shortcuts = nullptr;
    QPushButton* MenuBttn = nullptr;
    QPushButton* SaveBttn = nullptr;
    QAction* ExportItem = nullptr;
    QAction* ImportItem = nullptr;
    QAction* TemplatesItem = nullptr;
    QAction* EnablePasswordItem = nullptr;
    QAction* DisablePasswordItem = nullptr;

    void AddActionBttnClick();
    // Opens "Edit Action" on the selected action; on OK the new action takes its place.
    void editSelectedAction();
    void DeleteActionBttnClick();
    // Runs the button's actions once through the queue and lists what happened.
    void TestBttnClick();
    TActionResultsForm* resultsForm() const { return m_results; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    explicit TEditControlForm(TControlPanelForm* panel);

    VNButtonInfo* button() const;
    void fill();
    void fillActions(int select);
    void changed();
    void updateActionButtons();
    void EnablePasswordItemClick();
    void DisablePasswordItemClick();
    void TemplatesItemClick();
    void pressStarted(quint64) override {}
    void pressFinished(quint64 pressId, const std::vector<TActionResult>& results) override;

    QPointer<TControlPanelForm> m_panel;
    int m_index = -1;
    bool m_filling = false;
    quint64 m_testPress = 0;
    QPointer<TActionResultsForm> m_results;
};
