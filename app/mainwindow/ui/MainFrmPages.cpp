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

void TMainForm::buildMenus()
{
    Q_INIT_RESOURCE(podeska); // the pictures live in a static library
    auto item = [this](QMenu* menu, const QString& caption, const char* name,
                       const QKeySequence& shortcut = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty())
            a->setShortcut(shortcut);
        return a;
    };

    FileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    ExitItem = item(FileMenu, QStringLiteral("E&xit"), "ExitItem");

    VaduMenu = menuBar()->addMenu(QStringLiteral("&Vozeve Rudiduv"));
    VaduMenu->setObjectName(QStringLiteral("VaduMenu"));
    RecordItem = item(VaduMenu, QStringLiteral("&Record"), "RecordItem");
    PauseItem = item(VaduMenu, QStringLiteral("&Pause"), "PauseItem");
    StopItem = item(VaduMenu, QStringLiteral("&Stop"), "StopItem");
    VaduMenu->addSeparator();
    auto* types = new QActionGroup(this);
    VideoAudioItem = item(VaduMenu, QStringLiteral("&Video && Audio"), "VideoAudioItem");
    VideoOnlyItem = item(VaduMenu, QStringLiteral("V&ideo Only"), "VideoOnlyItem");
    AudioOnlyItem = item(VaduMenu, QStringLiteral("&Audio Only"), "AudioOnlyItem");
    for (QAction* a : {VideoAudioItem, VideoOnlyItem, AudioOnlyItem}) {
        a->setCheckable(true);
        types->addAction(a);
    }
    QualityMenu = VaduMenu->addMenu(QStringLiteral("Recording Quality"));
    QualityMenu->setObjectName(QStringLiteral("QualityMenu"));
    auto* qualities = new QActionGroup(this);
    HighQualityItem = item(QualityMenu, QStringLiteral("High"), "HighQualityItem");
    MediumQualityItem = item(QualityMenu, QStringLiteral("Medium"), "MediumQualityItem");
    LowQualityItem = item(QualityMenu, QStringLiteral("Low"), "LowQualityItem");
    for (QAction* a : {HighQualityItem, MediumQualityItem, LowQualityItem}) {
        a->setCheckable(true);
        qualities->addAction(a);
    }
    VaduMenu->addSeparator();
    ViewRecordingsItem = item(VaduMenu, QStringLiteral("View Recordings"), "ViewRecordingsItem");
    OpenWebLinkItem = item(VaduMenu, QStringLiteral("Open Web Link"), "OpenWebLinkItem");

    DeviceMenu = menuBar()->addMenu(QStringLiteral("&Device"));
    DeviceMenu->setObjectName(QStringLiteral("DeviceMenu"));
    VolumeUpItem =
        item(DeviceMenu, QStringLiteral("Volume &Up"), "VolumeUpItem", QKeySequence(Qt::CTRL | Qt::Key_Up));
    VolumeDownItem = item(DeviceMenu, QStringLiteral("Volume &Down"), "VolumeDownItem",
                          QKeySequence(Qt::CTRL | Qt::Key_Down));
    MuteItem = item(DeviceMenu, QStringLiteral("&Mute"), "MuteItem", QKeySequence(Qt::CTRL | Qt::Key_M));
    MuteItem->setCheckable(true);
    LockLCDItem =
        item(DeviceMenu, QStringLiteral("&Lock LCD"), "LockLCDItem", QKeySequence(Qt::CTRL | Qt::Key_L));
    LockLCDItem->setCheckable(true);
    DeviceMenu->addSeparator();
    UpdateFromFileItem = item(DeviceMenu, QStringLiteral("&Update from File..."), "UpdateFromFileItem");
    ConfigureMicItem = item(DeviceMenu, QStringLiteral("Configure Microphone"), "ConfigureMicItem");
    DeviceSettingsItem = item(DeviceMenu, QStringLiteral("Settings..."), "DeviceSettingsItem");

    ToolsMenu = menuBar()->addMenu(QStringLiteral("T&ools"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    OptionsItem = item(ToolsMenu, QStringLiteral("&Options..."), "OptionsItem");

    WindowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
    MinimizeItem = item(WindowMenu, QStringLiteral("Minimize"), "MinimizeItem");
    WindowMenu->addSeparator();
    MicrophonesItem = item(WindowMenu, QStringLiteral("Microphones"), "MicrophonesItem",
                           QKeySequence(Qt::CTRL | Qt::Key_2));
    MixerItem = item(WindowMenu, QStringLiteral("Mixer"), "MixerItem", QKeySequence(Qt::CTRL | Qt::Key_3));
    ActivityItem =
        item(WindowMenu, QStringLiteral("Activity"), "ActivityItem", QKeySequence(Qt::CTRL | Qt::Key_4));
    ActivityItem->setEnabled(false);
    ControlItem =
        item(WindowMenu, QStringLiteral("Control"), "ControlItem", QKeySequence(Qt::CTRL | Qt::Key_5));

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    WelcomeItem = item(HelpMenu, QStringLiteral("Welcome..."), "WelcomeItem");
    AboutItem = item(HelpMenu, QStringLiteral("About..."), "AboutItem");
}

void TMainForm::buildToolbar()
{
    ToolbarPanel = new QWidget(this);
    ToolbarPanel->setObjectName(QStringLiteral("ToolbarPanel"));
    ToolbarPanel->setFixedHeight(kToolbarHeight);
    ToolbarPanel->setAutoFillBackground(true);
    ToolbarPanel->setStyleSheet(QStringLiteral(
        "#ToolbarPanel { background: #eef2f6; border-bottom: 1px solid #c3ccd6; }"
        "#ToolbarPanel QToolButton { border: 1px solid transparent; border-radius: 6px; padding: 1px; }"
        "#ToolbarPanel QToolButton:hover { background: #dde6f0; border-color: #b6c4d3; }"
        "#ToolbarPanel QToolButton:checked { background: #cfdcea; border-color: #8ea6bf; }"
        "#ToolbarPanel QToolButton:disabled { color: #9aa5b1; }"));

    auto button = [this](const QString& caption, const char* name, const char* pictureName,
                         const QString& hint) {
        auto* b = new QToolButton(ToolbarPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(picture(pictureName));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedSize(kToolButtonWidth, kToolButtonHeight);
        b->setFocusPolicy(Qt::TabFocus);
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 0.9);
        b->setFont(f);
        if (!hint.isEmpty())
            b->setToolTip(hint);
        return b;
    };
    RecordingsBttn = button(QStringLiteral("Recordings"), "RecordingsBttn", "recordings",
                            QStringLiteral("Go to recording save location"));
    WebLinkBttn =
        button(QStringLiteral("Web Link"), "WebLinkBttn", "weblink", QStringLiteral("Open your web link"));
    ControlBttn = button(QStringLiteral("Control"), "ControlBttn", "control", QString());
    MixerBttn = button(QStringLiteral("Mixer"), "MixerBttn", "mixer", QString());
    LockBttn = button(QStringLiteral("Lock"), "LockBttn", "lock", QString());
    LockBttn->setCheckable(true);
    MicsBttn = button(QStringLiteral("Mics"), "MicsBttn", "mics", QString());
    ActivityBttn = button(QStringLiteral("Activity"), "ActivityBttn", "activity",
                          QStringLiteral("Show lesson capture encoding"));

    RecordingsBttn->move(4, 4);
    WebLinkBttn->move(RecordingsBttn->x() + kToolButtonWidth + 2, 4);
    const TToolbarLayout l = toolbarLayout(WebLinkBttn->x() + kToolButtonWidth, true, kToolButtonWidth);
    ControlBttn->move(l.control, 4);
    MixerBttn->move(l.mixer, 4);
    LockBttn->move(l.lock, 4);
    MicsBttn->move(l.mics, 4);
    ActivityBttn->move(l.mics + 2 * kToolButtonWidth, 4); // kept at the right edge on every resize
}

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
    busyBar->setRange(0, 0); // a busy indicator
    busyBar->setTextVisible(false);
    busy->addWidget(busyBar);
    busy->addStretch();
    PageControl->addWidget(InitSheet);

    CommsErrorSheet = messagePage(
        PageControl, "CommsErrorSheet", QStringLiteral("There was an error communicating with the Device."),
        "commserror", QSize(160, 128),
        QStringLiteral("Please disconnect and then reconnect the device.\r\nIf the problem "
                       "persists, contact Velunor."));
    MultipleTowersSheet =
        messagePage(PageControl, "MultipleTowersSheet",
                    QStringLiteral("There are multiple Devices connected."), "multiple", QSize(160, 128),
                    QStringLiteral("Disconnect all devices and plug in the single device you want to use."));

    ControlSheet = buildControlSheet();

    CountdownSheet = new QWidget(PageControl);
    CountdownSheet->setObjectName(QStringLiteral("CountdownSheet"));
    auto* countdown = new QVBoxLayout(CountdownSheet);
    countdown->setContentsMargins(0, 0, 0, 0);
    countdown->addStretch(1);
    countdown->addWidget(textLabel(CountdownSheet, QStringLiteral("Recording will begin in"), 16, true));
    countdown->addSpacing(12);
    CountdownImage = pictureLabel(CountdownSheet, "count3", QSize(128, 128));
    CountdownImage->setObjectName(QStringLiteral("CountdownImage"));
    countdown->addWidget(CountdownImage);
    countdown->addStretch(2);
    CountdownStatusBar = pageStatusBar(CountdownSheet, "CountdownStatusBar");
    countdown->addWidget(CountdownStatusBar);
    PageControl->addWidget(CountdownSheet);

    updateSheet = new QWidget(PageControl);
    updateSheet->setObjectName(QStringLiteral("updateSheet"));
    auto* update = new QVBoxLayout(updateSheet);
    update->setContentsMargins(32, 16, 32, 16);
    update->addStretch(1);
    updateTopLabel =
        textLabel(updateSheet, QStringLiteral("Device update in progress..."), 15, true, "updateTopLabel");
    update->addWidget(updateTopLabel);
    update->addSpacing(12);
    update->addWidget(pictureLabel(updateSheet, "updating", QSize(128, 128)));
    update->addSpacing(12);
    dspUpdateProgressBar = new QProgressBar(updateSheet);
    dspUpdateProgressBar->setObjectName(QStringLiteral("dspUpdateProgressBar"));
    dspUpdateProgressBar->setMinimumHeight(22);
    dspUpdateProgressBar->setFormat(QStringLiteral("%v / %m"));
    dspUpdateProgressBar->hide();
    update->addWidget(dspUpdateProgressBar);
    update->addSpacing(8);
    update->addWidget(
        textLabel(updateSheet,
                  QStringLiteral("Please do not turn off or disconnect the device from the computer "
                                 "unless prompted to do so."),
                  11, false));
    update->addStretch(2);
    PageControl->addWidget(updateSheet);

    RepowerSheet = messagePage(PageControl, "RepowerSheet", QStringLiteral("Update complete."), "repower",
                               QSize(128, 128), QStringLiteral("Please turn the device off and back on."));
    resize(580, 500);
}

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
    column->addWidget(canvas, 1);
    ControlStatusBar = pageStatusBar(page, "ControlStatusBar");
    column->addWidget(ControlStatusBar);

    TorvikLogo = new QLabel(canvas);
    TorvikLogo->setObjectName(QStringLiteral("TorvikLogo"));
    TorvikLogo->setPixmap(picture("logo_torvik").pixmap(QSize(160, 48)));
    TorvikLogo->setGeometry(16, 14, 160, 48);
    NalboLogo = new QLabel(canvas);
    NalboLogo->setObjectName(QStringLiteral("NalboLogo"));
    NalboLogo->setPixmap(picture("logo_nalbo").pixmap(QSize(160, 48)));
    NalboLogo->setGeometry(16, 14, 160, 48);
    TorvikLogo->hide();
    NalboLogo->hide();

    UpdateNoticeBox = new QFrame(canvas);
    UpdateNoticeBox->setObjectName(QStringLiteral("UpdateNoticeBox"));
    UpdateNoticeBox->setGeometry(196, 14, 368, 60);
    UpdateNoticeBox->setStyleSheet(QStringLiteral(
        "#UpdateNoticeBox { background: #fff6d6; border: 1px solid #e0b84a; border-radius: 8px; }"));
    auto* notice = new QHBoxLayout(UpdateNoticeBox);
    notice->setContentsMargins(12, 6, 8, 6);
    auto* noticeText = textLabel(UpdateNoticeBox, QStringLiteral("Device update available"), 11, true);
    noticeText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    noticeText->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    notice->addWidget(noticeText, 1);
    UpdateBttn = new QPushButton(QStringLiteral("Update"), UpdateNoticeBox);
    UpdateBttn->setObjectName(QStringLiteral("UpdateBttn"));
    UpdateBttn->setMinimumHeight(32);
    notice->addWidget(UpdateBttn);
    UpdateNoticeBox->hide();

    VolumeLabel = textLabel(canvas, QStringLiteral("Volume"), 12, true, "VolumeLabel");
    VolumeLabel->setGeometry(16, 74, 160, 24);
    VolumeSlider = new QSlider(Qt::Vertical, canvas);
    VolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    VolumeSlider->setRange(0, 30); // a vertical slider has its maximum at the top
    VolumeSlider->setValue(20);
    VolumeSlider->setPageStep(3);
    VolumeSlider->setTickPosition(QSlider::TicksBothSides);
    VolumeSlider->setTickInterval(5);
    VolumeSlider->setGeometry(70, 102, 52, 176);
    VolumeValueLabel = textLabel(canvas, QStringLiteral("20"), 14, true, "VolumeValueLabel");
    VolumeValueLabel->setGeometry(124, 176, 44, 28);
    MuteBttn = new QToolButton(canvas);
    MuteBttn->setObjectName(QStringLiteral("MuteBttn"));
    MuteBttn->setText(QStringLiteral("Mute"));
    MuteBttn->setCheckable(true);
    MuteBttn->setGeometry(46, 290, 100, 36);
    MuteBttn->setStyleSheet(
        QStringLiteral("QToolButton { font-weight: bold; border: 1px solid #8ea6bf; border-radius: 6px; "
                       "background: #f4f7fa; }"
                       "QToolButton:checked { background: #e2574c; color: white; border-color: #a3281f; }"
                       "QToolButton:disabled { color: #9aa5b1; }"));

    CapturePanel = new QFrame(canvas);
    CapturePanel->setObjectName(QStringLiteral("CapturePanel"));
    CapturePanel->setGeometry(196, 88, 368, 238);
    CapturePanel->setStyleSheet(QStringLiteral(
        "#CapturePanel { background: #f7f9fb; border: 1px solid #c3ccd6; border-radius: 10px; }"));
    auto* capture = new QVBoxLayout(CapturePanel);
    capture->setContentsMargins(14, 10, 14, 14);
    capture->setSpacing(10);
    VaduLabel = textLabel(CapturePanel, QStringLiteral("Vozeve Rudiduv"), 14, true, "VaduLabel");
    VaduLabel->setStyleSheet(QStringLiteral("background: transparent; border: none; color: #1f4f82;"));
    capture->addWidget(VaduLabel);
    RecordBttn = new QPushButton(QStringLiteral("Record"), CapturePanel);
    RecordBttn->setObjectName(QStringLiteral("RecordBttn"));
    // Leaves room for the recording state row above it. Disabled (while recording) it turns grey,
    // not a paler red: the state row says that a recording runs.
    RecordBttn->setMinimumHeight(76);
    RecordBttn->setStyleSheet(QStringLiteral(
        "QPushButton { font-size: 18pt; font-weight: bold; color: white; background: #c0392b;"
        " border: 1px solid #8e2418; border-radius: 10px; }"
        "QPushButton:disabled { color: #4a5561; background: #d5dae0; border-color: #aab4bf; }"));
    capture->addWidget(RecordBttn);
    auto* pauseStop = new QHBoxLayout;
    pauseStop->setSpacing(10);
    PauseBttn = new QPushButton(QStringLiteral("Pause"), CapturePanel);
    PauseBttn->setObjectName(QStringLiteral("PauseBttn"));
    StopBttn = new QPushButton(QStringLiteral("Stop"), CapturePanel);
    StopBttn->setObjectName(QStringLiteral("StopBttn"));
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
