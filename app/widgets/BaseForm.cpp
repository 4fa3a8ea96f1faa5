#include "BaseForm.h"

#include "ScreenGeometry.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace BaseFormBehaviour {

void applyTitleFont(QWidget* window)
{
    const QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    auto apply = [&](QWidget* w) {
        QFont f = w->font();
        f.setFamilies(title.families());
        f.setStyleHint(title.styleHint());
        f.setFixedPitch(title.fixedPitch());
        w->setFont(f);
    };
    apply(window);
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (w->testAttribute(Qt::WA_SetFont))
            apply(w);
}

void ensureOnScreen(QWidget* window)
{
    QList<QRect> areas;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* s : screens)
        areas.append(s->availableGeometry());
    const QRect frame = window->frameGeometry();
    const QPoint at = ensureOnScreenPosition(frame, areas);
    if (at != frame.topLeft())
        window->move(at);
}

namespace {

// The window is given a little time to be exposed (painted) first; a window that never is still
// gets its event.
void runWhenExposed(QPointer<QWidget> w, std::function<void()> shown, int triesLeft)
{
    if (!w || !w->isVisible())
        return;
    const QWindow* handle = w->windowHandle();
    if (handle && !handle->isExposed() && triesLeft > 0) {
        QTimer::singleShot(10, w, [w, shown, triesLeft] { runWhenExposed(w, shown, triesLeft - 1); });
        return;
    }
    shown();
}

} // namespace

void postShown(QWidget* window, std::function<void()> shown)
{
    // Posted, so it runs after the handler that showed the window.
    QPointer<QWidget> w(window);
    QTimer::singleShot(0, window, [w, shown] { runWhenExposed(w, shown, 100); });
}

} // namespace BaseFormBehaviour
