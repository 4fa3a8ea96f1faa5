/*
 * Builds the tower settings window and keeps its pages in step with the tower manager's
 * properties. The constructor builds the pages, registers as a listener, then fills every page
 * while m_creating stops the slider handlers from sending. A user change calls a TTowerManager
 * setter, usually with a completion callback that refills that page; a false return shows an
 * error. Any property change refills every page through towerDetailsChanged. stopListening can be
 * reached from close, done and the destructor, and only the first call unregisters.
 */
#include "TowerSettingsFrm.h"

#include "AppOptions.h"
#include "ChangeNameFrm.h"
#include "FormPositions.h"
#include "TowerManager.h"
#include "TowerSettingsValues.h"
#include "UtilsGui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace TowerSettingsValues;

namespace {

// A QPointer clears itself when the window is deleted on close, so the next openShared builds a
// new one.
QPointer<TTowerSettingsForm> g_settings;

// Turns an ASCII property name into a QString key.
QString prop(const char* name)
{
    return QLatin1String(name);
}

} // namespace

TTowerSettingsForm* TTowerSettingsForm::openShared(QWidget* owner, bool rangeSwitch,
                                                   const TTowerSettingsHooks& hooks)
{
    if (g_settings) {
        bringWindowForward(g_settings);
        return g_settings;
    }
    g_settings = new TTowerSettingsForm(owner, rangeSwitch, hooks);
    g_settings->show();
    return g_settings;
}

TTowerSettingsForm* TTowerSettingsForm::sharedInstance()
{
    return g_settings;
}

TTowerSettingsForm::TTowerSettingsForm(QWidget* owner, bool rangeSwitch, const TTowerSettingsHooks& hooks)
    : TBaseForm(owner, Qt::Tool), m_hooks(hooks)
{
    setObjectName(QStringLiteral("TowerSettingsForm"));
    setWindowTitle(tr("Settings"));
    // The window deletes itself when closed, which clears g_settings.
    setAttribute(Qt::WA_DeleteOnClose);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setAccessibleName(tr("Settings pages"));
    PageControl->tabBar()->setAccessibleName(tr("Settings pages"));
    PageControl->tabBar()->setAccessibleDescription(tr("Chooses the page of settings to show"));
    InformationPage = createInformationPage();
    ClarivoPage = createClarivoPage();
    VoxleadPage = createVoxleadPage();
    VoiceCommandPage = createVoiceCommandPage();
    BivoxPage = createBivoxPage();
    PageControl->addTab(InformationPage, tr("Information"));
    PageControl->addTab(ClarivoPage, tr("Clarivo"));
    PageControl->addTab(VoxleadPage, tr("Voxlead"));
    PageControl->addTab(VoiceCommandPage, tr("Voice Command"));
    PageControl->addTab(BivoxPage, tr("Bivox"));
    // Without the switch RangeExtenderPage stays null, and fillRangeExtender checks for that.
    if (rangeSwitch) {
        RangeExtenderPage = createRangeExtenderPage();
        PageControl->addTab(RangeExtenderPage, tr("Range Extender"));
    }
    PageControl->setCurrentIndex(0);

    RestoreDefaultsBttn = new QPushButton(tr("Restore Defaults"), this);
    RestoreDefaultsBttn->setAccessibleName(tr("Restore Defaults"));
    RestoreDefaultsBttn->setAccessibleDescription(tr("Resets the device settings to their defaults"));
    // Stops Enter from triggering a reset.
    RestoreDefaultsBttn->setAutoDefault(false);
    connect(RestoreDefaultsBttn, &QPushButton::clicked, this, &TTowerSettingsForm::RestoreDefaultsBttnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(RestoreDefaultsBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    // The window is at least 460 by 380.
    resize(sizeHint().expandedTo(QSize(460, 380)));

    if (TAppOptions::exists())
        restoreFormPosition(TAppOptions::instance(), this);
    // m_listening records the registration so stopListening removes it once.
    TTowerManager::addListener(this);
    m_listening = true;
    fillAll();
    // Slider handlers ignore the value changes made by the first fill while this flag is still
    // true.
    m_creating = false;
}

TTowerSettingsForm::~TTowerSettingsForm()
{
    stopListening();
}

void TTowerSettingsForm::stopListening()
{
    if (m_listening) {
        TTowerManager::removeListener(this);
        m_listening = false;
    }
}

void TTowerSettingsForm::showEvent(QShowEvent* event)
{
    TBaseForm::showEvent(event);
    // The voice command page follows the tower's trigger mode, which only this query reports.
    if (!event->spontaneous())
        TTowerManager::GetTriggerMode();
}

void TTowerSettingsForm::changeEvent(QEvent* event)
{
    TBaseForm::changeEvent(event);
    // Saves the position each time the visible window loses activation.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() &&
        TAppOptions::exists())
        saveFormPosition(TAppOptions::instance(), this);
}

void TTowerSettingsForm::closeEvent(QCloseEvent* event)
{
    stopListening();
    TBaseForm::closeEvent(event);
}

void TTowerSettingsForm::done(int result)
{
    stopListening();
    TBaseForm::done(result);
}

// --- filling ---

void TTowerSettingsForm::fillAll()
{
    fillInformation();
    fillClarivo();
    fillVoiceCommand();
    fillVoxlead();
    fillRangeExtender();
    fillBivox();
}

void TTowerSettingsForm::fillInformation()
{
    NameValue->setText(TTowerManager::strValue(prop("NAME")));
    SerialValue->setText(TTowerManager::strValue(prop("SERIAL")));
    FirmwareValue->setText(TTowerManager::strValue(prop("FWVERSION")));
    DSPValue->setText(TTowerManager::strValue(prop("DSPVERSION")));
    const QString locale = TTowerManager::towerLocale();
    LocaleValue->setText(m_hooks.localeDisplayName ? m_hooks.localeDisplayName(locale) : locale);
    ModulesList->clear();
    ModulesList->addItems(installedModules([](const QString& p) { return TTowerManager::boolValue(p); }));
}

void TTowerSettingsForm::fillClarivo()
{
    const int level = TTowerManager::intValue(prop("CLAR"));
    // With the group exclusive, the last checked button could not be cleared for an unknown level.
    ClarivoGroup->setExclusive(false);
    // Levels 1 to 3 check radios 0 to 2: level 2 checks Medium; any other level leaves all three
    // unchecked.
    for (int i = 0; i < 3; ++i)
        setWithoutEvent(ClarivoRadios[i], [&] { ClarivoRadios[i]->setChecked(level == i + 1); });
    ClarivoGroup->setExclusive(true);
}

void TTowerSettingsForm::fillVoxlead()
{
    const bool enabled = TTowerManager::boolValue(prop("TeacherVoicePriOn"));
    setWithoutEvent(VoxleadEnabledCheck, [&] { VoxleadEnabledCheck->setChecked(enabled); });
    setWithoutEvent(DropDownSlider,
                    [&] { DropDownSlider->setValue(TTowerManager::intValue(prop("AAAMOUNT"))); });
    const EFadeUp fade = fadeUpChoice(TTowerManager::intValue(prop("AAARELEASE")));
    setWithoutEvent(FadeUpRadios[fade], [&] { FadeUpRadios[fade]->setChecked(true); });
    // The drop-down slider and fade-up choices can be used only while Voxlead is on.
    DropDownSlider->setEnabled(enabled);
    FadeUpGroup->setEnabled(enabled);
}

void TTowerSettingsForm::fillVoiceCommand()
{
    // The voice command controls are enabled while TriggerMode is false.
    const bool enabled = !TTowerManager::boolValue(prop("TriggerMode"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{ChannelLabel, ChannelCombo, ToleranceSlider, StrictLabel,
                                         LenientLabel, ToleranceLabel, VoiceCommandText})
        w->setEnabled(enabled);
    setWithoutEvent(ChannelCombo, [&] {
        // Any nonzero channel selects index 1.
        ChannelCombo->setCurrentIndex(TTowerManager::intValue(prop("CommandChannel")) != 0 ? 1 : 0);
    });
    // The first fill after a user move leaves the slider where the user put it and clears the
    // flag, so later fills update it again.
    if (m_toleranceMoved) {
        m_toleranceMoved = false;
        return;
    }
    setWithoutEvent(ToleranceSlider,
                    [&] { ToleranceSlider->setValue(TTowerManager::intValue(prop("KNOB"))); });
}

void TTowerSettingsForm::fillBivox()
{
    setWithoutEvent(BivoxEnabledCheck,
                    [&] { BivoxEnabledCheck->setChecked(TTowerManager::boolValue(prop("Bivox"))); });
}

void TTowerSettingsForm::fillRangeExtender()
{
    if (!RangeExtenderPage)
        return;
    for (int i = 0; i < 5; ++i) {
        // i from 0 to 4 reads SQATHRESH to SQETHRESH.
        const int value = TTowerManager::intValue(QStringLiteral("SQ%1THRESH").arg(QChar(u'A' + i)));
        setWithoutEvent(RangeSliders[i], [&] { RangeSliders[i]->setValue(value); });
    }
}

// --- changes by the user ---

std::function<void(bool)> TTowerSettingsForm::refillWhenDone(void (TTowerSettingsForm::*refill)())
{
    // The callback may run after the window is gone; the QPointer is then null and nothing is
    // refilled.
    QPointer<TTowerSettingsForm> self(this);
    return [self, refill](bool) {
        if (self)
            (self.data()->*refill)();
    };
}

void TTowerSettingsForm::reportRefused()
{
    // Uses the server address from the options when they exist, an empty string otherwise.
    showErrorBox(
        settingNotSavedText(TAppOptions::exists() ? TAppOptions::instance().velunorServerURL : QString()));
}

void TTowerSettingsForm::ClarivoClick(int level)
{
    // The callback refills the page once the tower has answered, so the radios show the level it
    // actually holds.
    if (!TTowerManager::setClarivoLevel(level, refillWhenDone(&TTowerSettingsForm::fillClarivo)))
        reportRefused();
}

void TTowerSettingsForm::VoxleadEnabledClick(bool checked)
{
    if (!TTowerManager::setVoxleadEnabled(checked, refillWhenDone(&TTowerSettingsForm::fillVoxlead)))
        reportRefused();
}

void TTowerSettingsForm::DropDownSliderChange(int position)
{
    // Ignores the value set while the window is being built.
    if (m_creating)
        return;
    // Stopping and restarting the timer on every move makes its interval count from the last move.
    DropDownLabelTimer->stop();
    DropDownValueLabel->setText(QString::number(position));
    DropDownValueLabel->show();
    TTowerManager::setVoxleadDropDownLevel(position, refillWhenDone(&TTowerSettingsForm::fillVoxlead));
    DropDownLabelTimer->start();
}

void TTowerSettingsForm::FadeUpClick(int choice)
{
    if (!TTowerManager::setVoxleadFadeUp(fadeUpMilliseconds(EFadeUp(choice)),
                                         refillWhenDone(&TTowerSettingsForm::fillVoxlead)))
        reportRefused();
}

void TTowerSettingsForm::ChannelComboChange(int index)
{
    // Index 1 sends channel 1; any other index sends 0.
    if (!TTowerManager::setVoiceCommandChannel(index == 1 ? 1 : 0))
        reportRefused();
}

void TTowerSettingsForm::ToleranceSliderChange(int position)
{
    if (m_creating)
        return;
    // Keeps the next fill from moving the slider under the user.
    m_toleranceMoved = true;
    TTowerManager::setVoiceCommandTolerance(position);
}

void TTowerSettingsForm::BivoxEnabledClick(bool checked)
{
    if (!TTowerManager::setBivox(checked))
        reportRefused();
}

void TTowerSettingsForm::RangeSliderChange(int channel, int position)
{
    if (m_creating)
        return;
    // The index becomes the channel letter: 0 gives "A", 4 gives "E".
    TTowerManager::setRangeExtenderValue(QString(QChar(u'A' + channel)), position);
}

// --- buttons ---

void TTowerSettingsForm::ChangeNameBttnClick()
{
    QPointer<TTowerSettingsForm> self(this);
    // exec runs an event loop in which this window and its child dialog may be deleted, so both
    // are held by QPointer.
    QPointer<TChangeNameForm> dialog = new TChangeNameForm(this);
    dialog->setTowerName(NameValue->text());
    const int result = dialog->exec();
    // The name is read before the dialog is deleted; if it is already gone, the name is empty.
    const QString name = dialog ? dialog->towerName() : QString();
    // Deleted at once because, as a child of this window, it would otherwise last until the window
    // closes.
    delete dialog.data();
    if (!self || result != QDialog::Accepted)
        return;
    // The label changes only after the tower has accepted the name.
    if (TTowerManager::setTowerName(name))
        NameValue->setText(name);
    else
        showErrorBox(tr("The device name could not be saved."));
}

void TTowerSettingsForm::ChangeLanguageBttnClick()
{
    QPointer<TTowerSettingsForm> self(this);
    // Disabled while the hook runs, so nothing else can be started from this window meanwhile.
    setEnabled(false);
    // A missing hook counts as not started.
    const bool started = m_hooks.changeLanguage && m_hooks.changeLanguage(this);
    // The hook may delete this window, for example when the tower goes away.
    if (!self)
        return;
    // A started firmware update closes the window; otherwise it is enabled again.
    if (started)
        close();
    else
        setEnabled(true);
}

void TTowerSettingsForm::RestoreDefaultsBttnClick()
{
    if (!askYesNo(tr("Are you sure you want to reset the device settings back to their defaults?")))
        return;
    if (!TTowerManager::resetToDefaults())
        showErrorBox(tr("The device settings could not be reset to their defaults."));
}

// --- the tower ---

void TTowerSettingsForm::leaveTower()
{
    // Closing also deletes the window, because of WA_DeleteOnClose.
    close();
}

void TTowerSettingsForm::towerDetailsChanged(const QStringList&)
{
    NameValue->setText(TTowerManager::strValue(prop("NAME")));
    // Refills every page, whatever properties the list names.
    fillAll();
}
