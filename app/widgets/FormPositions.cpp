/*
 * Puts windows at positions remembered in the options, keyed by each window's object name, and
 * records them back. When restoring, a found entry is adjusted by restoredPosition against all
 * monitor rectangles, the primary screen size and the window size; the adjusted point is written
 * into the entry and the window moves there. When saving, a missing entry is added, the current
 * geometry is copied in, and all options are saved at once.
 */
#include "FormPositions.h"

#include "AppOptions.h"
#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Position comes from the frame, title bar included, but width and height come from the client
// area.
void copyGeometry(TAppOptions::TFormPosition& entry, const QWidget* window)
{
    const QRect g = window->frameGeometry();
    entry.left = g.x();
    entry.top = g.y();
    entry.width = window->width();
    entry.height = window->height();
}

} // namespace

void restoreFormPosition(TAppOptions& options, QWidget* window)
{
    TAppOptions::TFormPosition* entry = options.formPositions.find(window->objectName());
    if (!entry) {
        // No remembered place: centre on the owner window, or on the screen without one.
        const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        // The centring target is the owner's frame, else the primary screen's work area, else an
        // invalid rectangle, which leaves the window where it is.
        const QRect around = owner ? owner->frameGeometry()
                             : QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect();
        if (around.isValid())
            window->move(around.center() - QPoint(window->width() / 2, window->height() / 2));
        return;
    }
    window->setVisible(true);
    QList<QRect> monitors;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* s : screens)
        monitors.append(s->geometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QSize primarySize = primary ? primary->geometry().size() : QSize();
    const QPoint at =
        restoredPosition(QPoint(entry->left, entry->top), monitors, primarySize, window->size());
    // The adjusted point replaces the stored one, so the entry keeps the on-screen position even
    // before the next save.
    entry->left = at.x();
    entry->top = at.y();
    window->move(at);
}

void saveFormPosition(TAppOptions& options, const QWidget* window)
{
    TAppOptions::TFormPosition* entry = options.formPositions.find(window->objectName());
    if (!entry)
        entry = &options.formPositions.add(window->objectName(), -1, -1, -1, -1);
    copyGeometry(*entry, window);
    options.save();
}
