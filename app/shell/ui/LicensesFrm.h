#pragma once

#include "BaseForm.h"

class QPushButton;
class QTextBrowser;

// "Licenses": the open-source components that the program and its recording module ship with,
// each with its licence and where its source code can be obtained. Made by the about window for
// one modal use.
class TLicensesForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TLicensesForm(QWidget* parent = nullptr);

    static void showModal(QWidget* parent);

    QTextBrowser* NoticeText = nullptr;
    QPushButton* CloseBttn = nullptr;
};
