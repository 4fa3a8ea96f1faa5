#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The tray icon of the main window: hint "Velunor Podeska", the capture pictures and a menu
// "Show", "Record", "Pause", "Stop", a disabled "Current Recording: " line and "Exit". Without
// a tray host on the desktop it stays invisible and the program works on.
class TCaptureTrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TCaptureTrayIcon(QObject* parent = nullptr);
    ~TCaptureTrayIcon() override;

    void show();
    void hide();
    void setPicture(int index);
    int picture() const { return m_picture; }
    void setLine(const QString& text);
    QString line() const;
    void setCommandsEnabled(bool record, bool pause, bool stop);
    // The hint "Velunor Podeska", followed by the capture's state ("Recording 0:01:05") when given.
    void setStateHint(const QString& state);
    QString hint() const;
    // A passing message from the icon (never a modal box); the last one is kept for the record.
    void showNotice(const QString& title, const QString& text);
    QString lastNotice() const { return m_lastNotice; }

    QMenu* menu() const { return m_menu; }
    QAction* ShowItem = nullptr;
    QAction* RecordItem = nullptr;
    QAction* PauseItem = nullptr;
    QAction* StopItem = nullptr;
    QAction* RecordingLineItem = nullptr;
    QAction* ExitItem = nullptr;

signals:
    void clicked(); // single or double click on the icon
    void showRequested();
    void recordRequested();
    void pauseRequested();
    void stopRequested();
    void exitRequested();
    void menuAboutToShow();

private:
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    int m_picture = -1;
    QString m_lastNotice;
};
