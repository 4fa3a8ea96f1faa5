#pragma once

#include "BaseForm.h"

#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// "Diagnostic Options": switches the debug output of each described log type on and off, shows
// and opens the log file, and saves a support bundle. Made by the settings dialog for one modal
// use (editDiagnostics).
class TDiagnosticOptionsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TDiagnosticOptionsForm(QWidget* parent = nullptr);

    // Shows the window modally; true when it ended with OK, which has copied the check states
    // into the log types. Saving the options is the caller's.
    static bool editDiagnostics(QWidget* parent);

    // Asks where to save a support bundle, starting from `suggested`; empty cancels. A file
    // dialog unless set otherwise (tests).
    static std::function<QString(QWidget* parent, const QString& suggested)> chooseBundlePath;

    void CheckAllBttnClick();
    void OpenLogBttnClick();
    void SaveBundleBttnClick();
    void OKBttnClick();

    QListWidget* LogTypeList = nullptr;
    QPushButton* CheckAllBttn = nullptr;
    QLineEdit* LogFileEdit = nullptr;
    QToolButton* OpenLogBttn = nullptr;
    QPushButton* SaveBundleBttn = nullptr;
    QCheckBox* IncludeAvSettingsCheck = nullptr; // off: the bundle leaves the AV settings' values out
    QLabel* BundleLabel = nullptr;
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

private:
    void fillLogTypes();
};
