// The pages of the device settings window: their controls, texts and layout.
#include "TowerSettingsFrm.h"
#include "TowerSettingsValues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

using namespace TowerSettingsValues;

namespace {

// Wraps long explanatory text at the page width instead of widening the page; the label belongs to
// the given parent.
QLabel* wrappedText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Builds the vertical sliders for the tolerance and range pages. There is one tick per integer
// position and the page step is 1, so PageUp and PageDown move a single position like the arrow
// keys. The 120-pixel minimum height stops the layout from squeezing the slider flat.
QSlider* verticalSlider(int min, int max, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Vertical, parent);
    slider->setRange(min, max);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBothSides);
    slider->setTickInterval(1);
    slider->setMinimumHeight(120);
    return slider;
}

// Sets what screen readers announce for a control. Most interactive controls on these pages get
// their name and description through this helper.
void describe(QWidget* control, const QString& name, const QString& description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

} // namespace

// Builds the read-only information page. The five value labels and the module list are only
// created, named and stored in members here. No text or items are set, so they stay blank until
// the form writes into those members.
QWidget* TTowerSettingsForm::createInformationPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout;
    // The lambda captures the page, so each value label is owned by it. The object name lets the
    // label be found by name.
    const auto value = [page](const char* objectName) {
        auto* label = new QLabel(page);
        label->setObjectName(QLatin1String(objectName));
        return label;
    };
    NameValue = value("NameValue");
    SerialValue = value("SerialValue");
    FirmwareValue = value("FirmwareValue");
    DSPValue = value("DSPValue");
    LocaleValue = value("LocaleValue");
    // Each QFormLayout row pairs a caption with its value label, and the rows appear in this
    // order.
    form->addRow(tr("Device Name:"), NameValue);
    form->addRow(tr("Serial Number:"), SerialValue);
    form->addRow(tr("Firmware Version:"), FirmwareValue);
    form->addRow(tr("DSP Version:"), DSPValue);
    form->addRow(tr("Country and Language:"), LocaleValue);

    auto* modulesLabel = new QLabel(tr("Installed Modules:"), page);
    ModulesList = new QListWidget(page);
    ModulesList->setObjectName(QStringLiteral("ModulesList"));
    // The list is display-only: with NoSelection, clicking an item does not select it.
    ModulesList->setSelectionMode(QAbstractItemView::NoSelection);
    ModulesList->setStyleSheet(QStringLiteral("QListWidget::item { padding-left: 8px; }"));
    // The 90-pixel cap keeps the list from taking the page's spare height; a longer list scrolls
    // instead.
    ModulesList->setMaximumHeight(90);
    describe(ModulesList, tr("Installed Modules"), tr("The expansion modules installed in the device"));
    modulesLabel->setBuddy(ModulesList);

    ChangeNameBttn = new QPushButton(tr("Change Name"), page);
    describe(ChangeNameBttn, tr("Change Name"), tr("Gives the device a new name"));
    ChangeLanguageBttn = new QPushButton(tr("Change Language"), page);
    describe(ChangeLanguageBttn, tr("Change Language"),
             tr("Loads firmware of another language and country into the device"));
    // Inside a QDialog, push buttons are auto-default, so Enter pressed while one has focus would
    // click it. Turning this off keeps Enter from starting a rename or a language change.
    ChangeNameBttn->setAutoDefault(false);
    ChangeLanguageBttn->setAutoDefault(false);
    connect(ChangeNameBttn, &QPushButton::clicked, this, &TTowerSettingsForm::ChangeNameBttnClick);
    connect(ChangeLanguageBttn, &QPushButton::clicked, this, &TTowerSettingsForm::ChangeLanguageBttnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ChangeNameBttn);
    buttons->addWidget(ChangeLanguageBttn);
    // The stretch keeps both buttons at their natural size on the left.
    buttons->addStretch();

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addWidget(modulesLabel);
    layout->addWidget(ModulesList);
    layout->addLayout(buttons);
    // The trailing stretch pushes all content to the top of the page.
    layout->addStretch();
    return page;
}

// Builds three radio buttons, Low, Medium and High. The button-group ids and the value passed to
// ClarivoClick are 1-based: i runs 0..2, so High (i = 2) gets id 3 and calls ClarivoClick(3).
QWidget* TTowerSettingsForm::createClarivoPage()
{
    auto* page = new QWidget;
    // A QButtonGroup is exclusive by default, so checking one radio unchecks the others. It is
    // parented to the page and goes away with it.
    ClarivoGroup = new QButtonGroup(page);
    const QString names[] = {tr("Low"), tr("Medium"), tr("High")};
    auto* radios = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        ClarivoRadios[i] = new QRadioButton(names[i], page);
        describe(ClarivoRadios[i], tr("Clarivo %1").arg(names[i]),
                 tr("How strongly the voice is made clearer"));
        ClarivoGroup->addButton(ClarivoRadios[i], i + 1);
        // clicked is emitted only on user action, not on setChecked. Putting the stored setting
        // into the radios from code therefore does not call ClarivoClick.
        connect(ClarivoRadios[i], &QRadioButton::clicked, this, [this, i] { ClarivoClick(i + 1); });
        radios->addWidget(ClarivoRadios[i]);
    }
    radios->addStretch();

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(radios);
    layout->addWidget(wrappedText(
        tr("For low background noise environments and for a more natural reproduction of your voice, "
           "use the Low setting. For environments with higher background noise, use the Mid or High "
           "setting.\n\nExperiment with the right mix of microphone volume and Clarivo setting to "
           "find the optimal solution for your environment."),
        page));
    layout->addWidget(wrappedText(tr("Clarivo affects voice channels only; auxiliary audio sources can be "
                                     "adjusted using the Equalizer."),
                                  page));
    layout->addStretch();
    return page;
}

// Builds the Voxlead page: an enable check box, a horizontal drop-down slider with a value readout
// that hides itself, and three fade-up radios in a group box.
QWidget* TTowerSettingsForm::createVoxleadPage()
{
    auto* page = new QWidget;
    VoxleadEnabledCheck = new QCheckBox(tr("Enabled"), page);
    describe(VoxleadEnabledCheck, tr("Voxlead enabled"),
             tr("Lowers all other audio sources while the teacher speaks"));
    // As with the other check boxes, clicked fires only on user action, so setting the box from
    // code does not call VoxleadEnabledClick.
    connect(VoxleadEnabledCheck, &QCheckBox::clicked, this, &TTowerSettingsForm::VoxleadEnabledClick);

    auto* dropLabel = new QLabel(tr("Drop Down Level"), page);
    const QString dropHint = tr("Relative drop in volume from current master volume setting");
    dropLabel->setToolTip(dropHint);
    DropDownSlider = new QSlider(Qt::Horizontal, page);
    DropDownSlider->setRange(kDropDownMin, kDropDownMax);
    // The tick spacing and the page step are both kDropDownTick, so one PageUp or PageDown moves
    // exactly one tick; arrow keys move by 1.
    DropDownSlider->setTickInterval(kDropDownTick);
    DropDownSlider->setTickPosition(QSlider::TicksBelow);
    DropDownSlider->setSingleStep(1);
    DropDownSlider->setPageStep(kDropDownTick);
    DropDownSlider->setToolTip(dropHint);
    describe(DropDownSlider, tr("Drop Down Level"), dropHint);
    dropLabel->setBuddy(DropDownSlider);
    // The readout starts hidden; while hidden, the layout gives its width to the slider.
    DropDownValueLabel = new QLabel(page);
    DropDownValueLabel->setObjectName(QStringLiteral("DropDownValueLabel"));
    DropDownValueLabel->setMinimumWidth(24);
    DropDownValueLabel->hide();
    // Single-shot timer owned by the form rather than the page. Each start hides the readout
    // kDropDownLabelMs after the latest start, because starting a running QTimer restarts its
    // count.
    DropDownLabelTimer = new QTimer(this);
    DropDownLabelTimer->setSingleShot(true);
    DropDownLabelTimer->setInterval(kDropDownLabelMs);
    connect(DropDownLabelTimer, &QTimer::timeout, DropDownValueLabel, &QLabel::hide);
    // Unlike clicked, valueChanged also fires when code calls setValue with a new value, and on
    // every step of a drag. DropDownSliderChange therefore runs for programmatic changes too.
    connect(DropDownSlider, &QSlider::valueChanged, this, &TTowerSettingsForm::DropDownSliderChange);

    auto* fadeBox = new QGroupBox(tr("Fade Up Time"), page);
    const QString fadeHint = tr("How quickly all other audio volume returns to previous level");
    fadeBox->setToolTip(fadeHint);
    // FadeUpGroup holds the group box, not a QButtonGroup. The three radios are exclusive because
    // auto-exclusive radio buttons that share a parent uncheck each other.
    FadeUpGroup = fadeBox;
    const QString names[] = {tr("Fast"), tr("Faster"), tr("Fastest")};
    auto* fades = new QHBoxLayout(fadeBox);
    for (int i = 0; i < 3; ++i) {
        FadeUpRadios[i] = new QRadioButton(names[i], fadeBox);
        describe(FadeUpRadios[i], tr("Fade Up Time %1").arg(names[i]), fadeHint);
        // FadeUpClick gets a 0-based index (Fast = 0, Fastest = 2), unlike ClarivoClick, which
        // gets 1..3.
        connect(FadeUpRadios[i], &QRadioButton::clicked, this, [this, i] { FadeUpClick(i); });
        fades->addWidget(FadeUpRadios[i]);
    }

    auto* drop = new QHBoxLayout;
    drop->addWidget(dropLabel);
    // Stretch factor 1 gives the slider all spare width in the row, between its caption and the
    // readout.
    drop->addWidget(DropDownSlider, 1);
    drop->addWidget(DropDownValueLabel);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        wrappedText(tr("Use Voxlead to have the device automatically reduce the volume of all other "
                       "audio sources including student microphones and auxiliary audio sources "
                       "when you speak into the teacher microphone."),
                    page));
    layout->addWidget(VoxleadEnabledCheck);
    layout->addLayout(drop);
    layout->addWidget(fadeBox);
    layout->addStretch();
    return page;
}

// Builds the voice-command page: a channel chooser and a vertical tolerance slider, with Strict
// and Lenient captions beside it and the explanatory text to their right.
QWidget* TTowerSettingsForm::createVoiceCommandPage()
{
    auto* page = new QWidget;
    ChannelLabel = new QLabel(tr("Channel"), page);
    ChannelCombo = new QComboBox(page);
    ChannelCombo->addItems({tr("Channel A"), tr("Channel B")});
    describe(ChannelCombo, tr("Channel"), tr("The microphone channel that gives voice commands"));
    ChannelLabel->setBuddy(ChannelCombo);
    // activated is emitted only when the user picks an item, not when code sets the current index.
    connect(ChannelCombo, &QComboBox::activated, this, &TTowerSettingsForm::ChannelComboChange);

    ToleranceLabel = new QLabel(tr("Recognition Tolerance"), page);
    // setRange takes the minimum first, and a vertical QSlider draws its minimum at the bottom.
    // This matches the Lenient caption, which is placed below Strict.
    ToleranceSlider = verticalSlider(kToleranceLenient, kToleranceStrict, page);
    describe(ToleranceSlider, tr("Recognition Tolerance"),
             tr("From Lenient at the bottom to Strict at the top"));
    ToleranceLabel->setBuddy(ToleranceSlider);
    StrictLabel = new QLabel(tr("Strict"), page);
    LenientLabel = new QLabel(tr("Lenient"), page);
    // valueChanged fires for programmatic setValue calls as well as for user moves.
    connect(ToleranceSlider, &QSlider::valueChanged, this, &TTowerSettingsForm::ToleranceSliderChange);

    VoiceCommandText = wrappedText(
        tr("If the system is having trouble recognizing your voice commands, set the tolerance to a more "
           "lenient level. If the system is incorrectly identifying commands, set the tolerance to a "
           "more strict level."),
        page);

    auto* channel = new QHBoxLayout;
    channel->addWidget(ChannelLabel);
    channel->addWidget(ChannelCombo);
    channel->addStretch();
    // Strict at the top, a stretch, then Lenient at the bottom, so the captions sit at the
    // slider's two ends.
    auto* scale = new QVBoxLayout;
    scale->addWidget(StrictLabel);
    scale->addStretch();
    scale->addWidget(LenientLabel);
    auto* tolerance = new QHBoxLayout;
    tolerance->addWidget(ToleranceSlider);
    tolerance->addLayout(scale);
    // Stretch factor 1 gives the wrapped text the remaining width, so it wraps beside the slider
    // rather than under it.
    tolerance->addWidget(VoiceCommandText, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(channel);
    layout->addWidget(ToleranceLabel);
    layout->addLayout(tolerance);
    layout->addStretch();
    return page;
}

// Builds a page with the explanatory text and one enable check box; a user click calls
// BivoxEnabledClick.
QWidget* TTowerSettingsForm::createBivoxPage()
{
    auto* page = new QWidget;
    BivoxEnabledCheck = new QCheckBox(tr("Enabled"), page);
    describe(BivoxEnabledCheck, tr("Bivox enabled"), tr("Connects the device to web audio conferencing"));
    connect(BivoxEnabledCheck, &QCheckBox::clicked, this, &TTowerSettingsForm::BivoxEnabledClick);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        wrappedText(tr("Use your device to communicate with other classrooms around the world using "
                       "third party web audio conferencing services such as Skype™ or Adobe "
                       "Connect™."),
                    page));
    layout->addWidget(BivoxEnabledCheck);
    layout->addStretch();
    return page;
}

// Builds the range-extender page: a caption column followed by five vertical sliders labelled
// Channel A to Channel E.
QWidget* TTowerSettingsForm::createRangeExtenderPage()
{
    auto* page = new QWidget;
    auto* sliders = new QHBoxLayout;
    auto* scale = new QVBoxLayout;
    // The top caption reads Maximize Coverage and the bottom one Minimize Static, matching each
    // slider's description.
    scale->addWidget(new QLabel(tr("Maximize Coverage"), page));
    scale->addStretch();
    scale->addWidget(new QLabel(tr("Minimize Static"), page));
    sliders->addLayout(scale);
    for (int i = 0; i < 5; ++i) {
        // Letters are computed from the index: i = 0 gives 'A' and i = 4 gives 'E'.
        const QChar letter(u'A' + i);
        const QString name = tr("Channel %1").arg(letter);
        RangeSliders[i] = verticalSlider(kRangeMin, kRangeMax, page);
        describe(RangeSliders[i], name,
                 tr("From Minimize Static at the bottom to Maximize Coverage at the top"));
        connect(RangeSliders[i], &QSlider::valueChanged, this,
                [this, i](int position) { RangeSliderChange(i, position); });
        auto* column = new QVBoxLayout;
        // Stretch 1 lets the slider take the column's height; it is centred above its channel
        // label.
        column->addWidget(RangeSliders[i], 1, Qt::AlignHCenter);
        auto* label = new QLabel(name, page);
        label->setBuddy(RangeSliders[i]);
        column->addWidget(label, 0, Qt::AlignHCenter);
        sliders->addLayout(column);
    }
    // There is no trailing stretch here, unlike the other pages, so the slider row fills the page
    // height.
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(sliders);
    return page;
}
