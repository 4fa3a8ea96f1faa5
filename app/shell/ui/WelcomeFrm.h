#pragma once

#include "BaseForm.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

// "Welcome": a picture with a smaller one on it that opens the settings, "Close", and the check
// box that decides whether the window comes up after start-up (saved at once). At most one
// exists; it is not modal and frees itself when closed.
class TWelcomeForm : public TBaseForm
{
    Q_OBJECT
public:
    // Creates and shows the welcome window unless there is one, then brings it to the front.
    // `openSettings` opens the settings dialog on its first page; the small picture posts it.
    static TWelcomeForm* showNonModal(QWidget* parent, std::function<void()> openSettings);
    // The window while it exists, else null.
    static TWelcomeForm* current();

    void ShowAtStartBoxClick(bool checked);
    void SettingsPictureClick();

    QLabel* Picture = nullptr;
    QToolButton* SettingsPicture = nullptr;
    QCheckBox* ShowAtStartBox = nullptr;
    QPushButton* CloseBttn = nullptr;

private:
    explicit TWelcomeForm(QWidget* parent);

    std::function<void()> m_openSettings;
};
