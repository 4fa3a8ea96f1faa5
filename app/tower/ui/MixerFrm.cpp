/*
 * Single audio-mixer window with tabbed pages for microphone channel volumes and music toggles,
 * audio device volumes, equalizer bands and the expansion-speaker balance. A file-scope QPointer
 * holds the one instance, created by openShared and freed on close. Values flow both ways: the
 * refresh methods copy tower properties into the widgets through setWithoutEvent, and slider and
 * button signals go to the tower through MixerMapping::send. Slider values are sent only after
 * haveSetInitialValues is set. The Device Names button runs a callback installed by
 * setDeviceNamesWindow and then refreshes the device panels.
 */
#include "MixerFrm.h"

#include "AppOptions.h"
#include "DevicePictures.h"
#include "FormPositions.h"
#include "Logger.h"
#include "MicUtils.h"
#include "TowerManager.h"
#include "UtilsGui.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Holds the one mixer, and turns null on its own when the mixer is deleted.
QPointer<TMixerForm> g_mixer;
// Empty until setDeviceNamesWindow installs it; the Device Names button is enabled only while it
// is set.
std::function<void(QWidget*)> g_openDeviceNames;

const QString kThreeChannelReceiver = QStringLiteral("ThreeChannelReceiverPresent");

// The first two channels are always there; C to E need the channel expansion module.
constexpr int kExpansionChannel = 2;

// Shared by every slider and the equalizer scale, so the scale's three labels span the same height
// as the slider travel.
constexpr int kSliderHeight = 150;

// Every slider is vertical with ticks on both sides and arrow keys moving one step; pageStep sets
// the Page Up/Down jump.
QSlider* makeSlider(QWidget* parent, int minimum, int maximum, int tick, int pageStep)
{
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setRange(minimum, maximum);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(tick);
    slider->setSingleStep(1);
    slider->setPageStep(pageStep);
    slider->setFixedHeight(kSliderHeight);
    // StrongFocus lets both Tab and a click give the slider keyboard focus.
    slider->setFocusPolicy(Qt::StrongFocus);
    return slider;
}

QLabel* makeCentredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Puts a picture into a label; a picture that does not exist leaves the label as it was.
void showPicture(QLabel* label, const QString& name)
{
    // Pictures come at the screen's pixel ratio; an unknown name gives a null pixmap, which is
    // skipped.
    const QPixmap picture = devicePicture(name);
    if (!picture.isNull())
        label->setPixmap(picture);
}

} // namespace

void TMixerForm::openShared(QWidget* owner)
{
    if (!g_mixer)
        g_mixer = new TMixerForm(owner);
    g_mixer->show();
    bringWindowForward(g_mixer);
}

TMixerForm* TMixerForm::sharedInstance()
{
    return g_mixer;
}

void TMixerForm::setDeviceNamesWindow(std::function<void(QWidget*)> open)
{
    g_openDeviceNames = std::move(open);
    // Updates an open mixer at once; a mixer created later reads g_openDeviceNames in
    // makeDevicesPage.
    if (g_mixer)
        g_mixer->DeviceNamesBttn->setEnabled(bool(g_openDeviceNames));
}

// A normal top-level window, unlike the microphones tool window.
TMixerForm::TMixerForm(QWidget* owner) : TBaseForm(owner, Qt::Window)
{
    setObjectName(QStringLiteral("MixerForm"));
    setWindowTitle(tr("Audio Mixer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setSizeGripEnabled(false);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setAccessibleName(tr("Mixer pages"));
    Pages->tabBar()->setAccessibleName(tr("Mixer pages"));
    Pages->addTab(makeMicrophonesPage(), tr("Microphones"));
    Pages->addTab(makeDevicesPage(), tr("Audio Devices"));
    Pages->addTab(makeEqualizerPage(), tr("Equalizer"));
    // Kept so refreshBalance can find this tab's index and show or hide it.
    BalancePage = makeBalancePage();
    Pages->addTab(BalancePage, tr("Speaker Balancing"));

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Pages);

    FormCreate();
}

TMixerForm::~TMixerForm()
{
    // FormDestroy; also when the owner window frees the mixer without a close.
    if (m_listening)
        TTowerManager::removeListener(this);
}

// Builds the group box with picture, name, value and slider stacked, stores the widgets in
// `panel`, and returns the column so callers can append widgets such as the Music button.
QVBoxLayout* TMixerForm::makeVolumePanel(TVolumePanel& panel, QWidget* page, const QString& title,
                                         const QString& baseName, const QString& defaultName, int maximum,
                                         int tick, int pageStep)
{
    panel.box = new QGroupBox(title, page);
    panel.box->setObjectName(baseName + QStringLiteral("Panel"));
    panel.image = makeCentredLabel(QString(), panel.box);
    panel.image->setFixedSize(32, 32);
    panel.image->setAccessibleName(tr("%1 picture").arg(title));
    panel.name = makeCentredLabel(defaultName, panel.box);
    panel.name->setMinimumWidth(90);
    panel.name->setAccessibleName(tr("%1 name").arg(title));
    panel.value = makeCentredLabel(QStringLiteral("0"), panel.box);
    panel.value->setAccessibleName(tr("%1 volume value").arg(title));
    panel.slider = makeSlider(panel.box, 0, maximum, tick, pageStep);
    panel.slider->setObjectName(baseName + QStringLiteral("Slider"));
    panel.slider->setAccessibleName(tr("%1 volume").arg(title));

    auto* column = new QVBoxLayout(panel.box);
    column->addWidget(panel.image, 0, Qt::AlignHCenter);
    column->addWidget(panel.name);
    column->addWidget(panel.value);
    column->addWidget(panel.slider, 0, Qt::AlignHCenter);
    return column;
}

QWidget* TMixerForm::makeMicrophonesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("MicrophonesPage"));
    auto* row = new QHBoxLayout;
    for (int i = 0; i < MixerMapping::kChannels; ++i) {
        const QString letter = MixerMapping::channelLetter(i);
        // The channel panel is passed to makeVolumePanel, which fills its shared picture, name,
        // value and slider fields.
        TChannelPanel& c = channels[std::size_t(i)];
        QVBoxLayout* column =
            makeVolumePanel(c, page, tr("Channel %1").arg(letter), QStringLiteral("Channel") + letter,
                            tr("Microphone"), MixerMapping::kChannelMax, 1, 2);
        c.slider->setAccessibleDescription(tr("Volume of the microphone on channel %1").arg(letter));
        c.music = new QPushButton(tr("Music"), c.box);
        c.music->setObjectName(QStringLiteral("Channel%1MusicBttn").arg(letter));
        c.music->setCheckable(true);
        c.music->setAutoDefault(false);
        c.music->setToolTip(tr("Music audio in?"));
        c.music->setAccessibleName(tr("Channel %1 music audio in").arg(letter));
        c.music->setAccessibleDescription(
            tr("Pressed when channel %1 carries music: its feedback control is on").arg(letter));

        column->addWidget(c.music, 0, Qt::AlignHCenter);
        row->addWidget(c.box);

        // The lambda captures the channel index, so one SliderChange serves every channel and
        // updates that channel's value label.
        connect(c.slider, &QSlider::valueChanged, this, [this, i](int position) {
            SliderChange(EMixerControl::ChannelVolume, i, channels[std::size_t(i)].value, position);
        });
        // A click only starts the request; the checked state is set again from the tower in
        // musicBttnsFromTower.
        connect(c.music, &QPushButton::clicked, this, [this, i] { channelAMusicBttnClick(i); });
    }

    // The warning panel's visibility is set in refreshChannelExpansion from the three-channel
    // receiver property.
    WarningPanel = new QFrame(page);
    WarningPanel->setObjectName(QStringLiteral("WarningPanel"));
    WarningPanel->setFrameShape(QFrame::StyledPanel);
    auto* warning = new QLabel(tr("Please purchase the Velunor Channel Expansion Module to use up to three "
                                  "additional microphones."),
                               WarningPanel);
    warning->setWordWrap(true);
    auto* warningLayout = new QHBoxLayout(WarningPanel);
    warningLayout->addWidget(warning);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row);
    layout->addWidget(WarningPanel);
    return page;
}

QWidget* TMixerForm::makeDevicesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AudioDevicesPage"));
    auto* row = new QHBoxLayout;
    for (int i = 0; i < MixerMapping::kDevices; ++i) {
        const int number = i + 1;
        TDevicePanel& d = devices[std::size_t(i)];
        makeVolumePanel(d, page, tr("Audio %1").arg(number), QStringLiteral("Audio%1").arg(number),
                        tr("Device %1").arg(number), MixerMapping::kDeviceMax, MixerMapping::kDeviceTick,
                        MixerMapping::kDeviceTick);
        d.slider->setAccessibleDescription(tr("Volume of audio device %1").arg(number));
        row->addWidget(d.box);

        connect(d.slider, &QSlider::valueChanged, this, [this, i](int position) {
            SliderChange(EMixerControl::DeviceVolume, i, devices[std::size_t(i)].value, position);
        });
    }

    DeviceNamesBttn = new QPushButton(tr("Device Names"), page);
    DeviceNamesBttn->setObjectName(QStringLiteral("DeviceNamesBttn"));
    DeviceNamesBttn->setAutoDefault(false);
    DeviceNamesBttn->setAccessibleName(tr("Device Names"));
    DeviceNamesBttn->setAccessibleDescription(tr("Change the names and pictures of the audio devices"));
    DeviceNamesBttn->setEnabled(bool(g_openDeviceNames));
    connect(DeviceNamesBttn, &QPushButton::clicked, this, &TMixerForm::DeviceNamesBttnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(DeviceNamesBttn);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row);
    layout->addLayout(buttons);
    return page;
}

QWidget* TMixerForm::makeEqualizerPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("EqualizerPage"));
    auto* grid = new QGridLayout(page);
    // The scale beside the sliders: top, middle and bottom of their travel.
    auto* scale = new QWidget(page);
    scale->setFixedHeight(kSliderHeight);
    auto* scaleLayout = new QVBoxLayout(scale);
    scaleLayout->setContentsMargins(0, 0, 0, 0);
    scaleLayout->addWidget(new QLabel(tr("+12 db"), scale));
    scaleLayout->addStretch();
    scaleLayout->addWidget(new QLabel(tr("0 db"), scale));
    scaleLayout->addStretch();
    scaleLayout->addWidget(new QLabel(tr("-12 db"), scale));
    grid->addWidget(scale, 0, 0);
    // The stretch below the caption row keeps the sliders and captions at the top of the page.
    grid->setRowStretch(2, 1);

    const QStringList captions = MixerMapping::bandCaptions();
    for (int i = 0; i < MixerMapping::kBands; ++i) {
        QSlider* band =
            makeSlider(page, MixerMapping::kBandMin, MixerMapping::kBandMax, MixerMapping::kBandMax, 3);
        band->setObjectName(QStringLiteral("Band%1Slider").arg(i + 1));
        band->setAccessibleName(tr("Equalizer %1").arg(captions.at(i)));
        band->setAccessibleDescription(tr("Boost or cut around %1, from -12 to +12 db").arg(captions.at(i)));
        // Bands start disabled, and refreshEqualizer enables them once their levels are read.
        band->setEnabled(false);
        bands[std::size_t(i)] = band;
        grid->addWidget(band, 0, i + 1, Qt::AlignHCenter);
        grid->addWidget(makeCentredLabel(captions.at(i), page), 1, i + 1);
        connect(band, &QSlider::valueChanged, this,
                [this, i](int position) { SliderChange(EMixerControl::Band, i, nullptr, position); });
    }
    return page;
}

QWidget* TMixerForm::makeBalancePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SpeakerBalancingPage"));
    auto* text = new QLabel(tr("Adjust the volume of the expansion speakers relative to the volume of the "
                               "device’s main speakers."),
                            page);
    text->setWordWrap(true);
    BalanceValueLabel = makeCentredLabel(QStringLiteral("0"), page);
    BalanceValueLabel->setAccessibleName(tr("Expansion speakers volume value"));
    BalanceSlider = makeSlider(page, 0, MixerMapping::kBalanceMax, 2, 2);
    BalanceSlider->setObjectName(QStringLiteral("BalanceSlider"));
    BalanceSlider->setAccessibleName(tr("Expansion speakers volume"));
    // The slider's description reuses the page's explanation text.
    BalanceSlider->setAccessibleDescription(text->text());
    connect(BalanceSlider, &QSlider::valueChanged, this,
            [this](int position) { SliderChange(EMixerControl::Balance, 0, BalanceValueLabel, position); });

    auto* volume = new QVBoxLayout;
    volume->addWidget(makeCentredLabel(tr("Volume"), page));
    volume->addWidget(BalanceValueLabel);
    volume->addWidget(BalanceSlider, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addLayout(volume);
    row->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(text);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

void TMixerForm::FormCreate()
{
    restoreFormPosition(TAppOptions::instance(), this);
    // The mixer always opens on the Microphones page, whatever was shown before.
    Pages->setCurrentIndex(0);
    refreshChannelExpansion();
    refreshChannels();
    refreshDevices();
    refreshEqualizer();
    refreshBalance();
    // Set only after the initial refreshes, so slider signals raised while filling the widgets are
    // not sent to the tower.
    haveSetInitialValues = true;
    TTowerManager::addListener(this);
    m_listening = true;
}

void TMixerForm::FormDeactivate()
{
    saveFormPosition(TAppOptions::instance(), this);
}

void TMixerForm::changeEvent(QEvent* event)
{
    TBaseForm::changeEvent(event);
    // Saves the position each time the visible mixer loses activation, not only on close.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        FormDeactivate();
}

void TMixerForm::closeEvent(QCloseEvent* event)
{
    // A close of a hidden mixer does not save its position.
    if (isVisible())
        FormDeactivate();
    event->accept();
}

void TMixerForm::reject()
{
    // QDialog's reject would only hide the mixer; closing frees it through WA_DeleteOnClose.
    close(); // Escape closes the mixer like its close box
}

void TMixerForm::refreshChannelExpansion()
{
    threeChannelBoardPresent = TTowerManager::boolValue(kThreeChannelReceiver);
    // Starts at index 2, channel C, so channels A and B stay enabled in all cases.
    for (int i = kExpansionChannel; i < MixerMapping::kChannels; ++i) {
        const TChannelPanel& c = channels[std::size_t(i)];
        // Only the parts are disabled; the group box and its title stay enabled.
        for (QWidget* part :
             {static_cast<QWidget*>(c.image), static_cast<QWidget*>(c.name), static_cast<QWidget*>(c.value),
              static_cast<QWidget*>(c.slider), static_cast<QWidget*>(c.music)})
            part->setEnabled(threeChannelBoardPresent);
    }
    WarningPanel->setVisible(!threeChannelBoardPresent);
}

void TMixerForm::refreshChannels()
{
    for (int i = 0; i < MixerMapping::kChannels; ++i) {
        const TChannelPanel& c = channels[std::size_t(i)];
        c.name->setText(
            MixerMapping::channelNameText(TTowerManager::strValue(MixerMapping::channelNameProperty(i))));
        const int volume = TTowerManager::intValue(MixerMapping::property(EMixerControl::ChannelVolume, i));
        setWithoutEvent(c.slider, [&] { c.slider->setValue(volume); });
        // Shows the slider's value rather than the raw property, because QSlider clamps
        // out-of-range values, e.g. a volume above kChannelMax shows as kChannelMax.
        c.value->setText(QString::number(c.slider->value()));
        const bool feedback = TTowerManager::boolValue(MixerMapping::property(EMixerControl::Feedback, i));
        setWithoutEvent(c.music, [&] { c.music->setChecked(feedback); });
        const EMicType type =
            micTypeFromSerial(TTowerManager::strValue(MixerMapping::channelSerialProperty(i)));
        showPicture(c.image,
                    micImageName(type, TTowerManager::boolValue(MixerMapping::channelActiveProperty(i))));
    }
}

void TMixerForm::refreshDevices()
{
    const bool box = TTowerManager::isTorvikBox();
    // On a box unit the last device panel is hidden and, by the break below, not refreshed.
    devices.back().box->setVisible(!box);
    for (int i = 0; i < MixerMapping::kDevices; ++i) {
        if (i == MixerMapping::kDevices - 1 && box)
            break;
        refreshDevice(i);
    }
}

void TMixerForm::refreshDevice(int device)
{
    const TDevicePanel& d = devices[std::size_t(device)];
    const int volume = TTowerManager::intValue(MixerMapping::property(EMixerControl::DeviceVolume, device));
    setWithoutEvent(d.slider, [&] { d.slider->setValue(volume); });
    d.value->setText(QString::number(d.slider->value()));
    d.name->setText(MixerMapping::deviceNameText(
        device, TTowerManager::strValue(MixerMapping::deviceNameProperty(device))));
    d.name->setEnabled(TTowerManager::boolValue(MixerMapping::deviceActiveProperty(device)));
    showPicture(d.image, MixerMapping::deviceImageName(
                             TTowerManager::strValue(MixerMapping::deviceIconProperty(device))));
}

void TMixerForm::refreshEqualizer()
{
    for (int i = 0; i < MixerMapping::kBands; ++i) {
        QSlider* band = bands[std::size_t(i)];
        // Enabled on every refresh, including the first, which undoes the disabled state set at
        // construction.
        band->setEnabled(true);
        const int level = TTowerManager::intValue(MixerMapping::property(EMixerControl::Band, i));
        setWithoutEvent(band, [&] { band->setValue(level); });
    }
}

void TMixerForm::refreshBalance()
{
    externalPABoardPresent = TTowerManager::boolValue(QStringLiteral("ExternaPASpeakerPresent"));
    // The Speaker Balancing tab is shown only with the external speaker board, but its slider is
    // filled either way.
    Pages->setTabVisible(Pages->indexOf(BalancePage), externalPABoardPresent);
    const int volume = TTowerManager::intValue(MixerMapping::property(EMixerControl::Balance, 0));
    setWithoutEvent(BalanceSlider, [&] { BalanceSlider->setValue(volume); });
    BalanceValueLabel->setText(QString::number(BalanceSlider->value()));
}

void TMixerForm::SliderChange(EMixerControl control, int index, QLabel* valueLabel, int position)
{
    // The value label follows the slider even before haveSetInitialValues is set.
    if (valueLabel)
        valueLabel->setText(QString::number(position));
    // A callback of its own makes the next moves wait for the tower's answer (they are refused
    // meanwhile), so a drag does not flood the line.
    if (haveSetInitialValues)
        MixerMapping::send(control, index, position, [](bool) {});
}

void TMixerForm::channelAMusicBttnClick(int channel)
{
    // All toggles are disabled until the tower answers, so only one feedback request is
    // outstanding.
    for (const TChannelPanel& c : channels)
        c.music->setEnabled(false);
    // Toggles the state the tower reports, not the button's: on sends 0, off sends 1.
    const bool on = TTowerManager::boolValue(MixerMapping::property(EMixerControl::Feedback, channel));
    QPointer<TMixerForm> self(this);
    // Refused: the toggles stay disabled until the mixer is opened again.
    MixerMapping::send(EMixerControl::Feedback, channel, on ? 0 : 1, [self](bool) {
        // The QPointer makes a late answer after the mixer is gone do nothing.
        if (self)
            self->musicBttnsFromTower();
    });
}

void TMixerForm::musicBttnsFromTower()
{
    const bool expansion = TTowerManager::boolValue(kThreeChannelReceiver);
    for (int i = 0; i < MixerMapping::kChannels; ++i) {
        QPushButton* music = channels[std::size_t(i)].music;
        const bool feedback = TTowerManager::boolValue(MixerMapping::property(EMixerControl::Feedback, i));
        setWithoutEvent(music, [&] { music->setChecked(feedback); });
        // Channels A and B are always re-enabled; C to E only with the three-channel receiver.
        music->setEnabled(i < kExpansionChannel || expansion);
    }
}

void TMixerForm::DeviceNamesBttnClick()
{
    if (!g_openDeviceNames)
        return;
    QPointer<TMixerForm> self(this);
    // The callback receives the mixer as its parent widget; the devices are refreshed after it
    // returns.
    g_openDeviceNames(this);
    // The tower may have gone away, and the mixer with it, while the window was open.
    if (self)
        refreshDevices();
}

void TMixerForm::leaveTower()
{
    // Closing goes through closeEvent, which saves the position when visible, and WA_DeleteOnClose
    // frees the mixer.
    close();
}

void TMixerForm::towerDetailsChanged(const QStringList& changedProperties)
{
    Q_UNUSED(changedProperties)
    TLogger::debug(GeneralLogging, QStringLiteral("Mixer: Details Changed"));
    // Every detail change reloads all pages, whatever properties changed.
    refreshChannels();
    refreshDevices();
    refreshEqualizer();
    refreshBalance();
}
