#pragma once

#include "BaseForm.h"
#include "DeviceNameRules.h"
#include "SingleTowerListener.h"

#include <QStringList>
#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class TNameEdit;

// "Edit Device Names": the names and icons of the four audio devices connected to the tower. OK
// writes them one command at a time and closes once the tower has taken the last one. A box unit
// has three devices: its fourth row is hidden and written as "Device 4". Modal; closes itself when
// the tower goes away or a second one is attached.
class TEditDevicesForm : public TBaseForm, public TSingleTowerListener
{
    Q_OBJECT
public:
    static constexpr int kRows = DeviceNameRules::kAuxDeviceCount;

    // Shows the window modally over `parent`; its result (Accepted after all writes).
    static int editDeviceNames(QWidget* parent);

    explicit TEditDevicesForm(QWidget* parent = nullptr);
    ~TEditDevicesForm() override;

    // The fields from the tower's properties.
    void fill();
    void OKBttnClick();

    // The number (1 to 4) of the device being written, 0 while nothing is.
    int writingDevice() const { return m_writing ? m_writes[m_next].deviceNum : 0; }

    std::array<QLabel*, kRows> DeviceLabels{};
    std::array<TNameEdit*, kRows> NameEdits{};
    std::array<QComboBox*, kRows> IconCombos{};
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelBttn = nullptr;

    void leaveTower() override;
    void towerDetailsChanged(const QStringList& changedProperties) override;

protected:
    void done(int result) override;

private:
    void writeNext();
    void writeCompleted();
    void stopWriting();

    QStringList m_names;
    QStringList m_icons;
    std::vector<DeviceNameRules::TAuxDeviceWrite> m_writes;
    std::size_t m_next = 0;
    bool m_writing = false;
    bool m_listening = false;
};
