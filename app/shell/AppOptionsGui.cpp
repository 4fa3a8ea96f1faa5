/*
 * Remembers and restores where top-level windows sit, keyed by each window's object name, and logs
 * a block of option values with facts about the primary screen. saveFormPosition updates or adds a
 * window's entry and then saves every option. restoreFormPosition centres a window that has no
 * entry; otherwise it moves the window to the remembered spot as adjusted by restoredPosition for
 * the current monitors, and writes that adjusted spot back into the entry.
 */
#include "AppOptions.h"
#include "Logger.h"
#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void TAppOptions::TFormPosition::update(const QWidget* window)
{
    // The place comes from the frame, title bar included, but the size from the client area, so
    // the two pairs describe different rectangles.
    const QRect g = window->frameGeometry();
    left = g.x();
    top = g.y();
    width = window->width();
    height = window->height();
}

TAppOptions::TFormPosition& TAppOptions::TFormPositionList::add(const QWidget* window)
{
    append(TFormPosition{window->objectName()});
    last().update(window);
    return last();
}

void TAppOptions::restoreFormPosition(QWidget* window)
{
    TFormPosition* entry = formPositions.find(window->objectName());
    if (!entry) {
        // No remembered place: centre on the owner window, or on the screen without one.
        const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
        // Owner frame, else the primary screen's available area, else an invalid rect that leaves
        // the window where it is. For an owner at (0,0) sized 800x600, center() is (399,299), so a
        // 200x100 window moves to (299,249).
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
    // Gets the saved point, every screen's geometry, the primary size and the window size.
    const QPoint at =
        restoredPosition(QPoint(entry->left, entry->top), monitors, primarySize, window->size());
    entry->left = at.x();
    entry->top = at.y();
    window->move(at);
}

void TAppOptions::saveFormPosition(const QWidget* window)
{
    if (TFormPosition* entry = formPositions.find(window->objectName()))
        entry->update(window);
    else
        formPositions.add(window);
    // Saves all options, not just this entry.
    save();
}

void TAppOptions::logOptions() const
{
    QString captureType = QStringLiteral("audiovideo");
    // Any value other than 1 or 2 is logged as "audiovideo".
    if (vaduLastCaptureType == 1)
        captureType = QStringLiteral("video");
    else if (vaduLastCaptureType == 2)
        captureType = QStringLiteral("audio");
    const QScreen* screen = QGuiApplication::primaryScreen();
    TLogger::info(QStringLiteral("Vadu Storage: ") + vaduStorage);
    TLogger::info(QStringLiteral("Audio Device Name: ") + vaduAudioDeviceName);
    TLogger::info(QStringLiteral("Last Capture Type: ") + captureType);
    TLogger::info(QStringLiteral("Vadu Quality: ") + QString::number(vaduQuality));
    TLogger::info(QStringLiteral("Vadu Prompt For Recording Name: ") +
                  (vaduPromptForRecordingName ? QStringLiteral("-1") : QStringLiteral("0")));
    // Without a primary screen, width, height and DPI log as 0.
    TLogger::info(QStringLiteral("Screen Width: ") +
                  QString::number(screen ? screen->geometry().width() : 0));
    TLogger::info(QStringLiteral("Screen Height: ") +
                  QString::number(screen ? screen->geometry().height() : 0));
    TLogger::info(QStringLiteral("DPI: ") +
                  QString::number(screen ? qRound(screen->logicalDotsPerInch()) : 0));
    TLogger::info(QStringLiteral("Trelm Port: ") + QString::number(trelmPort));
}
