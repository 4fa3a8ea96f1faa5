#pragma once

#include "BaseForm.h"
#include "SingleTowerListener.h"

#include <QPointer>
#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;

// What the settings window needs from areas it may not use itself.
struct TTowerSettingsHooks
{
    // The device language change over `owner`; true when it started a firmware update.
    std::function<bool(QWidget* owner)> changeLanguage;
    // The readable name of a locale such as "en-US".
    std::function<QString(const QString& locale)> localeDisplayName;
};

// "Settings": the tower's identity and modules and its settings on six pages (the range extender
// page only with the "range" switch). Each change is sent to the tower at once; the pages are
// refilled from the tower's properties whenever they change. One window exists at a time
// (openShared); it frees itself when closed and closes when the tower goes away.
class TTowerSettingsForm : public TBaseForm, public TSingleTowerListener
{
    Q_OBJECT
public:
    // Brings the open window to the front, or creates and shows one over `owner`.
    static TTowerSettingsForm* openShared(QWidget* owner, bool rangeSwitch, const TTowerSettingsHooks& hooks);
    // The open window, or null.
    static TTowerSettingsForm* sharedInstance();

    TTowerSettingsForm(QWidget* owner, bool rangeSwitch, const TTowerSettingsHooks& hooks);
    ~TTowerSettingsForm() override;

    // Every page from the tower's properties, without running any control's handler.
    void fillAll();

    QTabWidget* PageControl = nullptr;
    // "Information"
    QWidget* InformationPage = nullptr;
    QLabel* NameValue = nullptr;
    QLabel* SerialValue = nullptr;
    QLabel* FirmwareValue = nullptr;
    QLabel* DSPValue = nullptr;
    QLabel* LocaleValue = nullptr;
    QListWidget* ModulesList = nullptr;
    QPushButton* ChangeNameBttn = nullptr;
    QPushButton* ChangeLanguageBttn = nullptr;
    // "Clarivo"
    QWidget* ClarivoPage = nullptr;
    QButtonGroup* ClarivoGroup = nullptr;
    std::array<QRadioButton*, 3> ClarivoRadios{}; // Low, Medium, High
    // "Voxlead"
    QWidget* VoxleadPage = nullptr;
    QCheckBox* VoxleadEnabledCheck = nullptr;
    QSlider* DropDownSlider = nullptr;
    QLabel* DropDownValueLabel = nullptr;
    QTimer* DropDownLabelTimer = nullptr;
    QWidget* FadeUpGroup = nullptr;
    std::array<QRadioButton*, 3> FadeUpRadios{}; // Fast, Faster, Fastest
    // "Voice Command"
    QWidget* VoiceCommandPage = nullptr;
    QLabel* ChannelLabel = nullptr;
    QComboBox* ChannelCombo = nullptr;
    QLabel* ToleranceLabel = nullptr;
    QSlider* ToleranceSlider = nullptr;
    QLabel* StrictLabel = nullptr;
    QLabel* LenientLabel = nullptr;
    QLabel* VoiceCommandText = nullptr;
    // "Bivox"
    QWidget* BivoxPage = nullptr;
    QCheckBox* BivoxEnabledCheck = nullptr;
    // "Range Extender"
    QWidget* RangeExtenderPage = nullptr;
    std::array<QSlider*, 5> RangeSliders{}; // channels A to E

    QPushButton* RestoreDefaultsBttn = nullptr;

    void ChangeNameBttnClick();
    void ChangeLanguageBttnClick();
    void RestoreDefaultsBttnClick();

    void leaveTower() override;
    void towerDetailsChanged(const QStringList& changedProperties) override;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    QWidget* createInformationPage();
    QWidget* createClarivoPage();
    QWidget* createVoxleadPage();
    QWidget* createVoiceCommandPage();
    QWidget* createBivoxPage();
    QWidget* createRangeExtenderPage();

    void fillInformation();
    void fillClarivo();
    void fillVoxlead();
    void fillVoiceCommand();
    void fillBivox();
    void fillRangeExtender();

    void ClarivoClick(int level);
    void VoxleadEnabledClick(bool checked);
    void DropDownSliderChange(int position);
    void FadeUpClick(int choice);
    void ChannelComboChange(int index);
    void ToleranceSliderChange(int position);
    void BivoxEnabledClick(bool checked);
    void RangeSliderChange(int channel, int position);

    // A completion callback that runs `refill` if this window still exists.
    std::function<void(bool)> refillWhenDone(void (TTowerSettingsForm::*refill)());
    void reportRefused();
    void stopListening();

    TTowerSettingsHooks m_hooks;
    bool m_creating = true;
    // The tolerance slider was moved by the user since the last fill: the next fill leaves it.
    bool m_toleranceMoved = false;
    bool m_listening = false;
};
