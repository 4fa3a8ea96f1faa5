#pragma once

#include <QValidator>

// Refuses, with a short beep, any edit that would put a character into the text that file
// names cannot hold (typed or pasted). Editing keys are not affected.
class TFileNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
