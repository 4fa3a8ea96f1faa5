#pragma once

#include <QWidget>
#include <cstdint>

// The capture's state as nobody can miss it: a bright red mark with "Recording" and the time
// recorded, or an amber pause mark with "Paused" and the time. Drawn at run time, so it stays
// crisp at any scale; its accessible name is the text it shows.
class TRecordingBadge : public QWidget
{
    Q_OBJECT
public:
    enum class EState
    {
        Idle,
        Recording,
        Paused
    };

    explicit TRecordingBadge(QWidget* parent = nullptr);
    void setState(EState state, std::uint32_t seconds);
    EState state() const { return m_state; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;

    // "Recording 0:01:05", "Paused 0:01:05"; empty when idle.
    static QString stateText(EState state, std::uint32_t seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EState m_state = EState::Idle;
    QString m_text;
};
