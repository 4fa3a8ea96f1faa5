#pragma once

#include "BaseForm.h"
#include "MixerMapping.h"
#include "SingleTowerListener.h"

#include <array>
#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;

// "Audio Mixer": the tower's microphone channel volumes and feedback control, the volumes of its
// audio devices, the equaliser and the expansion speakers' volume. Everything shown is read from
// the tower manager's properties, values are put into the controls without running their handlers,
// and each control the user moves sends its command. One mixer exists at a time (openShared); it
// frees itself when closed, and closes when the tower goes away or a second one is plugged in.
class TMixerForm : public TBaseForm, private TSingleTowerListener
{
    Q_OBJECT
public:
    // Brings the open mixer to the front, or creates one over `owner` and shows it.
    static void openShared(QWidget* owner = nullptr);
    // The open mixer, or null.
    static TMixerForm* sharedInstance();
    // How "Device Names" opens the device names window: modally over `parent`, returning when it
    // has closed. Without one the button is disabled.
    static void setDeviceNamesWindow(std::function<void(QWidget* parent)> open);

    ~TMixerForm() override;

    // A channel's or audio device's panel: picture, name, value and volume slider.
    struct TVolumePanel
    {
        QGroupBox* box = nullptr;
        QLabel* image = nullptr;
        QLabel* name = nullptr;
        QLabel* value = nullptr;
        QSlider* slider = nullptr;
    };
    struct TChannelPanel : TVolumePanel
    {
        QPushButton* music = nullptr; // the feedback toggle
    };
    using TDevicePanel = TVolumePanel;

    QTabWidget* Pages = nullptr;
    std::array<TChannelPanel, MixerMapping::kChannels> channels;
    QFrame* WarningPanel = nullptr;
    std::array<TDevicePanel, MixerMapping::kDevices> devices;
    QPushButton* DeviceNamesBttn = nullptr;
    std::array<QSlider*, MixerMapping::kBands> bands{};
    QWidget* BalancePage = nullptr;
    QLabel* BalanceValueLabel = nullptr;
    QSlider* BalanceSlider = nullptr;

    bool haveSetInitialValues = false;
    bool threeChannelBoardPresent = false;
    bool externalPABoardPresent = false;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    explicit TMixerForm(QWidget* owner);

    // Fills `panel` under a group box titled `title`; its column layout, for more controls below.
    QVBoxLayout* makeVolumePanel(TVolumePanel& panel, QWidget* page, const QString& title,
                                 const QString& baseName, const QString& defaultName, int maximum, int tick,
                                 int pageStep);
    QWidget* makeMicrophonesPage();
    QWidget* makeDevicesPage();
    QWidget* makeEqualizerPage();
    QWidget* makeBalancePage();

    void FormCreate();
    void FormDeactivate();

    void refreshChannelExpansion();
    void refreshChannels();
    void refreshDevices();
    void refreshEqualizer();
    void refreshBalance();
    void refreshDevice(int device);

    // Moves of the sliders and presses of the feedback toggles.
    void SliderChange(EMixerControl control, int index, QLabel* valueLabel, int position);
    void channelAMusicBttnClick(int channel);
    void musicBttnsFromTower();
    void DeviceNamesBttnClick();

    void leaveTower() override;
    void towerDetailsChanged(const QStringList& changedProperties) override;

    bool m_listening = false;
};
