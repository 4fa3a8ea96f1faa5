// The main window's lesson capture part: the capture panel, the "&Vozeve Rudiduv" menu, the tray
// icon, the hot keys, the tower's voice commands and the recording module's capture list. The
// behaviour lives in TLessonCapture and TCaptureActivity; this file wires the window to them.
#include "AppOptions.h"
#include "CaptureActivity.h"
#include "CapturePictures.h"
#include "CaptureTrayIcon.h"
#include "ChangeOutputDirFrm.h"
#include "DiagnosticOptionsFrm.h"
#include "KeepAwake.h"
#include "LessonCapture.h"
#include "LevelMeter.h"
#include "Logger.h"
#include "MainFrm.h"
#include "PowerMonitor.h"
#include "RecordingBadge.h"
#include "SetRecordingNameFrm.h"
#include "TrelmManager.h"
#include "UtilsGui.h"
#include "VaduSettingsFrm.h"
#include "VaduTasksFrm.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace {

// Texts keep the system's own "\r" line breaks; the message boxes here break on "\n".
QString shown(const QString& text)
{
    // Copies the text and turns each carriage return into a newline, so "A\r\rB" becomes "A\n\nB"
    // and shows a blank line between the two parts.
    QString t = text;
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

} // namespace

// Everything the lesson capture part of the window owns, as one child object of the window.
class TMainCapture : public QObject, public ILessonCaptureView, public ICaptureActivityHost
{
public:
    // The object is a child of the window, so Qt deletes it with the window. Members are built in
    // declaration order, so w is bound before capture and activity receive *this as their view and
    // host; from then on they call back into this object. The window's audio-device flag is copied
    // in here, and checkRecordingSettings later copies the capture's result back.
    explicit TMainCapture(TMainForm& window) : QObject(&window), w(window), capture(*this), activity(*this)
    {
        capture.haveValidVaduAudioDevice = window.haveValidVaduAudioDevice;
    }

    // ILessonCaptureView
    void showError(const QString& text) override
    {
        // While the window runs its start-up settings check, the error opens through openErrorBox
        // with the window as owner; at any other time it goes through showErrorBox.
        if (w.checkingRecordingSettingsAtStartup())
            openErrorBox(shown(text), &w);
        else
            showErrorBox(shown(text));
    }
    bool askYesNo(const QString& text) override { return ::askYesNo(shown(text)); }
    bool promptForRecordingName(ETrelmCaptureType type, QString& name) override
    {
        return ::promptForRecordingName(type, name, &w);
    }
    void enterCountdown() override { w.setAppState(EAppState::Countdown); }
    void showCountdownPicture(int count) override
    {
        // The count is clamped to 1..3, so only the count1, count2 and count3 pictures are ever
        // asked for. For example, a count of 5 shows count3 and a count of 0 shows count1.
        w.CountdownImage->setPixmap(QIcon(QStringLiteral(":/images/count%1.png").arg(std::clamp(count, 1, 3)))
                                        .pixmap(QSize(128, 128)));
    }
    void leaveCountdown() override { w.setAppState(EAppState::Controlling); }
    void minimizeMainWindow() override { w.showMinimized(); }
    void restoreMainWindow() override { w.restoreMainWindow(); }
    void restoreIfMinimized() override
    {
        if (w.isMinimized())
            w.showNormal();
    }
    void updateControls() override { w.updateControls(); }
    void updateActivityView() override { w.updateActivityView(); }
    void setStatusText(const QString& text) override
    {
        w.ControlStatusBar->setText(text);
        w.CountdownStatusBar->setText(text);
    }
    void openSettings(int page) override { w.openSettings(page); }
    void openWithShell(const QString& target) override { ::openWithShell(target); }
    void beep() override { QApplication::beep(); }
    int primaryScreenWidth() const override
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Falls back to a width of 1024 when Qt reports no primary screen.
        return screen ? screen->geometry().width() : 1024;
    }
    void showTowerWarnings(const QStringList& lines) override
    {
        // One finding per line. The accessible description repeats the text so screen readers get
        // the whole list, not only the label's name.
        towerWarnings->setText(lines.join(QLatin1Char('\n')));
        towerWarnings->setAccessibleDescription(towerWarnings->text());
        // An empty list hides the label and raises no tray notice. Both towerWarnings and tray
        // must already exist, which buildCapture ensures before any capture runs.
        towerWarnings->setVisible(!lines.isEmpty());
        if (!lines.isEmpty())
            tray->showNotice(TMainForm::tr("Check before recording"), towerWarnings->text());
    }
    void showSilenceWarning(const QString& text) override
    {
        // Unlike setStatusText, only the control page's status bar gets this text; the countdown
        // page keeps its own.
        w.ControlStatusBar->setText(text);
        tray->showNotice(TMainForm::tr("No sound"), text);
    }

    // The capture panel's state row and the tray's hint follow the capture, once a second.
    void showRecordingState()
    {
        const bool recording = TTrelmManager::isRecording();
        // Not recording wins over paused: a paused flag with no recording still gives Idle.
        // Recording and paused gives Paused; only recording and not paused gives Recording.
        const auto state = !recording                  ? TRecordingBadge::EState::Idle
                           : TTrelmManager::isPaused() ? TRecordingBadge::EState::Paused
                                                       : TRecordingBadge::EState::Recording;
        badge->setState(state, capture.currentRecordingDuration);
        // The meter gets a level only in the Recording state; nullopt clears it while paused or
        // idle, and it is hidden then too.
        meter->setLevel(state == TRecordingBadge::EState::Recording ? TLessonCapture::currentInputLevel()
                                                                    : std::nullopt);
        meter->setVisible(state == TRecordingBadge::EState::Recording);
        // The row stays visible while paused, because it follows isRecording and not the badge
        // state.
        stateRow->setVisible(recording);
        // The tray hint copies the badge's text, so the badge must be set first, as it is above.
        tray->setStateHint(badge->text());
    }

    // Built into the capture panel (below its label) and the countdown page (below the number).
    void buildStateWidgets()
    {
        stateRow = new QWidget(w.CapturePanel);
        stateRow->setObjectName(QStringLiteral("RecordingStateRow"));
        auto* row = new QHBoxLayout(stateRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        badge = new TRecordingBadge(stateRow);
        meter = new TLevelMeter(stateRow);
        row->addWidget(badge);
        row->addWidget(meter, 1, Qt::AlignVCenter);
        stateRow->hide();
        // Index 1 places the row just after the panel's first item. If the panel's layout is not a
        // box layout, the row is never added to it and stays hidden.
        if (auto* panel = qobject_cast<QBoxLayout*>(w.CapturePanel->layout()))
            panel->insertWidget(1, stateRow);

        towerWarnings = new QLabel(w.CountdownSheet);
        towerWarnings->setObjectName(QStringLiteral("TowerCheckLabel"));
        towerWarnings->setAccessibleName(TMainForm::tr("Check before recording"));
        towerWarnings->setAlignment(Qt::AlignCenter);
        towerWarnings->setWordWrap(false); // short lines, one per finding
        towerWarnings->setStyleSheet(
            QStringLiteral("QLabel { background: #fff4d6; color: #3d2e00; border: 1px "
                           "solid #d99a00; border-radius: 8px; padding: 8px 14px; "
                           "font-weight: bold; }"));
        towerWarnings->hide();
        if (auto* page = qobject_cast<QBoxLayout*>(w.CountdownSheet->layout())) {
            // If CountdownImage is not in the page layout, indexOf gives -1, so below is 0: the
            // spacing and then the label go to the top of the page.
            const int below = page->indexOf(w.CountdownImage) + 1;
            page->insertSpacing(below, 12);
            page->insertWidget(below + 1, towerWarnings, 0, Qt::AlignHCenter);
        }
    }

    // ICaptureActivityHost
    void bringToFront() override { bringWindowForward(&w); }
    void showInfo(const QString& text) override { showInfoBox(shown(text)); }
    bool askSaveLocation(const QString& message, QString& newLocation) override
    {
        return askForNewSaveLocation(message, newLocation, &w);
    }
    // When the tower reports that it stopped, the stop is mirrored to the capture side.
    void towerRecordingStopped() override { TLessonCapture::mirrorStop(); }
    void setKeepAwake(bool awake) override
    {
        // Both the keep-awake object and the window's sleep block follow the same flag.
        keepAwake.setAwake(awake);
        w.setSleepBlocked(awake);
    }
    void setCurrentRecordingDuration(std::uint32_t seconds) override
    {
        capture.currentRecordingDuration = seconds;
    }

    // The window this part belongs to. It is valid for the part's whole life, because the part is
    // the window's child.
    TMainForm& w;
    // Lesson capture logic. It calls back through ILessonCaptureView and holds the current
    // recording duration, which activity feeds through setCurrentRecordingDuration.
    TLessonCapture capture;
    // Activity logic. It calls back through ICaptureActivityHost and receives the recording
    // module's capture-list changes via handleCapturesChanged.
    TCaptureActivity activity;
    TKeepAwake keepAwake;
    // The widget pointers stay null until buildCapture creates the tray and buildStateWidgets
    // creates the rest. They are owned by the window's widget tree, not by this object.
    TCaptureTrayIcon* tray = nullptr;
    QWidget* stateRow = nullptr;
    TRecordingBadge* badge = nullptr;
    TLevelMeter* meter = nullptr;
    QLabel* towerWarnings = nullptr;
};

TLessonCapture* TMainForm::lessonCapture() const
{
    // Null before buildCapture has run, so callers that may run earlier check it. The lambdas and
    // handlers below assume it has been built.
    return m_captureParts ? &m_captureParts->capture : nullptr;
}

TCaptureActivity* TMainForm::captureActivity() const
{
    return m_captureParts ? &m_captureParts->activity : nullptr;
}

TCaptureTrayIcon* TMainForm::trayIcon() const
{
    return m_captureParts ? m_captureParts->tray : nullptr;
}

void TMainForm::buildCapture()
{
    // Must run before anything that uses m_captureParts. The tray is created before the signals
    // below are connected to it.
    m_captureParts = new TMainCapture(*this);
    TMainCapture& c = *m_captureParts;
    c.tray = new TCaptureTrayIcon(this);
    c.buildStateWidgets();

    // Created stopped. Both timers are started in captureFormShown and stopped in
    // captureCloseQuery. This one ticks the indicators once a second; the second one refreshes the
    // status text every 30 s.
    TrayIconUpdateTimer = new QTimer(this);
    TrayIconUpdateTimer->setObjectName(QStringLiteral("TrayIconUpdateTimer"));
    TrayIconUpdateTimer->setInterval(1000);
    connect(TrayIconUpdateTimer, &QTimer::timeout, this, &TMainForm::TrayIconUpdateTimerTimer);
    pollRecordingTimeTimer = new QTimer(this);
    pollRecordingTimeTimer->setObjectName(QStringLiteral("pollRecordingTimeTimer"));
    pollRecordingTimeTimer->setInterval(30000);
    connect(pollRecordingTimeTimer, &QTimer::timeout, this, [this] { lessonCapture()->updateStatusText(); });

    // The lambdas hold a raw pointer into m_captureParts. They are connected with the window as
    // context, and the capture part lives as long as the window.
    TLessonCapture* capture = &c.capture;
    // Each command has three sources: the panel button, the menu item and the tray menu item. All
    // three reach the same capture method.
    for (QObject* source : {static_cast<QObject*>(RecordBttn), static_cast<QObject*>(RecordItem),
                            static_cast<QObject*>(c.tray->RecordItem)})
        connectCommand(source, [capture] { capture->recordClicked(); });
    for (QObject* source : {static_cast<QObject*>(PauseBttn), static_cast<QObject*>(PauseItem),
                            static_cast<QObject*>(c.tray->PauseItem)})
        connectCommand(source, [capture] { capture->pauseClicked(); });
    for (QObject* source : {static_cast<QObject*>(StopBttn), static_cast<QObject*>(StopItem),
                            static_cast<QObject*>(c.tray->StopItem)})
        connectCommand(source, [capture] { capture->stopClicked(); });
    connectCommand(RecordingsBttn, [capture] { capture->openRecordings(); });
    connectCommand(ViewRecordingsItem, [capture] { capture->openRecordings(); });
    connectCommand(WebLinkBttn, [capture] { capture->openWebLink(); });
    connectCommand(OpenWebLinkItem, [capture] { capture->openWebLink(); });
    connectCommand(ActivityBttn, [this] { toggleActivityWindow(); });
    connectCommand(ActivityItem, [this] { toggleActivityWindow(); });

    // The list order gives the capture type index: 0 video and audio, 1 video only, 2 audio only.
    // captureFormShown and captureTypeItemClick use the same order.
    const QList<QAction*> types = {VideoAudioItem, VideoOnlyItem, AudioOnlyItem};
    for (int type = 0; type < types.size(); ++type)
        connect(types[type], &QAction::triggered, this, [this, type] { captureTypeItemClick(type); });
    // Quality numbers are 2 high, 1 medium and 0 low.
    connect(HighQualityItem, &QAction::triggered, this, [this] { qualityItemClick(2); });
    connect(MediumQualityItem, &QAction::triggered, this, [this] { qualityItemClick(1); });
    connect(LowQualityItem, &QAction::triggered, this, [this] { qualityItemClick(0); });

    connect(c.tray, &TCaptureTrayIcon::clicked, this, &TMainForm::restoreMainWindow);
    connect(c.tray, &TCaptureTrayIcon::showRequested, this, [this] {
        // Shows the window normally first; restoreMainWindow then brings it forward.
        showNormal();
        restoreMainWindow();
    });
    connect(c.tray, &TCaptureTrayIcon::exitRequested, this, &QWidget::close);
    // The tray line is refreshed just before the menu opens, so it is current even while the
    // indicator timer is stopped at rest.
    connect(c.tray, &TCaptureTrayIcon::menuAboutToShow, this,
            [this] { trayIcon()->setLine(lessonCapture()->trayLineNow()); });

    // The notifier is shared by all windows, so presses registered for another window are ignored.
    connect(THotKeyNotifier::instance(), &THotKeyNotifier::hotKeyPressed, this,
            [this](QWidget* window, int id) {
                if (window == this)
                    hotKeyPressed(id);
            });

    // Index 0 gives the starting record picture and an empty activity badge, until the first
    // updateCaptureControls or updateActivityView replaces them.
    RecordBttn->setIcon(recordButtonPicture(0));
    RecordBttn->setIconSize(QSize(40, 40));
    ActivityBttn->setIcon(activityBadgePicture(0));
}

void TMainForm::connectCommand(QObject* source, std::function<void()> handler)
{
    // Actions connect through triggered and buttons through clicked. Any other object gets no
    // connection and no warning.
    if (auto* action = qobject_cast<QAction*>(source))
        connect(action, &QAction::triggered, this, std::move(handler));
    else if (auto* button = qobject_cast<QAbstractButton*>(source))
        connect(button, &QAbstractButton::clicked, this, std::move(handler));
}

// First show: the ticked capture items, the tray, and the recording module's reports.
void TMainForm::captureFormShown()
{
    // Assumes buildCapture has run; there is no null check here.
    TMainCapture& c = *m_captureParts;
    const TAppOptions& options = TAppOptions::instance();
    const QList<QAction*> types = {VideoAudioItem, VideoOnlyItem, AudioOnlyItem};
    // A stored type outside 0..2 is clamped: 7 ticks audio only, and -1 ticks video and audio.
    types[std::clamp(options.vaduLastCaptureType, 0, 2)]->setChecked(true);
    (options.vaduQuality == 2   ? HighQualityItem
     : options.vaduQuality == 0 ? LowQualityItem
                                : MediumQualityItem)
        ->setChecked(true);
    c.tray->show();
    // Lets keepIndicatorsTicking restart the indicator timer. captureCloseQuery clears it, so the
    // timer cannot restart after closing has begun.
    m_indicatorsShown = true;
    TrayIconUpdateTimer->start();
    pollRecordingTimeTimer->start();
    c.capture.updateStatusText();
    if (!m_trelmRelay)
        return; // no recording module in this process
    // Walked after the notification has returned: the walk may ask questions.
    connect(m_trelmRelay, &TTrelmEventRelay::capturesUpdated, this, &TMainForm::handleCapturesChanged,
            Qt::QueuedConnection);
}

void TMainForm::checkRecordingSettings()
{
    if (!m_trelmRelay)
        return; // no recording module in this process: there is nothing to ask it
    // Assumes buildCapture has run.
    lessonCapture()->checkRecordingSettings();
    // The capture's result is copied back to the window, which reads its own flag elsewhere.
    haveValidVaduAudioDevice = lessonCapture()->haveValidVaduAudioDevice;
    updateControls();
}

void TMainForm::captureCloseQuery()
{
    TMainCapture& c = *m_captureParts;
    // Cleared before the timer stops, so a later capture change cannot start it again.
    m_indicatorsShown = false;
    TrayIconUpdateTimer->stop();
    pollRecordingTimeTimer->stop();
    // A recording still running is stopped through the mirrored stop before the tray goes away.
    if (TTrelmManager::isRecording())
        TLessonCapture::mirrorStop();
    c.tray->hide();
    TVaduTasksForm::closeShared();
    // Only the keep-awake object is released here; setKeepAwake would also have cleared the
    // window's sleep block.
    c.keepAwake.setAwake(false);
}

void TMainForm::handleCapturesChanged()
{
    // Without the capture part, only the indicator timer check runs.
    if (m_captureParts)
        m_captureParts->activity.handleCapturesChanged();
    // A newly started capture restarts the stopped indicator timer.
    keepIndicatorsTicking();
}

// The tray picture, the record button's picture and the tray's duration line only move while a
// capture records or is paused; at rest the timer is stopped (after the tick that puts the rest
// values back) and started again when a capture begins.
void TMainForm::keepIndicatorsTicking()
{
    // Starts the timer only when all three hold: indicators are shown, a capture is recording or
    // paused, and the timer is not already running.
    if (m_indicatorsShown && TTrelmManager::isRecording() && !TrayIconUpdateTimer->isActive())
        TrayIconUpdateTimer->start();
}

void TMainForm::hotKeyPressed(int id)
{
    TLessonCapture* capture = lessonCapture();
    // The window's current hot key ids are copied in on every press, so the capture compares the
    // pressed id with the ones in use now.
    capture->recordHotKeyID = recordHotKeyId;
    capture->stopHotKeyID = stopHotKeyId;
    // settingsDialogOpen is true only while openSettings' dialog runs its exec loop.
    capture->hotKeyPressed(id, settingsDialogOpen);
}

void TMainForm::openSettings(int page)
{
    // During the start-up check the dialog is not opened; only the requested page is kept in
    // m_settingsPageAfterStartup.
    if (m_checkingAtStartup) {
        m_settingsPageAfterStartup = page;
        return;
    }
    // Only one settings dialog at a time: a second request is dropped without raising the open
    // one.
    if (TVaduSettingsForm::openInstance())
        return; // one at a time
    TSettingsFormHooks hooks;
    // The dialog can switch the periodic update check on or off at once, through the window's
    // timer.
    hooks.deviceUpdateChecksChanged = [this](bool check) {
        if (check)
            UpdateCheckTimer->start();
        else
            UpdateCheckTimer->stop();
    };
    hooks.checkSoftwareUpdateNow = [this] { CheckSoftwareUpdate(true); };
    hooks.editDiagnostics = [](QWidget* owner) { return TDiagnosticOptionsForm::editDiagnostics(owner); };
    // The QPointer becomes null if the form is destroyed during exec, and deleting a null pointer
    // does nothing.
    QPointer<TVaduSettingsForm> form = new TVaduSettingsForm(TAppOptions::instance(), std::move(hooks), this);
    // While the dialog runs, hot keys are unregistered and the flag tells hotKeyPressed that the
    // dialog is open.
    settingsDialogOpen = true;
    unregisterHotKeys();
    form->changeToPage(page);
    const int result = form->exec();
    settingsDialogOpen = false;
    delete form;
    if (result == QDialog::Accepted)
        qualityItemClick(TAppOptions::instance().vaduQuality); // ticks the item, updates the status text
    // Also after Cancel: the keys the options name work again.
    registerHotKeys();
    updateControls();
}

void TMainForm::restoreMainWindow()
{
    // A minimized window is restored first; bringWindowForward then raises it.
    if (isMinimized())
        showNormal();
    bringWindowForward(this);
}

void TMainForm::captureTypeItemClick(int type)
{
    const QList<QAction*> types = {VideoAudioItem, VideoOnlyItem, AudioOnlyItem};
    // The three items are disabled and the 30 s poll is stopped while the type changes, so neither
    // another click nor the timer runs during updateStatusText.
    for (QAction* a : types)
        a->setEnabled(false);
    pollRecordingTimeTimer->stop();
    // type comes from buildCapture's loop, so it is always 0..2.
    types[type]->setChecked(true);
    TAppOptions::instance().vaduLastCaptureType = type;
    lessonCapture()->updateStatusText();
    for (QAction* a : types)
        a->setEnabled(true);
    pollRecordingTimeTimer->start();
    // Runs after the re-enable, so the capture's command state can disable the type items again,
    // for example during a recording.
    updateControls();
}

void TMainForm::qualityItemClick(int quality)
{
    (quality == 2 ? HighQualityItem : quality == 0 ? LowQualityItem : MediumQualityItem)->setChecked(true);
    TAppOptions::instance().vaduQuality = quality;
    lessonCapture()->updateStatusText();
}

void TMainForm::updateCaptureControls(bool startupLike)
{
    // Before buildCapture nothing exists to update.
    if (!m_captureParts)
        return;
    TMainCapture& c = *m_captureParts;
    if (startupLike) {
        // In start-up-like states only the tray's three commands are handled here; updateControls
        // disables the window's own buttons and items itself.
        c.tray->setCommandsEnabled(false, false, false);
        return;
    }
    // One state from the capture drives each button and its matching menu item, and the tray
    // commands, in pairs.
    const TCaptureCommandState s = c.capture.commandState();
    RecordBttn->setEnabled(s.record);
    RecordItem->setEnabled(s.record);
    PauseBttn->setEnabled(s.pause);
    PauseItem->setEnabled(s.pause);
    StopBttn->setEnabled(s.stop);
    StopItem->setEnabled(s.stop);
    c.tray->setCommandsEnabled(s.record, s.pause, s.stop);
    for (QAction* a : {VideoAudioItem, VideoOnlyItem, AudioOnlyItem})
        a->setEnabled(s.captureType);
    QualityMenu->menuAction()->setEnabled(s.captureType);
    // These three need the capture to be idle. They override the simpler enable that
    // updateControls set just before.
    for (QAction* a : {OptionsItem, ViewRecordingsItem, OpenWebLinkItem})
        a->setEnabled(s.notRecording);
    RecordingsBttn->setEnabled(s.notRecording);
    WebLinkBttn->setEnabled(s.notRecording);
    c.tray->setPicture(s.trayPicture);
    RecordBttn->setText(s.recordCaption);
    // Runs after RecordBttn's enable is set, because the picture depends on whether the button is
    // enabled.
    showRecordPicture();
    c.showRecordingState();
    // A capture that has just begun restarts the indicator timer here.
    keepIndicatorsTicking();
}

void TMainForm::showRecordPicture()
{
    const TCaptureIndicators& i = lessonCapture()->indicators();
    // The enabled state picks between the capture's normal and disabled record pictures.
    RecordBttn->setIcon(
        recordButtonPicture(RecordBttn->isEnabled() ? i.recordNormalPicture : i.recordDisabledPicture));
}

void TMainForm::TrayIconUpdateTimerTimer()
{
    TMainCapture& c = *m_captureParts;
    // Advances the capture's indicators before they are read.
    c.capture.indicatorTick();
    const TCaptureIndicators& i = c.capture.indicators();
    // The tray picture changes only while recording or paused; at rest, updateCaptureControls sets
    // it from the command state.
    if (TTrelmManager::isRecording())
        c.tray->setPicture(i.trayPicture);
    c.tray->setLine(i.trayLine);
    showRecordPicture();
    c.showRecordingState();
    // Stops on the first tick at rest. That tick has already pushed the rest line and pictures, so
    // nothing stays frozen mid-blink.
    if (!TTrelmManager::isRecording())
        TrayIconUpdateTimer->stop();
}

void TMainForm::updateActivityView()
{
    if (!m_captureParts)
        return;
    const int count = backgroundTaskCount(TTrelmManager::tasks());
    // The activity button is enabled only in the CommsError, MultipleTowers and Controlling
    // states, and the menu item follows the button.
    ActivityBttn->setEnabled(appState == CommsError || appState == MultipleTowers || appState == Controlling);
    ActivityItem->setEnabled(ActivityBttn->isEnabled());
    ActivityBttn->setIcon(activityBadgePicture(activityBadgeIndex(count)));
    ActivityBttn->setProperty("badge", activityBadgeIndex(count));
    // With no background tasks the shared tasks window closes; otherwise an open one is refreshed.
    if (count == 0)
        TVaduTasksForm::closeShared();
    else if (TVaduTasksForm* form = TVaduTasksForm::shared())
        form->forceUpdate();
}

void TMainForm::toggleActivityWindow()
{
    // Assumes buildCapture has run. The callback refreshes the button after the tasks window
    // toggles.
    TVaduTasksForm::toggle(m_captureParts->activity, this, [this] { updateActivityView(); });
}
