/*
 * Records a single key combination typed into a read-only line edit. Focus keys, Escape and Enter
 * without Ctrl/Alt/Meta are left to the dialog, both at the shortcut-override stage and at key
 * press. Every other key is claimed by the editor. A real key completes the combination, which
 * goes through `hotKeyWithCtrlAlt`, is stored as portable text and is shown as native text.
 */
#include "ShortcutEdit.h"

#include "SettingsRules.h"

#include <QKeyEvent>
#include <QKeySequence>

TShortcutEdit::TShortcutEdit(QWidget* parent) : QLineEdit(parent)
{
    // Read-only, so typed characters never enter the text; `keyPressEvent` alone sets it. The
    // placeholder shows while no shortcut is set.
    setReadOnly(true);
    setPlaceholderText(tr("None"));
}

void TShortcutEdit::setShortcutText(const QString& text)
{
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (seq.isEmpty()) {
        m_text.clear();
        setText(QString());
        return;
    }
    // Only the first combination of a multi-key sequence is kept. Text that does not parse gives
    // an empty sequence and clears the shortcut.
    m_text = QKeySequence(seq[0]).toString(QKeySequence::PortableText);
    setText(QKeySequence(seq[0]).toString(QKeySequence::NativeText));
}

void TShortcutEdit::setShortcut(QKeyCombination key)
{
    setShortcutText(QKeySequence(key).toString(QKeySequence::PortableText));
}

bool TShortcutEdit::passesThrough(const QKeyEvent* event)
{
    // Shift does not count against "plain", so Shift+Tab (Backtab) still moves focus.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return plain;
    default:
        return false;
    }
}

bool TShortcutEdit::event(QEvent* event)
{
    // Every key combination is the editor's while it has the focus, not a button's mnemonic.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override makes the key arrive as a key press here instead of firing some
        // other widget's shortcut. Pass-through keys follow the normal path.
        if (!passesThrough(key)) {
            key->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TShortcutEdit::keyPressEvent(QKeyEvent* event)
{
    if (passesThrough(event)) {
        // Ignored keys go to the parent, so Tab moves focus, Escape cancels and Enter presses the
        // default button.
        event->ignore();
        return;
    }
    event->accept();
    const int key = event->key();
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_unknown:
        return; // a combination is complete only with its key
    default:
        break;
    }
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Only Backspace or Delete without modifiers clears the shortcut. Shift+Delete, for example,
    // becomes Ctrl+Alt+Delete.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && mods == Qt::NoModifier) {
        setShortcutText(QString());
        return;
    }
    setShortcut(hotKeyWithCtrlAlt(QKeyCombination(mods, Qt::Key(key))));
}
