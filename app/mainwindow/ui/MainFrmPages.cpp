// The main window's controls: menus, toolbar and the pages of the page control.
#include "MainFrm.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Wide enough for "Recordings" in the system font.
constexpr int kToolButtonWidth = 72;
constexpr int kToolButtonHeight = 60;
constexpr int kToolbarHeight = kToolButtonHeight + 8;

QIcon picture(const char* name)
{
    return QIcon(QStringLiteral(":/images/") + QLatin1String(name) + QStringLiteral(".png"));
}

// Designed captions use "\r\n" for line breaks; labels want "\n".
QString shown(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

QLabel* textLabel(QWidget* parent, const QString& text, int pointSize, bool bold, const char* name = nullptr)
{
    auto* label = new QLabel(shown(text), parent);
    QFont f = label->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    label->setFont(f);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

QLabel* pictureLabel(QWidget* parent, const char* name, QSize size)
{
    auto* label = new QLabel(parent);
    label->setPixmap(picture(name).pixmap(size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* pageStatusBar(QWidget* parent, const char* name)
{
    auto* bar = new QLabel(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFrameShadow(QFrame::Sunken);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->setMinimumHeight(22);
    return bar;
}

// A page with a caption above a picture and a text below it.
QWidget* messagePage(QStackedWidget* pages, const char* name, const QString& above, const char* pictureName,
                     QSize pictureSize, const QString& below)
{
    auto* page = new QWidget(pages);
    page->setObjectName(QLatin1String(name));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 16, 24, 16);
    column->addStretch(1);
    column->addWidget(textLabel(page, above, 15, true));
    column->addSpacing(12);
    column->addWidget(pictureLabel(page, pictureName, pictureSize));
    column->addSpacing(12);
    if (!below.isEmpty())
        column->addWidget(textLabel(page, below, 11, false));
    column->addStretch(2);
    pages->addWidget(page);
    return page;
}

} // namespace

// Sets up the main window's menu bar and keeps each action in a member so other code can enable,
// check or connect it. The resource call comes first because this is the only place shown that
// registers the pictures, so the toolbar and page builders, which load pictures, rely on this
// method having run before them. Every menu and action gets an object name equal to its member
// name, so it can be found by name as well as through the member.
void TMainForm::buildMenus()
{
    Q_INIT_RESOURCE(podeska); // the pictures live in a static library
    // Adds one action to the given menu; an empty key sequence (the default) leaves the action
    // without a shortcut instead of clearing one.
    auto item = [this](QMenu* menu, const QString& caption, const char* name,
                       const QKeySequence& shortcut = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        return a;
    };

    FileMenu = menuBar()->addMenu(tr("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    ExitItem = item(FileMenu, tr("E&xit"), "ExitItem");

    VaduMenu = menuBar()->addMenu(tr("&Vozeve Rudiduv"));
    VaduMenu->setObjectName(QStringLiteral("VaduMenu"));
    RecordItem = item(VaduMenu, tr("&Record"), "RecordItem");
    PauseItem = item(VaduMenu, tr("&Pause"), "PauseItem");
    StopItem = item(VaduMenu, tr("&Stop"), "StopItem");
    VaduMenu->addSeparator();
    // A QActionGroup is exclusive by default, so checking one of these three unchecks the other
    // two; none is checked here, so the starting choice has to be set elsewhere.
    auto* types = new QActionGroup(this);
    // The doubled ampersand shows a literal "&" in the caption instead of marking a mnemonic
    // letter.
    VideoAudioItem = item(VaduMenu, tr("&Video && Audio"), "VideoAudioItem");
    VideoOnlyItem = item(VaduMenu, tr("V&ideo Only"), "VideoOnlyItem");
    AudioOnlyItem = item(VaduMenu, tr("&Audio Only"), "AudioOnlyItem");
    for (QAction* a : {VideoAudioItem, VideoOnlyItem, AudioOnlyItem}) {
        a->setCheckable(true);
        types->addAction(a);
    }
    QualityMenu = VaduMenu->addMenu(tr("Recording Quality"));
    QualityMenu->setObjectName(QStringLiteral("QualityMenu"));
    // A second, separate group, so the quality choice and the recording type choice are exclusive
    // only within themselves.
    auto* qualities = new QActionGroup(this);
    HighQualityItem = item(QualityMenu, tr("High"), "HighQualityItem");
    MediumQualityItem = item(QualityMenu, tr("Medium"), "MediumQualityItem");
    LowQualityItem = item(QualityMenu, tr("Low"), "LowQualityItem");
    for (QAction* a : {HighQualityItem, MediumQualityItem, LowQualityItem}) {
        a->setCheckable(true);
        qualities->addAction(a);
    }
    VaduMenu->addSeparator();
    ViewRecordingsItem = item(VaduMenu, tr("View Recordings"), "ViewRecordingsItem");
    OpenWebLinkItem = item(VaduMenu, tr("Open Web Link"), "OpenWebLinkItem");

    DeviceMenu = menuBar()->addMenu(tr("&Device"));
    DeviceMenu->setObjectName(QStringLiteral("DeviceMenu"));
    VolumeUpItem = item(DeviceMenu, tr("Volume &Up"), "VolumeUpItem", QKeySequence(Qt::CTRL | Qt::Key_Up));
    VolumeDownItem =
        item(DeviceMenu, tr("Volume &Down"), "VolumeDownItem", QKeySequence(Qt::CTRL | Qt::Key_Down));
    MuteItem = item(DeviceMenu, tr("&Mute"), "MuteItem", QKeySequence(Qt::CTRL | Qt::Key_M));
    // Checkable, so the action itself carries the on or off state rather than acting as a plain
    // command.
    MuteItem->setCheckable(true);
    LockLCDItem = item(DeviceMenu, tr("&Lock LCD"), "LockLCDItem", QKeySequence(Qt::CTRL | Qt::Key_L));
    LockLCDItem->setCheckable(true);
    DeviceMenu->addSeparator();
    UpdateFromFileItem = item(DeviceMenu, tr("&Update from File..."), "UpdateFromFileItem");
    ConfigureMicItem = item(DeviceMenu, tr("Configure Microphone"), "ConfigureMicItem");
    DeviceSettingsItem = item(DeviceMenu, tr("Settings..."), "DeviceSettingsItem");

    ToolsMenu = menuBar()->addMenu(tr("T&ools"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    OptionsItem = item(ToolsMenu, tr("&Options..."), "OptionsItem");

    WindowMenu = menuBar()->addMenu(tr("&Window"));
    WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
    MinimizeItem = item(WindowMenu, tr("Minimize"), "MinimizeItem");
    WindowMenu->addSeparator();
    MicrophonesItem =
        item(WindowMenu, tr("Microphones"), "MicrophonesItem", QKeySequence(Qt::CTRL | Qt::Key_2));
    MixerItem = item(WindowMenu, tr("Mixer"), "MixerItem", QKeySequence(Qt::CTRL | Qt::Key_3));
    ActivityItem = item(WindowMenu, tr("Activity"), "ActivityItem", QKeySequence(Qt::CTRL | Qt::Key_4));
    // Starts disabled; nothing in this file enables it again.
    ActivityItem->setEnabled(false);
    ControlItem = item(WindowMenu, tr("Control"), "ControlItem", QKeySequence(Qt::CTRL | Qt::Key_5));

    HelpMenu = menuBar()->addMenu(tr("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    WelcomeItem = item(HelpMenu, tr("Welcome..."), "WelcomeItem");
    AboutItem = item(HelpMenu, tr("About..."), "AboutItem");
}

// Builds the toolbar as a panel with absolutely placed buttons rather than a QToolBar. The first
// two buttons sit at fixed places and the rest take their x positions from toolbarLayout, starting
// from the right edge of the second button.
void TMainForm::buildToolbar()
{
    ToolbarPanel = new QWidget(this);
    ToolbarPanel->setObjectName(QStringLiteral("ToolbarPanel"));
    // With 60-pixel buttons placed at y = 4 this gives 68 pixels, so 4 pixels stay free above and
    // below the buttons.
    ToolbarPanel->setFixedHeight(kToolbarHeight);
    ToolbarPanel->setAutoFillBackground(true);
    // The selectors match the panel's object name, so renaming the panel would drop all of this
    // styling, including the checked look the Lock button depends on.
    ToolbarPanel->setStyleSheet(QStringLiteral(
        "#ToolbarPanel { background: #eef2f6; border-bottom: 1px solid #c3ccd6; }"
        "#ToolbarPanel QToolButton { border: 1px solid transparent; border-radius: 6px; padding: 1px; }"
        "#ToolbarPanel QToolButton:hover { background: #dde6f0; border-color: #b6c4d3; }"
        "#ToolbarPanel QToolButton:checked { background: #cfdcea; border-color: #8ea6bf; }"
        "#ToolbarPanel QToolButton:disabled { color: #9aa5b1; }"));

    // Builds one fixed-size button with its caption under a 32×32 icon; a tooltip is only set when
    // the hint is not empty.
    auto button = [this](const QString& caption, const char* name, const char* pictureName,
                         const QString& hint) {
        auto* b = new QToolButton(ToolbarPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(picture(pictureName));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedSize(kToolButtonWidth, kToolButtonHeight);
        // Tab focus only, so clicking a toolbar button does not take keyboard focus away from
        // other controls.
        b->setFocusPolicy(Qt::TabFocus);
        QFont f = b->font();
        // Scales the font to 90% of the default so captions such as "Recordings" fit in the
        // 72-pixel width.
        f.setPointSizeF(f.pointSizeF() * 0.9);
        b->setFont(f);
        if (!hint.isEmpty())
            b->setToolTip(hint);
        return b;
    };
    RecordingsBttn =
        button(tr("Recordings"), "RecordingsBttn", "recordings", tr("Go to recording save location"));
    WebLinkBttn = button(tr("Web Link"), "WebLinkBttn", "weblink", tr("Open your web link"));
    ControlBttn = button(tr("Control"), "ControlBttn", "control", QString());
    MixerBttn = button(tr("Mixer"), "MixerBttn", "mixer", QString());
    LockBttn = button(tr("Lock"), "LockBttn", "lock", QString());
    LockBttn->setCheckable(true);
    MicsBttn = button(tr("Mics"), "MicsBttn", "mics", QString());
    ActivityBttn = button(tr("Activity"), "ActivityBttn", "activity", tr("Show lesson capture encoding"));

    RecordingsBttn->move(4, 4);
    // With Recordings at x = 4, Web Link goes to 4 + 72 + 2 = 78, and the right edge passed on
    // below is 78 + 72 = 150.
    WebLinkBttn->move(RecordingsBttn->x() + kToolButtonWidth + 2, 4);
    const TToolbarLayout l = toolbarLayout(WebLinkBttn->x() + kToolButtonWidth, true, kToolButtonWidth);
    ControlBttn->move(l.control, 4);
    MixerBttn->move(l.mixer, 4);
    LockBttn->move(l.lock, 4);
    MicsBttn->move(l.mics, 4);
    // Two button widths past Mics leaves a 72-pixel gap between the right edge of Mics and the
    // Activity button.
    ActivityBttn->move(l.mics + 2 * kToolButtonWidth, 4); // kept at the right edge on every resize
}

// Fills PageControl, which must already exist, with every page of the main window. Their order in
// the stacked widget follows the order of the calls here: start-up, communication error, multiple
// devices, control, countdown, update in progress, repower. The control sheet is added inside
// buildControlSheet, so it takes the fourth place.
void TMainForm::buildPages()
{
    InitSheet = new QWidget(PageControl);
    InitSheet->setObjectName(QStringLiteral("InitSheet"));
    auto* busy = new QVBoxLayout(InitSheet);
    busy->setContentsMargins(60, 16, 60, 16);
    busy->addStretch();
    busy->addWidget(pictureLabel(InitSheet, "podeska", QSize(64, 64)));
    busy->addSpacing(16);
    auto* busyBar = new QProgressBar(InitSheet);
    busyBar->setObjectName(QStringLiteral("BusyIndicator"));
    // A range of 0 to 0 makes QProgressBar show an endless busy animation instead of a percentage.
    busyBar->setRange(0, 0); // a busy indicator
    busyBar->setTextVisible(false);
    busy->addWidget(busyBar);
    busy->addStretch();
    PageControl->addWidget(InitSheet);

    // The "\r\n" in this caption is turned into a line break by shown() inside textLabel.
    CommsErrorSheet =
        messagePage(PageControl, "CommsErrorSheet", tr("There was an error communicating with the Device."),
                    "commserror", QSize(160, 128),
                    tr("Please disconnect and then reconnect the device.\r\nIf the problem "
                       "persists, contact Velunor."));
    MultipleTowersSheet = messagePage(
        PageControl, "MultipleTowersSheet", tr("There are multiple Devices connected."), "multiple",
        QSize(160, 128), tr("Disconnect all devices and plug in the single device you want to use."));

    // Must stay between the two message pages and the countdown page to keep the page order
    // described above.
    ControlSheet = buildControlSheet();

    CountdownSheet = new QWidget(PageControl);
    CountdownSheet->setObjectName(QStringLiteral("CountdownSheet"));
    auto* countdown = new QVBoxLayout(CountdownSheet);
    countdown->setContentsMargins(0, 0, 0, 0);
    countdown->addStretch(1);
    countdown->addWidget(textLabel(CountdownSheet, tr("Recording will begin in"), 16, true));
    countdown->addSpacing(12);
    // Starts with the "count3" picture; the label is kept in a member so its pixmap can be swapped
    // later.
    CountdownImage = pictureLabel(CountdownSheet, "count3", QSize(128, 128));
    CountdownImage->setObjectName(QStringLiteral("CountdownImage"));
    countdown->addWidget(CountdownImage);
    countdown->addStretch(2);
    CountdownStatusBar = pageStatusBar(CountdownSheet, "CountdownStatusBar");
    countdown->addWidget(CountdownStatusBar);
    PageControl->addWidget(CountdownSheet);

    // Unlike the message pages, this one keeps members for its caption and progress bar so they
    // can be changed while an update runs.
    updateSheet = new QWidget(PageControl);
    updateSheet->setObjectName(QStringLiteral("updateSheet"));
    auto* update = new QVBoxLayout(updateSheet);
    update->setContentsMargins(32, 16, 32, 16);
    update->addStretch(1);
    updateTopLabel = textLabel(updateSheet, tr("Device update in progress..."), 15, true, "updateTopLabel");
    update->addWidget(updateTopLabel);
    update->addSpacing(12);
    update->addWidget(pictureLabel(updateSheet, "updating", QSize(128, 128)));
    update->addSpacing(12);
    dspUpdateProgressBar = new QProgressBar(updateSheet);
    dspUpdateProgressBar->setObjectName(QStringLiteral("dspUpdateProgressBar"));
    dspUpdateProgressBar->setMinimumHeight(22);
    // Shows the current value against the maximum, for example "12 / 40", instead of a percentage.
    dspUpdateProgressBar->setFormat(QStringLiteral("%v / %m"));
    // Hidden at first, so the page shows only the caption, the picture and the warning until the
    // bar is shown.
    dspUpdateProgressBar->hide();
    update->addWidget(dspUpdateProgressBar);
    update->addSpacing(8);
    update->addWidget(textLabel(updateSheet,
                                tr("Please do not turn off or disconnect the device from the computer "
                                   "unless prompted to do so."),
                                11, false));
    update->addStretch(2);
    PageControl->addWidget(updateSheet);

    RepowerSheet = messagePage(PageControl, "RepowerSheet", tr("Update complete."), "repower",
                               QSize(128, 128), tr("Please turn the device off and back on."));
    // The 580-pixel width matches the minimum width of the control canvas.
    resize(580, 500);
}

// Builds the control page: a canvas on which every control is placed with fixed geometry, and a
// status bar under it. Both logos, the update notice and the controls share the canvas; the logos
// and the notice start hidden. The page adds itself to PageControl and is returned for the
// ControlSheet member.
QWidget* TMainForm::buildControlSheet()
{
    auto* page = new QWidget(PageControl);
    page->setObjectName(QStringLiteral("ControlSheet"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The controls sit at fixed places on this canvas, so that the capture panel can move between
    // its two places (beside the device controls, or centred without a tower).
    auto* canvas = new QWidget(page);
    canvas->setObjectName(QStringLiteral("ControlCanvas"));
    canvas->setMinimumSize(580, 340);
    // Stretch factor 1 gives all spare height to the canvas, so the status bar keeps its own
    // height at the bottom.
    column->addWidget(canvas, 1);
    ControlStatusBar = pageStatusBar(page, "ControlStatusBar");
    column->addWidget(ControlStatusBar);

    TorvikLogo = new QLabel(canvas);
    TorvikLogo->setObjectName(QStringLiteral("TorvikLogo"));
    TorvikLogo->setPixmap(picture("logo_torvik").pixmap(QSize(160, 48)));
    // Both logos take the same rectangle and both start hidden, so at most one of them is meant to
    // be shown at a time.
    TorvikLogo->setGeometry(16, 14, 160, 48);
    NalboLogo = new QLabel(canvas);
    NalboLogo->setObjectName(QStringLiteral("NalboLogo"));
    NalboLogo->setPixmap(picture("logo_nalbo").pixmap(QSize(160, 48)));
    NalboLogo->setGeometry(16, 14, 160, 48);
    TorvikLogo->hide();
    NalboLogo->hide();

    UpdateNoticeBox = new QFrame(canvas);
    UpdateNoticeBox->setObjectName(QStringLiteral("UpdateNoticeBox"));
    // Spans x = 196 to 564, leaving the same 16-pixel margin on the right of the 580-pixel canvas
    // as the logos have on the left.
    UpdateNoticeBox->setGeometry(196, 14, 368, 60);
    UpdateNoticeBox->setStyleSheet(QStringLiteral(
        "#UpdateNoticeBox { background: #fff6d6; border: 1px solid #e0b84a; border-radius: 8px; }"));
    auto* notice = new QHBoxLayout(UpdateNoticeBox);
    notice->setContentsMargins(12, 6, 8, 6);
    auto* noticeText = textLabel(UpdateNoticeBox, tr("Device update available"), 11, true);
    noticeText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Keeps the label from painting its own background or border over the frame's rounded yellow
    // box.
    noticeText->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    notice->addWidget(noticeText, 1);
    UpdateBttn = new QPushButton(tr("Update"), UpdateNoticeBox);
    UpdateBttn->setObjectName(QStringLiteral("UpdateBttn"));
    UpdateBttn->setMinimumHeight(32);
    notice->addWidget(UpdateBttn);
    UpdateNoticeBox->hide();

    VolumeLabel = textLabel(canvas, tr("Volume"), 12, true, "VolumeLabel");
    // The label runs from x = 16 to 176; the slider (70 to 122) and the Mute button (46 to 146)
    // are both centred on its middle at x = 96.
    VolumeLabel->setGeometry(16, 74, 160, 24);
    VolumeSlider = new QSlider(Qt::Vertical, canvas);
    VolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    // Volume runs from 0 to 30, starting at 20; Page Up or Page Down moves it by 3 and a tick
    // every 5 gives seven marks from 0 to 30.
    VolumeSlider->setRange(0, 30); // a vertical slider has its maximum at the top
    VolumeSlider->setValue(20);
    VolumeSlider->setPageStep(3);
    VolumeSlider->setTickPosition(QSlider::TicksBothSides);
    VolumeSlider->setTickInterval(5);
    VolumeSlider->setGeometry(70, 102, 52, 176);
    // The text "20" matches the slider's starting value but is not tied to it here, so the two
    // stay in step only if other code updates the label.
    VolumeValueLabel = textLabel(canvas, QStringLiteral("20"), 14, true, "VolumeValueLabel");
    VolumeValueLabel->setGeometry(124, 176, 44, 28);
    MuteBttn = new QToolButton(canvas);
    MuteBttn->setObjectName(QStringLiteral("MuteBttn"));
    MuteBttn->setText(tr("Mute"));
    MuteBttn->setCheckable(true);
    // Spans y = 290 to 326, so its bottom lines up with the bottom of the capture panel.
    MuteBttn->setGeometry(46, 290, 100, 36);
    MuteBttn->setStyleSheet(
        QStringLiteral("QToolButton { font-weight: bold; border: 1px solid #8ea6bf; border-radius: 6px; "
                       "background: #f4f7fa; }"
                       "QToolButton:checked { background: #e2574c; color: white; border-color: #a3281f; }"
                       "QToolButton:disabled { color: #9aa5b1; }"));

    CapturePanel = new QFrame(canvas);
    CapturePanel->setObjectName(QStringLiteral("CapturePanel"));
    // Sits under the update notice (which ends at y = 74) and ends at y = 326, 14 pixels above the
    // bottom of the 340-pixel canvas.
    CapturePanel->setGeometry(196, 88, 368, 238);
    CapturePanel->setStyleSheet(QStringLiteral(
        "#CapturePanel { background: #f7f9fb; border: 1px solid #c3ccd6; border-radius: 10px; }"));
    auto* capture = new QVBoxLayout(CapturePanel);
    capture->setContentsMargins(14, 10, 14, 14);
    capture->setSpacing(10);
    VaduLabel = textLabel(CapturePanel, tr("Vozeve Rudiduv"), 14, true, "VaduLabel");
    // Transparent background and no border keep the caption from drawing a box over the panel's
    // own background.
    VaduLabel->setStyleSheet(QStringLiteral("background: transparent; border: none; color: #1f4f82;"));
    capture->addWidget(VaduLabel);
    RecordBttn = new QPushButton(tr("Record"), CapturePanel);
    RecordBttn->setObjectName(QStringLiteral("RecordBttn"));
    // Leaves room for the recording state row above it. Disabled (while recording) it turns grey,
    // not a paler red: the state row says that a recording runs.
    RecordBttn->setMinimumHeight(76);
    RecordBttn->setStyleSheet(QStringLiteral(
        "QPushButton { font-size: 18pt; font-weight: bold; color: white; background: #c0392b;"
        " border: 1px solid #8e2418; border-radius: 10px; }"
        "QPushButton:disabled { color: #4a5561; background: #d5dae0; border-color: #aab4bf; }"));
    capture->addWidget(RecordBttn);
    // Created without a parent; addLayout below takes it into the capture layout.
    auto* pauseStop = new QHBoxLayout;
    pauseStop->setSpacing(10);
    PauseBttn = new QPushButton(tr("Pause"), CapturePanel);
    PauseBttn->setObjectName(QStringLiteral("PauseBttn"));
    StopBttn = new QPushButton(tr("Stop"), CapturePanel);
    StopBttn->setObjectName(QStringLiteral("StopBttn"));
    // Gives Pause and Stop the same height and bold 12-point font, so they show as a matched pair
    // under the larger Record button.
    for (QPushButton* b : {PauseBttn, StopBttn}) {
        b->setMinimumHeight(48);
        QFont f = b->font();
        f.setPointSize(12);
        f.setBold(true);
        b->setFont(f);
        pauseStop->addWidget(b);
    }
    capture->addLayout(pauseStop);

    PageControl->addWidget(page);
    return page;
}
