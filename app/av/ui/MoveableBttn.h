#pragma once

#include <QAbstractButton>
#include <QIcon>

// The control panel's push button: an icon above its caption, drawn in the platform's button
// style. Beyond the usual states it can be drawn disabled while still clickable, highlighted (a
// red frame inside the border: the button selected for editing), "sending" (its actions are on
// their way) and failed (a thicker red frame; the tooltip says what went wrong). It clicks on a
// mouse click, Space, Enter and the accelerator of its caption.
class VNMoveableButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VNMoveableButton(QWidget* parent = nullptr);

    // The caption; a line break (CR LF or LF) in it switches word wrap on.
    void setTitle(const QString& title);
    bool wordWrap() const { return m_wordWrap; }

    void setButtonIcon(const QIcon& icon);

    void setDrawnDisabled(bool on);
    bool drawnDisabled() const { return m_drawnDisabled; }
    void setHighlighted(bool on);
    bool highlighted() const { return m_highlighted; }
    void setSending(bool on);
    bool sending() const { return m_sending; }
    // An empty text clears the mark.
    void setFailure(const QString& text);
    bool failed() const { return !m_failure.isEmpty(); }

    QSize sizeHint() const override;

signals:
    // A press of the left mouse button (before any click).
    void leftPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_wordWrap = false;
    bool m_drawnDisabled = false;
    bool m_highlighted = false;
    bool m_sending = false;
    QString m_failure;
};
