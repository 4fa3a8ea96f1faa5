#pragma once

#include <QValidator>

class QLineEdit;

// Refuses, with a short beep, any edit (typed or pasted) that adds a character file names
// cannot hold. Edits that keep or remove such characters (a text loaded from elsewhere) pass,
// so the text can always be corrected.
class TFileNameValidator : public QValidator
{
public:
    explicit TFileNameValidator(QLineEdit* edit);
    State validate(QString& input, int& pos) const override;

    // Puts a text into the edit as it is (a stored title), so that later edits are judged
    // against it rather than refused for what it already holds.
    static void setTextUnchecked(QLineEdit* edit, const QString& text);

private:
    QString m_accepted; // the edit's text as it stands before the edit being checked
};
