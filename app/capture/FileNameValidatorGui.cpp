#include "FileNameValidatorGui.h"

#include "NameRules.h"

#include <QApplication>

QValidator::State TFileNameValidator::validate(QString& input, int&) const
{
    if (!hasInvalidFileNameChars(input))
        return Acceptable;
    QApplication::beep();
    return Invalid;
}
