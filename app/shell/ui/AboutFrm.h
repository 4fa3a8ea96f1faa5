#pragma once

#include "BaseForm.h"

class QLabel;
class QPushButton;

// "About": the program's name, version and legal notice, with links to the online help and to
// the open-source licences. At most one exists; it frees itself when closed.
class TAboutForm : public TBaseForm
{
    Q_OBJECT
public:
    // Brings the about window to the front, creating it first when there is none.
    static TAboutForm* Show(QWidget* parent = nullptr);
    // The window while it exists, else null.
    static TAboutForm* current();

    static inline const QString OnlineHelpAddress = QStringLiteral("https://www.velunor.com/support/podeska");

    void OnlineHelpLinkClick();
    void LicensesLinkClick();

    QLabel* Picture = nullptr;
    QLabel* ProductLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* NoticeLabel = nullptr;
    QPushButton* OnlineHelpLink = nullptr;
    QPushButton* LicensesLink = nullptr;

private:
    explicit TAboutForm(QWidget* parent);
};
