/*
 * Paints the capture state as a rounded pill with a drawn mark and text. setState() builds the
 * text, stores it as the accessible name, and asks for a new layout and repaint only when the
 * state or text changed. sizeHint() reserves room for the widest recording clock.
 */
#include "RecordingBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// White on this red, and near-black on this amber, both read at well over 4.5:1.
const QColor kRecordingColour(0xc8, 0x10, 0x2e);
const QColor kPausedColour(0xf5, 0xa6, 0x23);
const QColor kPausedText(0x1b, 0x1b, 0x1b);

QString clock(std::uint32_t seconds)
{
    // Hours are not padded but minutes and seconds are: 3725 s gives "1:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

TRecordingBadge::TRecordingBadge(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordingBadge"));
    QFont f = font();
    f.setBold(true);
    f.setPointSize(11);
    setFont(f);
    setFixedHeight(26);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString TRecordingBadge::stateText(EState state, std::uint32_t seconds)
{
    switch (state) {
    case EState::Recording:
        return tr("Recording %1").arg(clock(seconds));
    case EState::Paused:
        return tr("Paused %1").arg(clock(seconds));
    case EState::Idle:
        break;
    }
    return {};
}

void TRecordingBadge::setState(EState state, std::uint32_t seconds)
{
    const QString text = stateText(state, seconds);
    if (state == m_state && text == m_text)
        return;
    m_state = state;
    m_text = text;
    setAccessibleName(text);
    // The text width can change, for example when the hour takes two digits after 9:59:59, so the
    // layout is asked to size the badge again.
    updateGeometry();
    update();
}

QSize TRecordingBadge::sizeHint() const
{
    // Wide enough for the longest text of either state, so the row does not jump each second.
    const int text = fontMetrics().horizontalAdvance(stateText(EState::Recording, 35999));
    // The height term leaves the left cap free for the mark, where paintEvent() begins the text,
    // and 16 covers the 8-pixel right inset with room to spare.
    return {text + height() + 16, 26};
}

void TRecordingBadge::paintEvent(QPaintEvent*)
{
    if (m_state == EState::Idle)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool recording = m_state == EState::Recording;
    // The rectangle is inset by half a pixel so the antialiased edge falls on whole pixels.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(recording ? kRecordingColour : kPausedColour);
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const QColor ink = recording ? QColor(Qt::white) : kPausedText;
    const qreal mark = pill.height() * 0.46;
    // At the fixed 26-pixel height the pill is 25 high and the mark 11.5 across, centred in the
    // pill's left cap.
    const QRectF markRect(pill.left() + pill.height() / 2 - mark / 2, pill.center().y() - mark / 2, mark,
                          mark);
    p.setBrush(ink);
    if (recording) {
        p.drawEllipse(markRect);
    } else {
        // The pause mark is two bars, each 34% of the mark's width, at its left and right edges.
        const qreal bar = mark * 0.34;
        p.drawRect(QRectF(markRect.left(), markRect.top(), bar, mark));
        p.drawRect(QRectF(markRect.right() - bar, markRect.top(), bar, mark));
    }
    p.setPen(ink);
    p.drawText(pill.adjusted(pill.height(), 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}
