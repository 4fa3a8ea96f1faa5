/*
 * Modal dialog for the names and icons of the tower's auxiliary audio devices. fill() loads each
 * row from the AUX<n>NAME and AUX<n>ICON properties and runs again whenever the tower reports
 * changed details. OK checks the rows and turns names and icon names into a list of write commands
 * through DeviceNameRules::auxDeviceWrites. writeNext sends m_writes[m_next], and its completion
 * callback queues writeCompleted, which advances m_next and either sends the next write or
 * accepts. m_writing guards the whole chain, and done() stops it and unregisters the listener.
 */
#include "EditDevicesFrm.h"

#include "AppOptions.h"
#include "DevicePictures.h"
#include "NameEdit.h"
#include "TowerManager.h"
#include "TowerSettingsValues.h"
#include "UtilsGui.h"

#include <QComboBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

int TEditDevicesForm::editDeviceNames(QWidget* parent)
{
    // The QPointer turns null if the form is deleted during exec(), and deleting null does
    // nothing, so the delete below cannot run twice.
    QPointer<TEditDevicesForm> form = new TEditDevicesForm(parent);
    const int result = form->exec();
    delete form.data();
    return result;
}

TEditDevicesForm::TEditDevicesForm(QWidget* parent) : TBaseForm(parent)
{
    setObjectName(QStringLiteral("EditDevicesForm"));
    setWindowTitle(tr("Edit Device Names"));
    setModal(true);

    const QStringList iconTexts = {tr("Default"), tr("DVD"), tr("MP3"), tr("CD"), tr("TV"), tr("Computer")};
    auto* grid = new QGridLayout;
    for (int i = 0; i < kRows; ++i) {
        const QString audio = tr("Audio %1").arg(i + 1);
        DeviceLabels[i] = new QLabel(audio, this);
        NameEdits[i] = new TNameEdit(true, this);
        NameEdits[i]->setObjectName(QStringLiteral("NameEdit%1").arg(i + 1));
        NameEdits[i]->setAccessibleName(tr("%1 name").arg(audio));
        NameEdits[i]->setAccessibleDescription(tr("The name of the audio device, at most 12 characters"));
        NameEdits[i]->setMinimumWidth(160);
        DeviceLabels[i]->setBuddy(NameEdits[i]);
        IconCombos[i] = new QComboBox(this);
        IconCombos[i]->setObjectName(QStringLiteral("IconCombo%1").arg(i + 1));
        // The combo entry index is the icon index: auxIconName(entry) names the picture loaded
        // here and, in OKBttnClick, the icon written for the selected entry.
        for (int entry = 0; entry < iconTexts.size(); ++entry)
            IconCombos[i]->addItem(
                QIcon(devicePicture(
                    QStringLiteral("CHANNEL_%1_IMAGE").arg(DeviceNameRules::auxIconName(entry)))),
                iconTexts[entry]);
        IconCombos[i]->setAccessibleName(tr("%1 icon").arg(audio));
        IconCombos[i]->setAccessibleDescription(tr("The picture shown for the audio device"));
        grid->addWidget(DeviceLabels[i], i, 0);
        grid->addWidget(NameEdits[i], i, 1);
        grid->addWidget(IconCombos[i], i, 2);
    }

    QHBoxLayout* buttons = okCancelRow(this, OKBttn, CancelBttn);
    OKBttn->setAccessibleName(tr("OK"));
    OKBttn->setAccessibleDescription(tr("Saves the names and icons to the device"));
    CancelBttn->setAccessibleName(tr("Cancel"));
    CancelBttn->setAccessibleDescription(tr("Closes the window without changing the devices"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKBttn, &QPushButton::clicked, this, &TEditDevicesForm::OKBttnClick);

    fill();
    NameEdits[0]->setFocus();
    TTowerManager::addListener(this);
    m_listening = true;
}

TEditDevicesForm::~TEditDevicesForm()
{
    if (m_listening)
        TTowerManager::removeListener(this);
}

void TEditDevicesForm::fill()
{
    const bool box = TTowerManager::isTorvikBox();
    for (int i = 0; i < kRows; ++i) {
        // On a box unit only the last row is hidden, and it is skipped, so its widgets keep what
        // they held before.
        const bool hidden = box && i == kRows - 1;
        DeviceLabels[i]->setHidden(hidden);
        NameEdits[i]->setHidden(hidden);
        IconCombos[i]->setHidden(hidden);
        if (hidden)
            continue;
        NameEdits[i]->fill(TTowerManager::strValue(QStringLiteral("AUX%1NAME").arg(i + 1)));
        IconCombos[i]->setCurrentIndex(
            DeviceNameRules::auxIconIndex(TTowerManager::strValue(QStringLiteral("AUX%1ICON").arg(i + 1))));
    }
}

void TEditDevicesForm::OKBttnClick()
{
    // Further OK presses while a write chain runs are ignored.
    if (m_writing)
        return;
    // Uses the row's hidden state from the last fill rather than asking the tower again, so the
    // writes match what the user saw.
    const bool fourShown = !NameEdits[kRows - 1]->isHidden();
    m_names.clear();
    m_icons.clear();
    for (int i = 0; i < kRows; ++i) {
        const bool shown = i < kRows - 1 || fourShown;
        // A hidden row is written with a fixed name, e.g. row index 3 gives "Device 4"; its icon
        // still comes from that combo's current index.
        const QString name = shown ? NameEdits[i]->text().trimmed() : tr("Device %1").arg(i + 1);
        // The first blank shown row stops everything before any write is sent.
        if (name.isEmpty()) {
            showErrorBox(tr("A device name cannot be blank. Please set all device names."));
            return;
        }
        m_names << name;
        m_icons << DeviceNameRules::auxIconName(IconCombos[i]->currentIndex());
    }
    m_writes = DeviceNameRules::auxDeviceWrites(m_names, m_icons);
    m_next = 0;
    m_writing = true;
    // OK stays disabled until stopWriting, which runs after the last write, on a refused send or
    // in done().
    OKBttn->setEnabled(false);
    writeNext();
}

void TEditDevicesForm::writeNext()
{
    if (!m_writing)
        return;
    // writeCompleted only calls back in after checking m_next against the number of writes.
    const DeviceNameRules::TAuxDeviceWrite& write = m_writes[m_next];
    // The QPointer guards the queued call: if the form is gone when the tower answers, the
    // callback does nothing.
    QPointer<TEditDevicesForm> self(this);
    // A command sent from within a completion callback is refused (the manager still holds the
    // answered one), so the next write goes out after the callback has returned.
    const TTowerAsyncOperationCallback completed = [self](bool) {
        if (self)
            QMetaObject::invokeMethod(self.data(), &TEditDevicesForm::writeCompleted, Qt::QueuedConnection);
    };
    const bool sent = write.icon ? TTowerManager::setAuxDeviceIcon(write.deviceNum, write.text, completed)
                                 : TTowerManager::setAuxDeviceName(write.deviceNum, write.text, completed);
    // A refused send ends the chain, re-enables OK, and reports the error with the server URL when
    // app options exist.
    if (!sent) {
        stopWriting();
        showErrorBox(TowerSettingsValues::settingNotSavedText(
            TAppOptions::exists() ? TAppOptions::instance().velunorServerURL : QString()));
        // Refills from the tower only if the form still exists after the error box.
        if (self)
            fill();
    }
}

void TEditDevicesForm::writeCompleted()
{
    if (!m_writing)
        return;
    // Example: with four writes, completions move m_next to 1, 2 and 3 with a new send each, and
    // the fourth completion reaches accept().
    if (++m_next < m_writes.size()) {
        writeNext();
        return;
    }
    stopWriting();
    // accept() goes through done(), which stops the chain and unregisters; fill() then reloads the
    // fields from the tower.
    accept();
    fill();
}

void TEditDevicesForm::stopWriting()
{
    m_writing = false;
    OKBttn->setEnabled(true);
}

void TEditDevicesForm::leaveTower()
{
    reject();
}

// Refills on any change, even during a write chain; the chain sends from m_writes, so the values
// already queued are not affected.
void TEditDevicesForm::towerDetailsChanged(const QStringList&)
{
    fill();
}

void TEditDevicesForm::done(int result)
{
    // Clearing m_writing here makes any writeCompleted still queued return without sending more.
    stopWriting();
    if (m_listening) {
        TTowerManager::removeListener(this);
        m_listening = false;
    }
    TBaseForm::done(result);
}
