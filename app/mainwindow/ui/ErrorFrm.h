#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The error window for device errors: an error picture, a centred message and the buttons
// "Ignore" and "&Restart Device". A plain window that stays on top, without title-bar buttons.
class TErrorForm : public QDialog
{
    Q_OBJECT
public:
    enum EResult
    {
        Ignore,
        Retry, // "&Restart Device"
    };

    explicit TErrorForm(QWidget* parent = nullptr);

    // Sets caption and message, shows the window modally and returns the button chosen.
    EResult Show(const QString& caption, const QString& message);

    QLabel* MessageLabel = nullptr;
    QPushButton* IgnoreBttn = nullptr;
    QPushButton* RestartBttn = nullptr;
};
