/*
 * Custom-painted push button for the control panel. The setters only store a flag or text and call
 * update(), and paintEvent draws everything from those fields on each repaint. The failure text is
 * also the tooltip and the accessible description; setSending swaps the description for "Sending"
 * and restores the failure text afterwards. The key and mouse handlers add Enter as a click key,
 * and a leftPressed signal ahead of the normal press handling.
 */
#include "MoveableBttn.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kIconSize = 32;
constexpr int kIconTopMargin = 8;
// Negative, so the caption starts 4 pixels inside the icon's box: with the icon at y 8 to 39, the
// text starts at y 36.
constexpr int kIconBottomMargin = -4;
constexpr int kTextMargin = 4;
} // namespace

VNMoveableButton::VNMoveableButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(kIconSize, kIconSize));
}

void VNMoveableButton::setTitle(const QString& title)
{
    QString shown = title;
    // CR LF becomes a single LF before lone CRs are replaced, so a Windows line break does not
    // turn into two breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_wordWrap = shown.contains(QLatin1Char('\n'));
    setText(shown);
    QString plain = shown;
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Removing every '&' drops the mnemonic markers from the spoken name. A caption that is blank
    // after this is announced as "Button".
    plain.remove(QLatin1Char('&'));
    setAccessibleName(plain.trimmed().isEmpty() ? tr("Button") : plain.trimmed());
    update();
}

void VNMoveableButton::setButtonIcon(const QIcon& icon)
{
    setIcon(icon);
    update();
}

void VNMoveableButton::setDrawnDisabled(bool on)
{
    m_drawnDisabled = on;
    update();
}

void VNMoveableButton::setHighlighted(bool on)
{
    m_highlighted = on;
    update();
}

void VNMoveableButton::setSending(bool on)
{
    m_sending = on;
    setAccessibleDescription(on ? tr("Sending") : m_failure);
    update();
}

void VNMoveableButton::setFailure(const QString& text)
{
    m_failure = text;
    setToolTip(text);
    setAccessibleDescription(text);
    update();
}

QSize VNMoveableButton::sizeHint() const
{
    return QSize(128, 64);
}

void VNMoveableButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.features = QStyleOptionButton::None;
    if (isDown() || m_sending)
        option.state |= QStyle::State_Sunken;
    else
        option.state |= QStyle::State_Raised;
    // Only the drawn state loses Enabled; the widget itself stays enabled and clickable.
    if (m_drawnDisabled)
        option.state &= ~QStyle::State_Enabled;
    p.drawControl(QStyle::CE_PushButtonBevel, option);

    const QRect inner = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const bool enabled = option.state & QStyle::State_Enabled;
    int textTop = inner.top();
    if (!icon().isNull()) {
        const QPixmap pm =
            icon().pixmap(iconSize(), devicePixelRatio(), enabled ? QIcon::Normal : QIcon::Disabled);
        const QRect iconRect(inner.center().x() - kIconSize / 2, rect().top() + kIconTopMargin, kIconSize,
                             kIconSize);
        p.drawPixmap(iconRect, pm);
        textTop = iconRect.bottom() + 1 + kIconBottomMargin;
    }
    const QRect textRect(inner.left() + kTextMargin, textTop, inner.width() - 2 * kTextMargin,
                         inner.bottom() - textTop + 1);
    int flags = Qt::AlignHCenter | Qt::TextShowMnemonic;
    flags |= icon().isNull() ? Qt::AlignVCenter : Qt::AlignTop;
    flags |= m_wordWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    style()->drawItemText(&p, textRect, flags, option.palette, enabled, text(), QPalette::ButtonText);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inner.adjusted(1, 1, -1, -1);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
    if (m_sending) {
        // Three dots in the lower right corner while the press is on its way.
        p.setPen(Qt::NoPen);
        p.setBrush(option.palette.highlight());
        // For a 128 x 64 button the dots sit at x 104, 111 and 118, at y 55.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPoint(width() - 24 + i * 7, height() - 9), 2, 2);
    }
    if (m_highlighted || failed()) {
        // A failure wins over the highlight and gets the 2-pixel pen; a highlight alone gets 1
        // pixel.
        const int thickness = failed() ? 2 : 1;
        QPen pen(Qt::red, thickness);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const int inset = 2 + thickness / 2;
        // A 1-pixel outline of a QRect covers one pixel past its right and bottom edges. That
        // frame therefore loses one more pixel on those sides, so it sits as far from the right
        // edge as from the left.
        p.drawRect(rect().adjusted(inset, inset, -inset - (thickness == 1 ? 1 : 0),
                                   -inset - (thickness == 1 ? 1 : 0)));
    }
}

void VNMoveableButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Auto-repeat is ignored, so holding Enter clicks once. The event is accepted either way,
        // so it does not travel on to a parent widget.
        if (!event->isAutoRepeat())
            animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void VNMoveableButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void VNMoveableButton::mousePressEvent(QMouseEvent* event)
{
    // Emitted before the base class handles the press, so listeners hear of it before the button
    // goes down.
    if (event->button() == Qt::LeftButton)
        emit leftPressed();
    QAbstractButton::mousePressEvent(event);
}
