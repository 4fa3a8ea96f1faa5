/*
 * Drives one towerctl run as a state machine fed by the tower manager's listener callbacks:
 * Looking until a tower connects, Connecting until its first full summary, Running while the
 * command works, and Done once `fail()` or `finish()` has run. A single-shot deadline timer is
 * re-armed for each wait, and its handler reports either no tower or no answer depending on the
 * phase. Commands end at once or later, from an answer callback, a property change, a poll tick or
 * a timer. `finish()` is the only path to Done and out of the event loop, and it acts once. In
 * watch mode the callbacks become timestamped lines instead of outcomes.
 */
#include "TowerCtl.h"

#include "JsonReport.h"
#include "TowerCtlCommands.h"
#include "TowerCtlJson.h"
#include "TowerManager.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

QString onOff(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// The deadline is single-shot so each wait gets one timeout; the poll timer ticks every 20 ms for
// `runSend`'s completion check.
TTowerCtl::TTowerCtl(const TTowerCtlOptions& options, QTextStream& out, QTextStream& err, TJsonReport* report)
    : m_options(options), m_report(report), m_out(out), m_err(err)
{
    m_deadline.setSingleShot(true);
    m_poll.setInterval(20);
}

TTowerCtl::~TTowerCtl()
{
    TTowerManager::removeListener(this);
    TTowerManager::removeRecordingListener(this);
    TTowerManager::removeBrickedTowerListener(this);
    TTowerManager::removeTowerDSPUpdateListener(this);
}

void TTowerCtl::start()
{
    // The listeners are in place before `startup()` is called, so any event raised while starting
    // finds this object registered.
    TTowerManager::addListener(this);
    TTowerManager::addRecordingListener(this);
    TTowerManager::addBrickedTowerListener(this);
    TTowerManager::addTowerDSPUpdateListener(this);
    // One handler serves both waits: in Looking it means no tower appeared within `waitMs` (1500
    // ms by default), otherwise the connected tower did not complete its summary in time.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_phase == EPhase::Looking)
            fail(ExitNoTower, QStringLiteral("No tower is attached."));
        else
            fail(ExitNoAnswer, QStringLiteral("The tower does not answer."));
    });
    m_deadline.start(m_options.waitMs);
    TTowerManager::startup();
}

void TTowerCtl::towerConnected()
{
    if (m_phase == EPhase::Looking) {
        m_phase = EPhase::Connecting;
        // The summary wait is the answer time-out plus 500 ms, e.g. 5500 ms with the default
        // `timeoutMs` of 5000.
        m_deadline.start(m_options.timeoutMs + 500);
    }
    event(QStringLiteral("connected"));
}

void TTowerCtl::towerConnectedWithError()
{
    // While a firmware update runs, connection errors are left to the update, since the tower
    // restarts during it.
    if (firmwareUpdating())
        return;
    if (m_phase == EPhase::Looking) {
        // Before any tower was accepted, a second attached tower is checked first, as it explains
        // the error better than the port does.
        if (TTowerManager::numTowersConnected() > 1)
            fail(ExitManyTowers, QStringLiteral("Several towers are attached; unplug all but one."));
        else
            fail(ExitPortFailed, QStringLiteral("The tower's port cannot be opened."));
        return;
    }
    if (m_phase == EPhase::Connecting) {
        // The summary did not come in time, or a second tower appeared.
        if (TTowerManager::numTowersConnected() > 1)
            fail(ExitManyTowers, QStringLiteral("Several towers are attached; unplug all but one."));
        else
            fail(ExitNoAnswer, QStringLiteral("The tower does not answer."));
        return;
    }
    // A watch logs the error and keeps running; other commands fail only in Running, and in Done
    // nothing happens.
    if (m_options.command == QLatin1String("watch")) {
        event(QStringLiteral("error"));
        return;
    }
    if (m_phase == EPhase::Running)
        fail(ExitNoAnswer, QStringLiteral("The tower does not answer."));
}

void TTowerCtl::towerDisconnected()
{
    if (firmwareUpdating())
        return; // the tower restarts into its boot loader
    if (m_options.command == QLatin1String("watch")) {
        event(QStringLiteral("disconnected"));
        return;
    }
    if (m_phase == EPhase::Connecting || m_phase == EPhase::Running) {
        // Only the loss of every tower counts; one of several towers leaving is ignored here.
        if (!TTowerManager::isTowerConnected())
            fail(ExitNoTower, QStringLiteral("The tower was unplugged."));
    }
}

void TTowerCtl::towerDetailsChanged(const QStringList& changedProperties)
{
    if (m_phase == EPhase::Connecting) {
        // The first summary announces the trigger mode on its own first; wait for the full list.
        // A command sent from inside the summary's handling would lose its answer: run after it.
        if (changedProperties.size() > 1)
            QTimer::singleShot(0, this, &TTowerCtl::ready);
        return;
    }
    if (m_options.command == QLatin1String("watch")) {
        for (const QString& name : changedProperties)
            event(name + QLatin1Char('=') + TTowerManager::strValue(name));
        return;
    }
    // `get` finishes when the property it asked for is reported changed; changes of other
    // properties are ignored while waiting.
    if (m_phase == EPhase::Running && !m_awaitedProperty.isEmpty() &&
        changedProperties.contains(m_awaitedProperty)) {
        m_out << m_awaitedProperty << '=' << TTowerManager::strValue(m_awaitedProperty) << Qt::endl;
        finish(ExitOk);
    }
}

void TTowerCtl::beginRecording()
{
    event(QStringLiteral("voice command: record"));
}

void TTowerCtl::pauseRecording()
{
    event(QStringLiteral("voice command: pause"));
}

void TTowerCtl::endRecording()
{
    event(QStringLiteral("voice command: stop"));
}

void TTowerCtl::brickedTowerConnected(int portNumber)
{
    if (firmwareUpdating())
        return;
    // A tower stuck in its boot loader is only a logged line for watch; any other command cannot
    // proceed and fails with no answer.
    if (m_options.command == QLatin1String("watch"))
        event(QStringLiteral("boot loader asks for firmware on COM%1").arg(portNumber));
    else
        fail(ExitNoAnswer, QStringLiteral("The tower is in its boot loader and needs a firmware update."));
}

void TTowerCtl::towerDSPUpdate()
{
    event(QStringLiteral("update: ") + TTowerManager::lastDSPUpdateMessage());
}

void TTowerCtl::event(const QString& line)
{
    // Everything outside a running watch is silent, so callbacks can call `event()`
    // unconditionally.
    if (m_options.command != QLatin1String("watch") || m_phase != EPhase::Running)
        return;
    m_out << QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")) << ' ' << line << Qt::endl;
}

void TTowerCtl::ready()
{
    // Guards against a second scheduled call and against one arriving after `fail()` ended the
    // run.
    if (m_phase != EPhase::Connecting)
        return;
    // The summary has arrived, so the connection deadline is cancelled before a command can re-arm
    // it.
    m_deadline.stop();
    // The count is checked again because another tower may have appeared while waiting for the
    // summary.
    if (TTowerManager::numTowersConnected() > 1) {
        fail(ExitManyTowers, QStringLiteral("Several towers are attached; unplug all but one."));
        return;
    }
    m_phase = EPhase::Running;
    runCommand();
}

// status and summary finish at once; set, get and send finish later; firmware receives `finish()`
// as its completion callback; watch finishes only on its timer or through `interrupt()`.
void TTowerCtl::runCommand()
{
    const QString& c = m_options.command;
    if (c == QLatin1String("status")) {
        if (m_report)
            m_report->set(QStringLiteral("tower"), towerStatusJson());
        else
            printStatus();
        finish(ExitOk);
    } else if (c == QLatin1String("summary")) {
        if (m_report) {
            m_report->set(QStringLiteral("port"), TTowerManager::devicePort());
            m_report->set(QStringLiteral("properties"), towerSummaryJson());
        } else {
            printSummary();
        }
        finish(ExitOk);
    } else if (c == QLatin1String("set")) {
        runSet();
    } else if (c == QLatin1String("get")) {
        runGet();
    } else if (c == QLatin1String("send")) {
        runSend();
    } else if (c == QLatin1String("firmware")) {
        // Kept in a member so `firmwareUpdating()` can see it while connection callbacks fire
        // during the update.
        m_firmware = std::make_unique<TTowerCtlFirmware>(
            m_options.firmware, m_out, m_err, [this](int code) { finish(code); }, m_report);
        m_firmware->run();
    } else if (c == QLatin1String("watch")) {
        event(QStringLiteral("watching COM%1").arg(TTowerManager::devicePort()));
        // With `watchSeconds` 30 the watch ends normally after 30000 ms; 0 leaves it running until
        // interrupted.
        if (m_options.watchSeconds > 0)
            QTimer::singleShot(m_options.watchSeconds * 1000, this, [this] { finish(ExitOk); });
    }
}

void TTowerCtl::printStatus()
{
    const auto line = [this](const char* label, const QString& value) {
        m_out << QString::fromLatin1(label).leftJustified(18) << value << Qt::endl;
    };
    const auto text = [](const char* name) { return TTowerManager::strValue(QLatin1String(name)); };
    const auto flag = [](const char* name) { return onOff(TTowerManager::boolValue(QLatin1String(name))); };
    line("Connection:", QStringLiteral("connected on COM%1").arg(TTowerManager::devicePort()));
    line("Name:", text("NAME"));
    line("Firmware:", text("FWVERSION"));
    line("DSP version:", text("DSPVERSION"));
    line("Serial number:", text("SERIAL"));
    line("Language:", TTowerManager::towerLocale());
    line("Master volume:", QString::number(TTowerManager::intValue(QStringLiteral("MVOL"))));
    line("Mute:", flag("Mute"));
    line("Locked:", flag("Locked"));
    line("Trigger mode:", flag("TriggerMode"));
    QStringList active;
    QStringList batteries;
    // Every channel A to E adds a battery reading, e.g. "A 5, B 7", while only active channels are
    // listed as microphones on, or "none".
    for (const char channel : {'A', 'B', 'C', 'D', 'E'}) {
        const QString ch = QString(QLatin1Char(channel));
        if (TTowerManager::boolValue(QStringLiteral("Channel%1Active").arg(ch)))
            active.append(ch);
        batteries.append(
            ch + QLatin1Char(' ') +
            QString::number(TTowerManager::intValue(QStringLiteral("Channel%1Battery").arg(ch))));
    }
    line("Microphones on:", active.isEmpty() ? QStringLiteral("none") : active.join(QLatin1Char(' ')));
    line("Batteries (0-7):", batteries.join(QStringLiteral(", ")));
    line("Torvik box:", onOff(TTowerManager::isTorvikBox()));
}

void TTowerCtl::printSummary()
{
    TTowerManagerCore* core = TTowerManager::instance();
    // Without a manager core nothing is printed, and `runCommand` still finishes with success.
    if (!core)
        return;
    for (const auto& [name, property] : core->properties())
        m_out << name << '=' << property.value << Qt::endl;
}

void TTowerCtl::runSet()
{
    if (m_options.args.isEmpty()) {
        fail(ExitUsage, QStringLiteral("set: which setting? See --help."));
        return;
    }
    const TTowerCtlSetting* setting = findTowerCtlSetting(m_options.args.first());
    if (!setting) {
        fail(ExitUsage,
             QStringLiteral("set: unknown setting \"%1\". See --help.").arg(m_options.args.first()));
        return;
    }
    const QStringList args = m_options.args.mid(1);
    // A non-negative `argCount` is an exact count and a negative one a minimum: auxname's -2
    // accepts "2 Front desk" as three arguments.
    const bool countOk =
        setting->argCount >= 0 ? args.size() == setting->argCount : args.size() >= -setting->argCount;
    if (!countOk) {
        fail(ExitUsage, QStringLiteral("set %1: expected %2").arg(setting->name, setting->synopsis));
        return;
    }
    // The property name is taken before sending so the callback can print its value after the
    // answer; settings with an empty name print nothing.
    const QString property = setting->property(args);
    QString error;
    TTowerManagerCore* core = TTowerManager::instance();
    const bool sent = setting->send(
        *core, args,
        [this, property](bool ok) {
            // Runs inside the receive handling: report after it.
            QTimer::singleShot(0, this, [this, property, ok] {
                if (!property.isEmpty())
                    m_out << property << '=' << TTowerManager::strValue(property) << Qt::endl;
                finish(ok ? ExitOk : ExitNoAnswer);
            });
        },
        error);
    // An empty error means the arguments parsed but the manager did not accept the command;
    // otherwise the error names the bad argument.
    if (!sent) {
        fail(ExitUsage, error.isEmpty() ? QStringLiteral("The tower manager refused the command.")
                                        : QStringLiteral("set %1: %2").arg(setting->name, error));
    }
}

void TTowerCtl::awaitAnswer(const QString& property)
{
    m_awaitedProperty = property;
    // This adds a second handler beside the one from `start()`; in Running both report no answer,
    // and `fail()` acts only on the first.
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { fail(ExitNoAnswer, QStringLiteral("The tower does not answer.")); });
    m_deadline.start(m_options.timeoutMs);
}

void TTowerCtl::runGet()
{
    // `value(0)` gives an empty string when no argument was given, which ends in the usage error.
    const QString what = m_options.args.value(0).toLower();
    if (what == QLatin1String("sensory")) {
        awaitAnswer(QStringLiteral("SensoryInitFlags"));
        TTowerManager::getSensoryInitFlags();
    } else if (what == QLatin1String("trigger")) {
        awaitAnswer(QStringLiteral("TriggerMode"));
        TTowerManager::GetTriggerMode();
    } else {
        fail(ExitUsage, QStringLiteral("get: expected sensory or trigger"));
    }
}

void TTowerCtl::runSend()
{
    const QString what = m_options.args.value(0).toLower();
    TTowerManagerCore* core = TTowerManager::instance();
    bool sent = false;
    // Cleared for defaults, halt and reboot, which finish as soon as they are sent instead of
    // waiting for an answer.
    bool answered = true;
    if (what == QLatin1String("record")) {
        sent = core->sendRecordCommand();
    } else if (what == QLatin1String("pause")) {
        sent = core->sendPauseRecordCommand();
    } else if (what == QLatin1String("stop")) {
        sent = core->sendStopRecordCommand();
    } else if (what == QLatin1String("sleep")) {
        sent = core->setSleep();
    } else if (what == QLatin1String("defaults")) {
        sent = core->resetToDefaults();
        answered = false;
    } else if (what == QLatin1String("halt") || what == QLatin1String("reboot")) {
        if (what == QLatin1String("halt"))
            core->HaltSystem();
        else
            core->RebootSystem();
        sent = true;
        answered = false;
    } else {
        fail(ExitUsage,
             QStringLiteral("send: expected record, pause, stop, sleep, defaults, halt or reboot"));
        return;
    }
    if (!sent) {
        fail(ExitUsage, QStringLiteral("The command could not be sent."));
        return;
    }
    if (!answered) {
        finish(ExitOk);
        return;
    }
    // These answers carry nothing: the command is done when its answer time-out is off again.
    connect(&m_poll, &QTimer::timeout, this, [this, core] {
        if (!core->isResponseTimerActive())
            finish(ExitOk);
    });
    m_poll.start();
}

void TTowerCtl::interrupt()
{
    // A watch has no result to lose, so Ctrl+C ends it with exit 0; any other command exits with
    // 130.
    if (m_options.command == QLatin1String("watch"))
        finish(ExitOk);
    else
        fail(ExitInterrupted, QStringLiteral("Interrupted."));
}

void TTowerCtl::fail(int code, const QString& message)
{
    // Only the first failure is reported; later ones, such as a timer firing after the run ended,
    // are ignored.
    if (m_phase == EPhase::Done)
        return;
    // The message goes to standard error even with `--json`, and the report gets the same text
    // under the code's name.
    m_err << "towerctl: " << message << Qt::endl;
    if (m_report)
        m_report->setError(towerCtlErrorCode(code), message);
    finish(code);
}

void TTowerCtl::finish(int code)
{
    // Several callbacks and timers can reach this; the phase check lets the first one decide the
    // exit code.
    if (m_phase == EPhase::Done)
        return;
    m_phase = EPhase::Done;
    m_exitCode = code;
    m_deadline.stop();
    m_poll.stop();
    if (m_report) {
        // The JSON document is printed once, here, with the number of towers attached at the end.
        m_report->set(QStringLiteral("towerCount"), TTowerManager::numTowersConnected());
        m_report->print(m_out, code);
    }
    // `QCoreApplication::exit()` makes the event loop return this code once control is back in the
    // loop.
    QCoreApplication::exit(code);
}
