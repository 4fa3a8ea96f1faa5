#include "MainFrm.h"

#include "ActionQueue.h"
#include "AppOptions.h"
#include "ControlPanelFrm.h"
#include "FormPositions.h"
#include "Logger.h"
#include "PowerMonitor.h"
#include "SerialDebugFrm.h"
#include "SoftwareUpdateChecker.h"
#include "SoftwareUpdateUi.h"
#include "StartupReport.h"
#include "TowerManager.h"
#include "TrelmManager.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

const QString kDesignedCaption = QStringLiteral("Velunor Podeska");

int shortcutOf(const QString& text)
{
    const QKeySequence seq = QKeySequence::fromString(text, QKeySequence::PortableText);
    return seq.isEmpty() ? 0 : seq[0].toCombined();
}

TAppOptions::TScreenFacts primaryScreenFacts()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return {screen->geometry().width(), screen->geometry().height(), qRound(screen->logicalDotsPerInch())};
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
    buildCapture();
    setWindowIcon(QIcon(QStringLiteral(":/images/podeska.png")));
    PageControl->setCurrentWidget(InitSheet);

    TLogger::open(PodeskaSubPath);
    TAppOptions& options = TAppOptions::instance();
    restoreFormPosition(options, this);

    TLogger::info(QString(61, QLatin1Char('-')));
    TLogger::info(QStringLiteral("Started. v") + fileVersionText());
    TLogger::info(QStringLiteral("Windows Version: ") + osVersionText());
    TLogger::info(QStringLiteral("Windows Locale: ") + localeText());

    bool mfg = false;
    bool dbg = false;
    readCommandLineSwitches(QCoreApplication::arguments(), mfg, dbg);
    options.MfgMode = mfg;
    options.DbgMode = dbg;

    options.logOptions(primaryScreenFacts());
    setTowerAvailable(false);
    OnShown = [this] { formShown(); };
    setWindowTitle(captionFor(kDesignedCaption, fileVersionText(), options.MfgMode, options.DbgMode));

    // System sleep: the tower link is suspended before the system sleeps and resumed after.
    m_power = new TPowerMonitor(this);
    m_power->onSuspend = [] {
        TTowerManager::suspend();
        TUSBSerialDeviceMonitor::instance()->stopEnumeration();
    };
    m_power->onResume = [] {
        TTowerManager::resume();
        TUSBSerialDeviceMonitor::instance()->startEnumeration();
    };
    m_power->start();

    m_softwareUpdate = new TSoftwareUpdateChecker({}, this);
    m_softwareUpdateUi = new TSoftwareUpdateUi(m_softwareUpdate, this, [this] { return statusBar(); });
}

TMainForm::~TMainForm()
{
    // A window destroyed without the close sequence (tests, a fatal error) must not stay a listener.
    if (m_towerListenersRegistered) {
        TTowerManager::removeTowerDSPUpdateListener(this);
        TTowerManager::removeRecordingListener(this);
        TTowerManager::removeListener(this);
        TTowerManager::removeBrickedTowerListener(this);
        TUSBSerialDeviceMonitor::instance()->removeListener(this);
    }
}

void TMainForm::buildWindow()
{
    buildMenus();
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("MainBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildToolbar();
    column->addWidget(ToolbarPanel);
    PageControl = new QStackedWidget(body);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    column->addWidget(PageControl, 1);
    buildPages();
    setCentralWidget(body);
    connectDeviceCommands();

    StartupTimer = new QTimer(this);
    StartupTimer->setObjectName(QStringLiteral("StartupTimer"));
    StartupTimer->setSingleShot(true);
    StartupTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may end up to 5 % early
    connect(StartupTimer, &QTimer::timeout, this, &TMainForm::startupTimerTimeout);

    UpdateCheckTimer = new QTimer(this);
    UpdateCheckTimer->setObjectName(QStringLiteral("UpdateCheckTimer"));
    UpdateCheckTimer->setSingleShot(true);
    UpdateCheckTimer->setInterval(5000);
    connect(UpdateCheckTimer, &QTimer::timeout, this, &TMainForm::UpdateCheckTimerTimer);

    SensoryTimer = new QTimer(this);
    SensoryTimer->setObjectName(QStringLiteral("SensoryTimer"));
    SensoryTimer->setSingleShot(true);
    SensoryTimer->setInterval(4000);
    connect(SensoryTimer, &QTimer::timeout, this, [] { TTowerManager::getSensoryInitFlags(); });

    RebootTimer = new QTimer(this);
    RebootTimer->setObjectName(QStringLiteral("RebootTimer"));
    RebootTimer->setSingleShot(true);
    RebootTimer->setInterval(90000);
    connect(RebootTimer, &QTimer::timeout, this, [this] {
        dsp_update_state = 0;
        setAppState(Repower);
    });

    RecoveryCheckTimer = new QTimer(this);
    RecoveryCheckTimer->setObjectName(QStringLiteral("RecoveryCheckTimer"));
    RecoveryCheckTimer->setInterval(30000);
    connect(RecoveryCheckTimer, &QTimer::timeout, this, &TMainForm::RecoveryCheckTimerTimer);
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
    return ::appStateName(state);
}

bool TMainForm::recordingModuleWanted()
{
    return startRecordingModule && qEnvironmentVariable("PODESKA_RECORDING_MODULE")
                                           .compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
}

// First show: listeners, then the recording module is started.
void TMainForm::formShown()
{
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    m_mainLoopLevel = QThread::currentThread()->loopLevel();
    reportStartupStage("shown");
    registerTowerListeners();
    const bool useModule = recordingModuleWanted();
    if (useModule) {
        m_trelmRelay = new TTrelmEventRelay(this);
        connect(m_trelmRelay, &TTrelmEventRelay::moduleReady, this, &TMainForm::recordingModuleReady);
        connect(m_trelmRelay, &TTrelmEventRelay::startFailed, this, &TMainForm::recordingModuleFailed);
        TTrelmManager::addListener(m_trelmRelay);
    }
    QCoreApplication::processEvents();
    if (m_closeSequenceDone)
        return; // the system ended the program meanwhile
    if (useModule) {
        TTrelmManager::setSettings(
            trelmSettingsFromOptions(TAppOptions::instance(), TTrelmManager::settings()));
        TTrelmManager::startup(); // reports TrelmIdle through the relay: recordingModuleReady()
    } else {
        QTimer::singleShot(0, this, &TMainForm::recordingModuleReady);
    }
    captureFormShown(); // ticks the capture type and quality items; tray; capture list reports
    registerHotKeys();
    if (TAppOptions::instance().checkForSoftwareUpdates)
        CheckSoftwareUpdate(false);
}

void TMainForm::CheckSoftwareUpdate(bool withUi)
{
    checkSoftwareUpdate(*m_softwareUpdate, TAppOptions::instance(), withUi);
}

// The recording module is idle for the first time: check the recording settings, start the
// tower link, settle, complete.
void TMainForm::recordingModuleReady()
{
    if (m_recordingModuleReadySeen || m_systemCloseRequests > 0)
        return;
    m_recordingModuleReadySeen = true;
    // The check's messages are shown without waiting for an answer: start-up goes on behind
    // them, so a box that nobody sees (an unattended or offscreen session) holds nothing up. A
    // settings dialog it asks for opens once start-up has completed.
    m_checkingAtStartup = true;
    checkRecordingSettings();
    m_checkingAtStartup = false;
    checkedTrelmSettings = true;
    TTowerManager::startup(); // also starts USB device discovery
    // The settle time runs on a timer, so window messages, notifications and timers go on.
    QTimer::singleShot(settleDelayMs, Qt::PreciseTimer, this, [this] {
        QMetaObject::invokeMethod(this, &TMainForm::startupComplete, Qt::QueuedConnection);
    });
}

// The recording module could not be started: nothing can be recorded and the program cannot
// go on. The options are not saved on this path.
void TMainForm::recordingModuleFailed(ETrelmError error, const QString& message)
{
    TLogger::error(QStringLiteral("Recording module failed to start: ") + QString::number(int(error)));
    if (TTowerManager::numTowersConnected() == 1)
        TTowerManager::sendStopRecordCommand();
    showErrorBox(message);
    m_forceClose = true;
    m_closeSequenceDone = true;
    if (m_trelmRelay)
        TTrelmManager::removeListener(m_trelmRelay);
    TTrelmManager::shutdown();
    TTowerManager::shutdown();
    // The box may have been closed by an end the system asked for: that end is not a failure.
    QCoreApplication::exit(m_systemCloseRequests > 0 ? 0 : 1);
}

void TMainForm::startupComplete()
{
    if (m_closeSequenceDone)
        return;
    if (TTowerManager::numTowersConnected() == 1)
        TTowerManager::sendStopRecordCommand();
    // A tower event during the settle time may already have chosen the page for a failed link,
    // several towers or a tower without firmware; the control page would hide that (and show the
    // controls of a tower that cannot be controlled).
    if (appState == CommsError || appState == MultipleTowers || appState == UpdatingAndRestarting)
        updateControls();
    else
        setAppState(TTowerManager::numTowersConnected() >= 2 ? MultipleTowers : Controlling);
    if (appState != Controlling) {
        // The same 2 s without closing as on the control page; a close the system asked for during
        // start-up is carried out when they end.
        initializing = true;
        StartupTimer->start(settleDelayMs);
    }
    if (TAppOptions::instance().showWelcomeWindow && !welcomeWindowAlreadyShown) {
        welcomeWindowAlreadyShown = true;
        showWelcomeWindow();
    }
    reportStartupStage("ready");
    emit startupCompleted();
    if (m_settingsPageAfterStartup >= 0) {
        const int page = std::exchange(m_settingsPageAfterStartup, -1);
        QTimer::singleShot(0, this, [this, page] {
            if (!m_closeSequenceDone)
                openSettings(page);
        });
    }
}

void TMainForm::startupTimerTimeout()
{
    initializing = false;
    if (m_closeWhenSettled && !m_closeSequenceDone)
        close();
}

void TMainForm::closeRequestedBySystem()
{
    if (m_closeSequenceDone)
        return;
    if (m_systemCloseRequests++ == 0) {
        TLogger::info(QStringLiteral("The system asked the program to end (state ") + appStateName(appState) +
                      (initializing ? QStringLiteral(", initializing)") : QStringLiteral(")")));
        m_systemEndClock.start();
        saveOptionsNow(); // kept even if what follows does not finish in time
    }
    // Message boxes and dialogs are answered as Cancel or No; their event loops then unwind.
    closeOpenDialogs();
    QTimer::singleShot(0, this, &TMainForm::endForSystemWhenSafe);
}

// The close sequence runs from the main event loop, not from inside a dialog's loop: the code
// that opened the dialog goes on when it returns, and must not find the managers shut down
// under it. A dialog that does not close in time does not hold the end up.
void TMainForm::endForSystemWhenSafe()
{
    if (m_closeSequenceDone)
        return;
    if (QThread::currentThread()->loopLevel() > m_mainLoopLevel && m_systemEndClock.elapsed() < endWaitMs) {
        closeOpenDialogs();
        QTimer::singleShot(20, this, &TMainForm::endForSystemWhenSafe);
        return;
    }
    closeNow(); // also where the window is hidden (in the tray)
    emit endedBySystem();
}

bool TMainForm::closeNow()
{
    if (!m_closeSequenceDone) {
        m_forceClose = true;
        closeQuery();
    }
    return m_closeSequenceDone;
}

void TMainForm::commitSessionData()
{
    TLogger::info(QStringLiteral("The session is ending: saving the options"));
    saveOptionsNow();
}

void TMainForm::saveOptionsNow()
{
    TAppOptions& options = TAppOptions::instance();
    options.save();
    saveFormPosition(options, this);
}

void TMainForm::setSleepBlocked(bool busy)
{
    m_power->setSleepBlocked(busy);
}

bool TMainForm::closeQuery()
{
    if (m_closeSequenceDone)
        return true;
    const bool bySystem = m_systemCloseRequests > 0;
    // A close asked for by the system (SIGTERM) is not asked about: nobody could answer.
    if (!bySystem && !m_forceClose && TTrelmManager::isBusy() &&
        !askYesNo(tr("There are recording tasks in progress. Are you sure you want to exit?"))) {
        TLogger::info(QStringLiteral(">>> Cannot close app while Trelm is running. <<<"));
        return false;
    }
    if (!m_forceClose && (appState == Startup || initializing)) {
        TLogger::info(QStringLiteral(">>> Cannot close app while Startup or initializing. <<<"));
        return false;
    }
    if (bySystem)
        TLogger::info(QStringLiteral("Closing on a request of the system"));
    m_closeSequenceDone = true;
    if (bySystem && m_trelmRelay) {
        // The system gives the program a few seconds: the module gets less time to answer and to
        // end by itself than in an ordinary close before it is ended.
        TTrelmSettings s = TTrelmManager::settings();
        s.connectTimeoutMs = std::min(s.connectTimeoutMs, 1000);
        s.readTimeoutMs = std::min(s.readTimeoutMs, 1000);
        s.shutdownGraceMs = std::min(s.shutdownGraceMs, 1000);
        TTrelmManager::setSettings(s);
    }

    StartupTimer->stop();
    RecoveryCheckTimer->stop();
    TTowerManager::KillTimers();
    UpdateCheckTimer->stop();
    SensoryTimer->stop();
    RebootTimer->stop();
    captureCloseQuery(); // capture timers, stop-record to the tower, tray, activity window
    TControlPanelForm::hideSharedInstance(); // leaves edit mode, which saves the layout
    hide();
    m_softwareUpdate->cleanup(); // ends a check in flight and the daily checks
    VNActionCommsQueueThread::stop();
    if (m_trelmRelay) {
        TTrelmManager::removeListener(m_trelmRelay);
        TTrelmManager::shutdown();
    }
    // It stays a bricked-tower listener until it is destroyed.
    TTowerManager::removeTowerDSPUpdateListener(this);
    TTowerManager::removeRecordingListener(this);
    TTowerManager::removeListener(this);
    if (TTowerManagerCore* manager = TTowerManager::instance())
        disconnect(manager, &TTowerManagerCore::updateCheckRequested, this, nullptr);
    TTowerManager::shutdown(); // also stops USB discovery
    TAppOptions& options = TAppOptions::instance();
    options.save();
    saveFormPosition(options, this);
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
    unregisterHotKeys();
    const TAppOptions& options = TAppOptions::instance();
    QStringList unavailable;
    // Each key has an id of its own (registerHotKey counts up from the number it is given: the
    // record key gets 1, the stop key 2), so a press is told apart and releasing one key leaves
    // the other. A key that could not be had keeps the id 0.
    int nextId = 0;
    for (const auto& [text, id] : {std::pair<QString, int*>{options.recordHotKey, &recordHotKeyId},
                                   std::pair<QString, int*>{options.stopHotKey, &stopHotKeyId}}) {
        const int shortcut = shortcutOf(text);
        int fresh = nextId++;
        if (shortcut != 0 && registerHotKey(this, shortcut, fresh))
            *id = fresh;
        else if (shortcut != 0)
            unavailable << QKeySequence(shortcut).toString(QKeySequence::NativeText);
    }
    // Where the desktop gives no global keys (Wayland without a shortcuts portal) the teacher is
    // told once, so a key that does nothing is no surprise.
    if (!unavailable.isEmpty()) {
        const QString keys = unavailable.join(QStringLiteral(", "));
        TLogger::info(QStringLiteral("Hot key not available on this desktop: ") + keys);
        statusBar()->showMessage(tr("Hot key not available on this desktop: %1").arg(keys), 15000);
    }
}

void TMainForm::unregisterHotKeys()
{
    unregisterHotKey(this, recordHotKeyId);
    unregisterHotKey(this, stopHotKeyId);
    recordHotKeyId = 0;
    stopHotKeyId = 0;
}
