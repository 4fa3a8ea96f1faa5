#pragma once

#include "BaseForm.h"

#include <QList>
#include <functional>

class QLabel;
class QVBoxLayout;
class TActivityItem;
class TCaptureActivity;

// The activity window: a borderless list of the recording module's background tasks (encodings,
// errors, unfinished recordings), one TActivityItem each, with progress and a stop button.
// At most one exists (see shared()); it frees itself when closed.
class TVaduTasksForm : public TBaseForm
{
    Q_OBJECT
public:
    TVaduTasksForm(TCaptureActivity& activity, QWidget* owner);
    ~TVaduTasksForm() override;

    // The open window, or nullptr.
    static TVaduTasksForm* shared();
    // Activity button: create and show; hide when visible; otherwise show again (without taking
    // the focus, centred on `owner`).
    static void toggle(TCaptureActivity& activity, QWidget* owner, std::function<void()> updateActivityView);
    // Closes and frees the open window.
    static void closeShared();

    // Schedules a rebuild after the current event.
    void forceUpdate();
    // Rebuilds now from the manager's task list.
    void rebuild();

    QList<TActivityItem*> items() const;
    QLabel* noActivityLabel() const { return m_noActivity; }

    std::function<void()> updateActivityView;

    static constexpr int kMaxHeight = 600;
    static constexpr int kEmptyHeight = 48;

private:
    void showCentred();
    void stopRequested(TActivityItem* item);

    TCaptureActivity& m_activity;
    QWidget* m_owner;
    QWidget* m_panel = nullptr;
    QVBoxLayout* m_flow = nullptr;
    QLabel* m_noActivity = nullptr;
    bool m_updatePosted = false;
    bool m_busy = false;         // a stop request waits on its question
    bool m_closePending = false; // closeShared() came meanwhile
};
