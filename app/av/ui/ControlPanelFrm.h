#pragma once

#include "ActionQueue.h"
#include "BaseForm.h"
#include "ControlLayout.h"

#include <QMap>
#include <QPointer>
#include <array>

class QPushButton;
class VNMoveableButton;

// "Control Panel": eight buttons that queue their actions when pressed. "Edit" (after the
// password, when one is set) switches to edit mode: the queue is stopped, the Control Editor
// opens on the selected button, and leaving edit mode saves the per-user layout file. One panel
// exists at a time (showSharedInstance); it frees itself when closed.
class TControlPanelForm : public TBaseForm, private IActionQueueListener
{
    Q_OBJECT
public:
    // Creates the panel over `owner` (or brings the existing one forward) and refreshes it.
    static void showSharedInstance(QWidget* owner = nullptr);
    // Closes the panel if it exists; edit mode is left first, which saves.
    static void hideSharedInstance();
    // Leaves edit mode if the panel is in it.
    static void saveAndCloseEditor();
    static TControlPanelForm* sharedInstance();

    ~TControlPanelForm() override;

    TControlLayout& layout() { return m_layout; }
    bool editMode() const { return m_editMode; }
    int selectedButton() const { return m_selected; }
    VNMoveableButton* control(int index) const { return m_controls[std::size_t(index)]; }
    QWidget* layoutArea() const { return m_area; }

    // "Edit" / "Save".
    void EditBttnClick();
    // Edit mode: shows button `index` (-1: none) highlighted and in the editor.
    void selectButton(int index);
    // The editor changed button `index`: its control follows.
    void buttonChanged(int index);
    // Shows every control for the current mode and sizes the window.
    void refresh();

    // The layout file at `path`, its settings replacing the current ones or only adding the
    // missing ones; a message on failure.
    bool importLayout(const QString& path, bool replaceSettings);
    bool exportLayout(const QString& path);
    // The same after an open / save dialog (and, for import, the question about the settings).
    void importWithDialogs();
    void exportWithDialogs();

    QPushButton* EditBttn = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    explicit TControlPanelForm(QWidget* owner);

    void enterEditMode();
    void leaveEditMode();
    void ButtonClick(int index);
    void ButtonMouseDown(int index);
    void pressButton(int index);
    void pressStarted(quint64 pressId) override;
    void pressFinished(quint64 pressId, const std::vector<TActionResult>& results) override;

    TControlLayout m_layout;
    bool m_editMode = false;
    int m_selected = -1;
    std::array<VNMoveableButton*, TControlLayout::kButtonCount> m_controls{};
    std::array<int, TControlLayout::kButtonCount> m_outstanding{};
    QMap<quint64, int> m_presses; // press id -> button
    QWidget* m_area = nullptr;
    bool m_closing = false;
};
