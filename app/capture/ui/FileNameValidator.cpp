/*
 * Guards a line edit against gaining characters that file names cannot hold: a proposed text is
 * accepted when it holds no more such characters than the last text the edit showed.
 */
#include "FileNameValidator.h"

#include "NameRules.h"

#include <QApplication>
#include <QLineEdit>
#include <algorithm>

namespace {
qsizetype invalidCount(const QString& text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return !isFileNameCharAllowed(c); });
}
} // namespace

TFileNameValidator::TFileNameValidator(QLineEdit* edit) : QValidator(edit), m_accepted(edit->text())
{
    // Any change, typed or set in code, becomes the baseline that the next edit is judged against.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_accepted = text; });
}

QValidator::State TFileNameValidator::validate(QString& input, int&) const
{
    if (invalidCount(input) <= invalidCount(m_accepted))
        return Acceptable;
    QApplication::beep();
    return Invalid;
}

void TFileNameValidator::setTextUnchecked(QLineEdit* edit, const QString& text)
{
    const QValidator* validator = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(text);
    edit->setValidator(validator);
}
