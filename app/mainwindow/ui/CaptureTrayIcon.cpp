/*
 * Wraps a system tray icon and its context menu, turning menu choices and icon clicks into signals
 * for the window, and showing the capture picture, the current recording line and a tooltip with
 * the capture state.
 */
#include "CaptureTrayIcon.h"

#include "CapturePictures.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

TCaptureTrayIcon::TCaptureTrayIcon(QObject* parent) : QObject(parent)
{
    // The menu is a widget, so it gets no QObject parent here; the destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    // Each item is added in order and named so it can be found by object name.
    auto item = [this](const QString& caption, const char* name) {
        QAction* a = m_menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    ShowItem = item(tr("Show"), "TrayShowItem");
    RecordItem = item(tr("Record"), "TrayRecordItem");
    PauseItem = item(tr("Pause"), "TrayPauseItem");
    StopItem = item(tr("Stop"), "TrayStopItem");
    RecordingLineItem = item(tr("Current Recording: "), "TrayRecordingLineItem");
    // Disabled, the line only displays the text set through setLine.
    RecordingLineItem->setEnabled(false);
    m_menu->addSeparator();
    ExitItem = item(tr("Exit"), "TrayExitItem");

    connect(ShowItem, &QAction::triggered, this, &TCaptureTrayIcon::showRequested);
    connect(RecordItem, &QAction::triggered, this, &TCaptureTrayIcon::recordRequested);
    connect(PauseItem, &QAction::triggered, this, &TCaptureTrayIcon::pauseRequested);
    connect(StopItem, &QAction::triggered, this, &TCaptureTrayIcon::stopRequested);
    connect(ExitItem, &QAction::triggered, this, &TCaptureTrayIcon::exitRequested);
    connect(m_menu, &QMenu::aboutToShow, this, &TCaptureTrayIcon::menuAboutToShow);

    m_icon = new QSystemTrayIcon(this);
    // Gives the icon its plain hint from the start.
    setStateHint(QString());
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a click or double click emits clicked; the context-menu request opens the menu
        // instead.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit clicked();
    });
    // m_picture starts at -1, so this first call always loads picture 0.
    setPicture(0);
}

TCaptureTrayIcon::~TCaptureTrayIcon()
{
    delete m_menu;
}

void TCaptureTrayIcon::show()
{
    m_icon->show();
}

void TCaptureTrayIcon::hide()
{
    m_icon->hide();
}

void TCaptureTrayIcon::setPicture(int index)
{
    // Repeated indexes skip reloading the icon.
    if (index == m_picture)
        return;
    m_picture = index;
    m_icon->setIcon(trayPicture(index));
}

void TCaptureTrayIcon::setLine(const QString& text)
{
    RecordingLineItem->setText(text);
}

QString TCaptureTrayIcon::line() const
{
    return RecordingLineItem->text();
}

void TCaptureTrayIcon::setCommandsEnabled(bool record, bool pause, bool stop)
{
    RecordItem->setEnabled(record);
    PauseItem->setEnabled(pause);
    StopItem->setEnabled(stop);
}

void TCaptureTrayIcon::setStateHint(const QString& state)
{
    const QString hint = QStringLiteral("Velunor Podeska");
    m_icon->setToolTip(state.isEmpty() ? hint : hint + QStringLiteral(" - ") + state);
}

QString TCaptureTrayIcon::hint() const
{
    return m_icon->toolTip();
}

void TCaptureTrayIcon::showNotice(const QString& title, const QString& text)
{
    m_lastNotice = title + QLatin1Char('\n') + text;
    // Warning icon, shown for up to 15 seconds; the platform may shorten or ignore the timeout.
    m_icon->showMessage(title, text, QSystemTrayIcon::Warning, 15000);
}
