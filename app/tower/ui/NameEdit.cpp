/*
 * Fits a name field to the tower's naming rules by two routes. Typed keys are checked one at a
 * time in keyPressEvent, and a refused key is swallowed. Pasted or dropped text goes through the
 * validator, which strips only the refused characters and keeps the rest. Both routes end in
 * dropped(), which signals and may beep unless fill() is writing the text.
 */
#include "NameEdit.h"

#include "DeviceNameRules.h"

#include <QApplication>
#include <QKeyEvent>
#include <QValidator>

namespace {

// Takes the refused characters out of whatever is inserted (typing, paste, drop) and keeps the
// cursor behind the characters that stayed.
class TNameValidator : public QValidator
{
public:
    TNameValidator(std::function<void()> onDropped, QObject* parent)
        : QValidator(parent), m_onDropped(std::move(onDropped))
    {
    }

    State validate(QString& input, int& pos) const override
    {
        bool dropped = false;
        // kept is the input without refused characters; dropped is set when any were taken out.
        const QString kept = DeviceNameRules::filteredText(input, &dropped);
        if (dropped) {
            // The cursor moves to the number of kept characters before its old place: with four
            // characters, the third refused and the cursor at 3, it lands at 2.
            pos = int(DeviceNameRules::filteredText(input.left(pos)).size());
            input = kept;
            m_onDropped();
        }
        // The text has already been cut down to what is allowed, so the validator never answers
        // Intermediate or Invalid.
        return Acceptable;
    }

private:
    std::function<void()> m_onDropped;
};

} // namespace

TNameEdit::TNameEdit(bool beepOnRefusal, QWidget* parent) : QLineEdit(parent), m_beep(beepOnRefusal)
{
    setMaxLength(DeviceNameRules::kMaxNameLength);
    // The validator is parented to the field; its callback goes through dropped() so both routes
    // report alike.
    setValidator(new TNameValidator([this] { dropped(); }, this));
}

void TNameEdit::fill(const QString& text)
{
    // Setting text runs the validator, and this flag keeps a filtered program fill from counting
    // as a refusal.
    m_filling = true;
    setText(text);
    m_filling = false;
}

std::function<void()>& TNameEdit::beep()
{
    // A function-local static, so one hook is shared by every field and a replacement affects them
    // all.
    static std::function<void()> hook = [] { QApplication::beep(); };
    return hook;
}

void TNameEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        break; // the dialog's keys and editing keys, not characters
    default:
        // Only the first character of the key's text is checked; keys without text go on to
        // QLineEdit unchanged.
        if (!text.isEmpty() && !DeviceNameRules::isAcceptedKey(text.at(0).unicode())) {
            event->accept();
            dropped();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TNameEdit::dropped()
{
    if (m_filling)
        return;
    emit refused();
    // The hook may be replaced with an empty function, which is tested before it is called.
    if (m_beep && beep())
        beep()();
}
