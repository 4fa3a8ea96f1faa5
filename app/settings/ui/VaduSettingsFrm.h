#pragma once

#include "BaseForm.h"
#include "DriveKind.h"
#include "NamingRule.h"

#include <QPointer>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TAppOptions;
class TNamingRuleGrid;
class TShortcutEdit;

// What the settings dialog asks of the rest of the program. Any member may be left empty: its
// button then does nothing, or the default named below is used.
struct TSettingsFormHooks
{
    // The diagnostics window, modal over the dialog; true when it closed with OK (the dialog then
    // saves the options).
    std::function<bool(QWidget* owner)> editDiagnostics;
    // The program update check with its windows.
    std::function<void()> checkSoftwareUpdateNow;
    // "Check for Device Updates" was changed and confirmed: start or stop the device update checks.
    std::function<void(bool check)> deviceUpdateChecksChanged;
    // Free bytes of a folder's file system, -1 when unknown (default: the file system's own).
    std::function<qint64(const QString& folder)> freeBytes;
    // The kind of drive of a folder (default: from the mount table).
    std::function<EDriveKind(const QString& folder)> driveKind;
};

// "Options": the recording settings, the schedule-based recording names, the web link, the two
// keyboard shortcuts and the advanced settings. The dialog works on copies; OK checks every entry
// (the first failing check keeps the dialog open) and then writes the options and saves them.
// Only one exists at a time (openInstance()).
class TVaduSettingsForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TVaduSettingsForm(TAppOptions& options, TSettingsFormHooks hooks = {}, QWidget* owner = nullptr);
    ~TVaduSettingsForm() override;

    // The dialog that is open now, or null.
    static TVaduSettingsForm* openInstance();

    // Page 1 "Recording Name", 2 "Web Link", 3 "Keyboard Control", anything else "Recording".
    void changeToPage(int page);
    // Closes with Cancel without asking (the tower the program controls went away).
    void closeWithoutChecks();

    void reject() override;

    QTabWidget* PageControl = nullptr;
    QWidget* RecordingSheet = nullptr;
    QWidget* NamingSheet = nullptr;
    QWidget* WebLinkSheet = nullptr;
    QWidget* KeyboardSheet = nullptr;
    QWidget* AdvancedSheet = nullptr;

    // "Recording"
    QLineEdit* SaveLocationEdit = nullptr;
    QPushButton* BrowseBttn = nullptr;
    QLabel* FreeSpaceLabel = nullptr;
    QComboBox* AudioInputCombo = nullptr;
    QPushButton* ConfigureBttn = nullptr;
    QComboBox* QualityCombo = nullptr; // never shown

    // "Recording Name"
    TNamingRuleGrid* RuleGrid = nullptr;
    QPushButton* AddBttn = nullptr;
    QPushButton* EditBttn = nullptr;
    QPushButton* DeleteBttn = nullptr;
    QPushButton* DuplicateBttn = nullptr;
    QCheckBox* PromptCheck = nullptr;

    // "Web Link"
    QLineEdit* WebLinkEdit = nullptr;

    // "Keyboard Control"
    TShortcutEdit* RecordHotKeyEdit = nullptr;
    TShortcutEdit* StopHotKeyEdit = nullptr;

    // "Advanced"
    QGroupBox* UpdatesGroup = nullptr;
    QCheckBox* SoftwareUpdatesCheck = nullptr;
    QPushButton* CheckNowBttn = nullptr;
    QCheckBox* DeviceUpdatesCheck = nullptr;
    QGroupBox* ConfigureGroup = nullptr;
    QPushButton* DiagnosticsBttn = nullptr;
    QPushButton* PasswordBttn = nullptr;
    QFrame* ReadOnlyPanel = nullptr;
    QPushButton* EnableEditBttn = nullptr;
    QGroupBox* ConnectionTypeGroup = nullptr; // never shown
    QRadioButton* UsbConnectionRadio = nullptr;
    QRadioButton* NetworkConnectionRadio = nullptr;
    QLabel* AddressLabel = nullptr;
    QComboBox* AddressCombo = nullptr;
    QPushButton* DeleteAddressBttn = nullptr;
    QLabel* PortLabel = nullptr;
    QComboBox* PortCombo = nullptr;
    QPushButton* DeletePortBttn = nullptr;

    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildRecordingSheet();
    QWidget* buildNamingSheet();
    QWidget* buildWebLinkSheet();
    QWidget* buildKeyboardSheet();
    QWidget* buildAdvancedSheet();
    void fillFromOptions();
    void fillAudioInputs();

    void showFreeSpace();
    void BrowseBttnClick();
    void ConfigureBttnClick();
    void AudioInputComboChange();

    // Sorts the rules, shows them and selects `select` (nothing when it is not there).
    void refreshGrid(const std::optional<TNamingRule>& select);
    std::optional<TNamingRule> selectedRule() const;
    void updateRuleButtons();
    void AddBttnClick();
    void EditBttnClick();
    void DuplicateBttnClick();
    void DeleteBttnClick();

    void applyAdvancedLock();
    void updateConnectionControls();
    void ConnectionTypeClick(int type);
    void deleteListEntry(QComboBox* list, QPushButton* button, const QString& question);
    void CheckNowBttnClick();
    void DiagnosticsBttnClick();
    void PasswordBttnClick();
    void EnableEditBttnClick();

    void OKBttnClick();

    TAppOptions& m_options;
    TSettingsFormHooks m_hooks;
    TNamingRuleList m_rules;
    int m_startAudioIndex = -1;

    static inline QPointer<TVaduSettingsForm> s_open;
};
