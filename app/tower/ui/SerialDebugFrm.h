#pragma once

#include "CommsMod.h"

#include <QWidget>

class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;

// The serial console: shows the tower traffic while it is visible and sends typed lines.
// Created hidden at start-up; closing only hides it.
class TSerialDebugForm : public QWidget, public ICommsConsole
{
    Q_OBJECT

public:
    // The display keeps the newest lines only. At 9600 baud the tower sends at most about 960
    // characters a second and a summary is about a hundred lines, so this holds dozens of
    // summaries or minutes of steady traffic while the display stays small (about a megabyte)
    // and quick to scroll, however long the console stays open.
    static constexpr int kMaxConsoleLines = 5000;
    // A line whose end never comes (binary data, a stuck sender) keeps only its newest characters;
    // the tower's own lines are a few hundred characters at most.
    static constexpr int kMaxHeldLineChars = 4096;

    // Attaches itself to `comms` (not owned) as its console.
    explicit TSerialDebugForm(TCommsModule* comms, QWidget* parent = nullptr);
    ~TSerialDebugForm() override;

    // A piece of received or sent text; shown once its line is complete.
    void AddLine(const QString& text) override;
    bool isConsoleVisible() const override { return isVisible(); }

    // Enter sends the command line with a carriage return and tag 0. True when the key was used.
    bool CommandLineKeyDown(QKeyEvent* event);

    QLineEdit* CommandLine = nullptr;
    QPlainTextEdit* ConsoleWindow = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    TCommsModule* m_comms = nullptr;
    QString saved_line;
    bool m_placed = false;
};
