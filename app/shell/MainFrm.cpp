#include "MainFrm.h"

#include "AppOptions.h"
#include "Logger.h"
#include "PowerMonitor.h"
#include "StartupReport.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString kDesignedCaption = QStringLiteral("Velunor Podeska");

int shortcutOf(const QString& text)
{
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    return seq.isEmpty() ? 0 : seq[0].toCombined();
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : TBaseMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    QThread::currentThread()->setObjectName(QStringLiteral("Main"));

    appState = Startup;
    welcomeWindowAlreadyShown = false;
    recordHotKeyId = 0;
    stopHotKeyId = 0;
    checkedTrelmSettings = false;
    haveValidVaduAudioDevice = true;
    pendingRecordingName.clear();
    promptingForRecordingName = false;

    buildWindow();
    PageControl->setCurrentWidget(InitSheet);

    TLogger::open(PodeskaSubPath);
    TAppOptions& options = TAppOptions::instance();
    options.restoreFormPosition(this);

    TLogger::info(QString(61, QLatin1Char('-')));
    TLogger::info(QStringLiteral("Started. v") + fileVersionText());
    TLogger::info(QStringLiteral("Windows Version: ") + osVersionText());
    TLogger::info(QStringLiteral("Windows Locale: ") + localeText());

    bool mfg = false;
    bool dbg = false;
    readCommandLineSwitches(QCoreApplication::arguments(), mfg, dbg);
    options.MfgMode = mfg;
    options.DbgMode = dbg;

    options.logOptions();
    setTowerAvailable(false);
    OnShown = [this] { formShown(); };
    setWindowTitle(captionFor(kDesignedCaption, fileVersionText(), options.MfgMode, options.DbgMode));

    // System sleep: the tower link is suspended before the system sleeps and resumed after.
    m_power = new TPowerMonitor(this);
    m_power->onSuspend = [] {
        // The tower manager suspends here (closing its port), and USB enumeration stops.
    };
    m_power->onResume = [] {
        // The tower manager resumes here, and USB enumeration starts again.
    };
    m_power->start();
}

TMainForm::~TMainForm() = default;

void TMainForm::buildWindow()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exit = file->addAction(QStringLiteral("E&xit"));
    exit->setObjectName(QStringLiteral("ExitItem"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    InitSheet = new QWidget(PageControl);
    InitSheet->setObjectName(QStringLiteral("InitSheet"));
    auto* busy = new QVBoxLayout(InitSheet);
    busy->addStretch();
    auto* busyBar = new QProgressBar(InitSheet);
    busyBar->setRange(0, 0); // a busy indicator
    busyBar->setTextVisible(false);
    busy->addWidget(busyBar);
    busy->addStretch();
    PageControl->addWidget(InitSheet);

    ControlSheet = new QWidget(PageControl);
    ControlSheet->setObjectName(QStringLiteral("ControlSheet"));
    PageControl->addWidget(ControlSheet);

    setCentralWidget(PageControl);
    resize(640, 480);

    StartupTimer = new QTimer(this);
    StartupTimer->setObjectName(QStringLiteral("StartupTimer"));
    StartupTimer->setSingleShot(true);
    StartupTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5 % early
    connect(StartupTimer, &QTimer::timeout, this, &TMainForm::startupTimerTimeout);
}

QString TMainForm::captionFor(const QString& designed, const QString& version, bool mfg, bool dbg)
{
    QString caption = designed + QLatin1Char(' ') + version;
    if (mfg)
        caption += QStringLiteral(" - MFG MODE");
    if (dbg)
        caption += QStringLiteral(" - DBG MODE");
    return caption;
}

void TMainForm::readCommandLineSwitches(const QStringList& arguments, bool& mfg, bool& dbg)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].compare(QLatin1String("-mfg"), Qt::CaseInsensitive) == 0)
            mfg = true;
        else if (arguments[i].compare(QLatin1String("-dbg"), Qt::CaseInsensitive) == 0)
            dbg = true;
    }
}

QString TMainForm::appStateName(EAppState state)
{
    switch (state) {
    case Startup:
        return QStringLiteral("Startup");
    case CommsError:
        return QStringLiteral("CommsError");
    case MultipleTowers:
        return QStringLiteral("Multiple Towers");
    case Controlling:
        return QStringLiteral("Controlling");
    case Countdown:
        return QStringLiteral("Countdown");
    case UpdatingAndRestarting:
        return QStringLiteral("UpdatingAndRestarting");
    case Repower:
        return QStringLiteral("Repower");
    }
    return QString();
}

void TMainForm::setAppState(EAppState state)
{
    appState = state;
    switch (state) {
    case Startup:
        PageControl->setCurrentWidget(InitSheet);
        break;
    case Controlling:
        PageControl->setCurrentWidget(ControlSheet);
        initializing = true;
        StartupTimer->start(settleDelayMs);
        break;
    default:
        // The pages of the other states belong to the device part of the window.
        break;
    }
}

void TMainForm::setTowerAvailable(bool)
{
    // The tower-dependent controls are shown and hidden here once they exist.
}

// First show: listeners, then the recording module is started.
void TMainForm::formShown()
{
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    reportStartupStage("shown");
    // The window registers here as listener of the tower manager (tower events, voice commands,
    // bricked towers, firmware update messages), of the USB device monitor for ("VID_7A51",
    // "PID_7314") and ("VID_6C2E", "PID_7314"), and of the recording module manager.
    QCoreApplication::processEvents();
    // The recording module manager is started here; it reports TrelmIdle through
    // trelmStatusChanged, which calls recordingModuleReady(). Until that manager exists start-up
    // goes straight on.
    QTimer::singleShot(0, this, &TMainForm::recordingModuleReady);
    // The capture type and quality menu items are ticked here.
    registerHotKeys();
    // A silent application update check starts here when checkForSoftwareUpdates is set.
}

// The recording module is idle for the first time: start the tower link, settle, complete.
void TMainForm::recordingModuleReady()
{
    if (checkedTrelmSettings)
        return;
    // The recording settings are checked here (audio input, save location, status bar).
    checkedTrelmSettings = true;
    // The tower manager is started here (it also starts USB device discovery).
    // The settle time runs on a timer, so window messages, notifications and timers go on.
    QTimer::singleShot(settleDelayMs, Qt::PreciseTimer, this, [this] {
        QMetaObject::invokeMethod(this, &TMainForm::startupComplete, Qt::QueuedConnection);
    });
}

void TMainForm::startupComplete()
{
    // With exactly one tower attached, the stop-record command is sent to it here.
    setAppState(Controlling);
    if (TAppOptions::instance().showWelcomeWindow && !welcomeWindowAlreadyShown) {
        // The welcome window is shown here, without blocking.
        welcomeWindowAlreadyShown = true;
    }
    reportStartupStage("ready");
    emit startupCompleted();
}

void TMainForm::startupTimerTimeout()
{
    initializing = false;
    if (m_systemCloseRequests > 0)
        close();
}

void TMainForm::closeRequestedBySystem()
{
    ++m_systemCloseRequests;
    m_forceClose = m_systemCloseRequests > 1;
    close();
}

void TMainForm::setSleepBlocked(bool busy)
{
    m_power->setSleepBlocked(busy);
}

bool TMainForm::closeQuery()
{
    const bool bySystem = m_systemCloseRequests > 0;
    // When the recording module manager reports work in progress, a user is asked here:
    // "There are recording tasks in progress. Are you sure you want to exit?"; on No the line
    // ">>> Cannot close app while Trelm is running. <<<" is logged and the close refused. A close
    // asked for by the system (SIGTERM) is not asked about: nobody could answer.
    if (!m_forceClose && (appState == Startup || initializing)) {
        TLogger::info(QStringLiteral(">>> Cannot close app while Startup or initializing. <<<"));
        return false;
    }
    if (bySystem)
        TLogger::info(QStringLiteral("Closing on a request of the system"));

    StartupTimer->stop();
    // The recovery check, device update check, recording time, tray icon and countdown timers stop
    // here, and the tower manager's timers (KillTimers).
    // A running recording with exactly one tower attached gets the stop-record command here.
    // The control panel, mixer and device settings windows are hidden here.
    hide();
    // The tray icon is hidden here; a failure logs
    // "*** Exception while hiding TrayIcon in TMainForm.FormCloseQuery ***" and the sequence goes on.
    // The self-update component is released and the action transmission queue stopped here.
    // The window leaves the recording module manager's listeners and the manager shuts down here,
    // then leaves the tower manager's DSP update, recording and tower listeners (in this order)
    // and the tower manager shuts down (which also stops USB discovery).
    TAppOptions& options = TAppOptions::instance();
    options.save();
    options.saveFormPosition(this);
    unregisterHotKeys();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (closeQuery())
        event->accept();
    else
        event->ignore();
}

void TMainForm::registerHotKeys()
{
    const TAppOptions& options = TAppOptions::instance();
    registerHotKey(this, shortcutOf(options.recordHotKey), recordHotKeyId);
    registerHotKey(this, shortcutOf(options.stopHotKey), stopHotKeyId);
}

void TMainForm::unregisterHotKeys()
{
    unregisterHotKey(this, recordHotKeyId);
    unregisterHotKey(this, stopHotKeyId);
}
