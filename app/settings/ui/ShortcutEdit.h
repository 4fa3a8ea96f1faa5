#pragma once

#include <QLineEdit>

// A keyboard shortcut editor: pressing a key with modifiers makes it the shortcut (a key alone,
// or with only Shift or only Alt, becomes Ctrl+Alt + key). Backspace or Delete alone clear it
// ("None"); Tab, Escape and Enter alone keep their usual meaning in the dialog.
class TShortcutEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TShortcutEdit(QWidget* parent = nullptr);

    // The shortcut as portable text ("Ctrl+Alt+R"), empty for none.
    QString shortcutText() const { return m_text; }
    void setShortcutText(const QString& text);
    void setShortcut(QKeyCombination key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool passesThrough(const QKeyEvent* event);

    QString m_text;
};
