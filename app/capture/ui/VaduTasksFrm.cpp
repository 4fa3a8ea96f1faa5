/*
 * Keeps a single floating activity window that lists the manager's background tasks. A file-wide
 * guarded pointer holds the open form, and toggle() creates, hides or re-shows it. rebuild() adds
 * or updates one entry per background task, drops entries whose task is gone and fits the window
 * height. stopRequested() hides the window while a stop runs, and closeShared() defers a close
 * until that stop returns.
 */
#include "VaduTasksFrm.h"

#include "ActivityItem.h"
#include "CaptureActivity.h"
#include "CapturePictures.h"
#include "TrelmManager.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// The QPointer turns null on its own when the form is destroyed.
QPointer<TVaduTasksForm> g_shared;
constexpr int kPanelMargin = 2;
constexpr int kEntryGap = 2;
} // namespace

TVaduTasksForm::TVaduTasksForm(TCaptureActivity& activity, QWidget* owner)
    : TBaseForm(owner), m_activity(activity), m_owner(owner)
{
    setObjectName(QStringLiteral("VaduTasksForm"));
    setWindowTitle(tr("Tasks"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(300, 146);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("FlowPanel"));
    outer->addWidget(m_panel);
    m_flow = new QVBoxLayout(m_panel);
    m_flow->setContentsMargins(kPanelMargin, kPanelMargin, kPanelMargin, kPanelMargin);
    m_flow->setSpacing(kEntryGap);
    m_noActivity = new QLabel(tr("No Activity"), m_panel);
    m_noActivity->setAlignment(Qt::AlignCenter);
    m_flow->addWidget(m_noActivity);
    m_flow->addStretch();
    g_shared = this;
}

TVaduTasksForm::~TVaduTasksForm()
{
    if (g_shared == this)
        g_shared = nullptr;
}

TVaduTasksForm* TVaduTasksForm::shared()
{
    return g_shared;
}

void TVaduTasksForm::toggle(TCaptureActivity& activity, QWidget* owner,
                            std::function<void()> updateActivityView)
{
    TVaduTasksForm* form = g_shared;
    if (!form) {
        form = new TVaduTasksForm(activity, owner);
        // The callback is stored only when the form is created; later toggles keep the first one.
        form->updateActivityView = std::move(updateActivityView);
    } else if (form->isVisible()) {
        form->hide();
        return;
    }
    // A new or hidden form is rebuilt before it shows, so it never appears with stale entries.
    form->rebuild();
    form->showCentred();
}

void TVaduTasksForm::closeShared()
{
    if (!g_shared)
        return;
    if (g_shared->m_busy) {
        // A stop request is waiting on its question: close once it has returned.
        g_shared->m_closePending = true;
        g_shared->hide();
        return;
    }
    g_shared->close(); // WA_DeleteOnClose frees it
}

void TVaduTasksForm::showCentred()
{
    if (m_owner) {
        const QRect o = m_owner->frameGeometry();
        move(o.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void TVaduTasksForm::forceUpdate()
{
    // Any number of calls made before the event loop runs again lead to a single rebuild.
    if (m_updatePosted)
        return;
    m_updatePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_updatePosted = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

QList<TActivityItem*> TVaduTasksForm::items() const
{
    // Entries are direct children of the panel; the No Activity label is not an entry, so it is
    // not returned.
    return m_panel->findChildren<TActivityItem*>(Qt::FindDirectChildrenOnly);
}

void TVaduTasksForm::rebuild()
{
    const TTrelmTaskCollection tasks = TTrelmManager::tasks();
    for (const auto& [id, task] : tasks) {
        if (!isBackgroundTask(task.state))
            continue;
        TActivityItem* entry = nullptr;
        for (TActivityItem* item : items())
            if (item->id() == id)
                entry = item;
        if (!entry) {
            entry = new TActivityItem(m_panel);
            entry->setFixedWidth(width() - 2 * kPanelMargin);
            entry->setStopPicture(stopTaskPicture());
            entry->setToNotifyOnClick(this);
            connect(entry, &TActivityItem::stopRequested, this, &TVaduTasksForm::stopRequested);
            // The flow ends with a stretch, so count() - 1 places the new entry just above the
            // stretch and below earlier entries.
            m_flow->insertWidget(m_flow->count() - 1, entry); // above the stretch
        }
        entry->updateFromCapture(task);
    }

    // Entries whose task is gone go first (unless a stop request holds them), so a window
    // whose last task just ended says so at once.
    int height = 0;
    int counted = 0;
    const QList<TActivityItem*> entries = items();
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        TActivityItem* entry = entries[i];
        // An entry whose task is still listed adds to the height whether or not that task is a
        // background task; entries with no task are dropped unless a stop is using them.
        if (tasks.find(entry->id()) != tasks.end()) {
            height += entry->height();
            ++counted;
        } else if (!entry->inUse()) {
            m_flow->removeWidget(entry);
            entry->setParent(nullptr);
            entry->deleteLater();
        }
    }
    if (items().isEmpty()) {
        m_noActivity->show();
        setFixedHeight(kEmptyHeight);
        return;
    }
    m_noActivity->hide();
    // Gaps sit only between entries: two entries 40 high give 80 + 2 + 4 = 86, which is then kept
    // between kEmptyHeight and kMaxHeight.
    height += std::max(0, counted - 1) * kEntryGap + 2 * kPanelMargin;
    setFixedHeight(std::min(std::max(height, kEmptyHeight), kMaxHeight));
}

void TVaduTasksForm::stopRequested(TActivityItem* item)
{
    // Only one stop runs at a time; a second request made while the first waits is dropped.
    if (m_busy)
        return;
    // After the call the entry is reached only through the guarded pointer, which is null if the
    // entry was deleted meanwhile.
    QPointer<TActivityItem> entry(item);
    hide();
    m_busy = true;
    // Marking the entry in use makes rebuild() keep it even when its task ends during the stop.
    item->setInUse(true);
    m_activity.stopEncode(item->id());
    if (entry)
        entry->setInUse(false);
    m_busy = false;
    // The callback is copied before close(), which frees the form, so it can still run afterwards.
    const std::function<void()> update = updateActivityView;
    if (m_closePending)
        close();
    if (update)
        update();
}
