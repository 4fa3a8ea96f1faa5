// towerctl: talks to the classroom tower through the same tower manager as Podeska, without a
// window. Meant for IT admins scripting a classroom's tower.
#include "AppOptions.h"
#include "JsonReport.h"
#include "TowerCtl.h"
#include "TowerCtlCommands.h"
#include "TowerCtlFirmware.h"
#include "TowerCtlJson.h"
#include "TowerManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>
#include <csignal>

namespace {

QString helpText()
{
    QString text =
        QStringLiteral("Commands:\n"
                       "  status                 connection and the main properties\n"
                       "  summary                every property the tower reported, NAME=value\n"
                       "  set <setting> <args>   change a setting and print its new value\n"
                       "  get sensory|trigger    ask for the voice recogniser flags or the trigger mode\n"
                       "  send <what>            record, pause, stop, sleep, defaults, halt, reboot\n"
                       "  watch                  print notifications and property changes as they happen\n"
                       "  firmware list          firmware images on this computer and the update server\n"
                       "  firmware check         exit status 0 when an update is available, 1 when not\n"
                       "  firmware update [FILE] load the newest image for the tower's locale, or FILE\n"
                       "  firmware history       the update attempts made on this computer\n"
                       "    firmware options: --server URL (default: velunorServerURL of Options.ini),\n"
                       "    --keyset FILE (replaces the data folder's keyset1.txt, which is otherwise\n"
                       "    copied from beside towerctl when missing or older), --change-language\n"
                       "    (update FILE for another locale)\n"
                       "    --json (status, summary, firmware check): one JSON document on standard\n"
                       "    output instead of text; its fields are listed in towerctl(1)\n"
                       "\nSettings:\n");
    for (const TTowerCtlSetting& s : towerCtlSettings())
        text += QStringLiteral("  set %1 %2\n").arg(s.name, -9).arg(s.synopsis);
    text += QStringLiteral(
        "\nExamples: towerctl set mvol 20; towerctl set mute on; towerctl set eq 11 -3\n"
        "\nExit status: 0 done; 1 wrong arguments or command refused; 2 no tower attached;\n"
        "3 several towers attached; 4 the tower does not answer; 5 the tower's port cannot be opened;\n"
        "6 the update server cannot be reached or a download failed; 7 the update failed;\n"
        "130 interrupted.\n");
    return text;
}

volatile std::sig_atomic_t g_interrupted = 0;

void quitOnSignal(int)
{
    g_interrupted = 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("towerctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Controls the classroom tower attached to this computer.\n\n") + helpText());
    // Options after the command are read as positional arguments, so "set eq 11 -3" keeps "-3" as
    // a value instead of failing as an unknown option. This is also why a "--json" after the
    // command has to be picked out by hand further down.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addHelpOption();
    const QCommandLineOption waitOption(QStringLiteral("wait"),
                                        QStringLiteral("How long to look for a tower (ms)."),
                                        QStringLiteral("ms"), QStringLiteral("1500"));
    const QCommandLineOption timeoutOption(QStringLiteral("timeout"),
                                           QStringLiteral("How long to wait for an answer (ms)."),
                                           QStringLiteral("ms"), QStringLiteral("5000"));
    const QCommandLineOption forOption(
        QStringLiteral("for"), QStringLiteral("watch: stop after this many seconds (default: until Ctrl+C)."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("status, summary, firmware check: print one JSON document."));
    parser.addOption(waitOption);
    parser.addOption(timeoutOption);
    parser.addOption(forOption);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("status, summary, set, get, send, watch or firmware"));
    parser.process(app);

    TTowerCtlOptions options;
    const QStringList positional = parser.positionalArguments();
    static const QStringList commands = {
        QStringLiteral("status"), QStringLiteral("summary"), QStringLiteral("set"),     QStringLiteral("get"),
        QStringLiteral("send"),   QStringLiteral("watch"),   QStringLiteral("firmware")};
    // This runs before any JSON report exists, so an unknown command prints only the message, even
    // with --json.
    if (positional.isEmpty() || !commands.contains(positional.first())) {
        err << "towerctl: expected one of " << commands.join(QStringLiteral(", ")) << "; see --help"
            << Qt::endl;
        return ExitUsage;
    }
    options.command = positional.first();
    options.args = positional.mid(1);

    // --json before the command, or anywhere after one that takes it.
    bool json = parser.isSet(jsonOption);
    // Every "--json" after the command is removed before asking whether the command takes it, and
    // any removed copy turns JSON on. For example, "firmware check --json" gives args ["check",
    // "--json"] and withoutJson ["check"]; the sizes differ, so json becomes true and args become
    // ["check"]. For "set", a leftover "--json" stays in the arguments as a value.
    QStringList withoutJson = options.args;
    withoutJson.removeAll(QStringLiteral("--json"));
    if (towerCtlTakesJson(options.command, withoutJson)) {
        json = json || withoutJson.size() != options.args.size();
        options.args = withoutJson;
    } else if (json ||
               (options.command != QLatin1String("set") && withoutJson.size() != options.args.size())) {
        // ("set name --json" names the tower "--json".)
        err << "towerctl: --json goes with status, summary and firmware check" << Qt::endl;
        return ExitUsage;
    }
    // The report stays null without --json; the usage lambda and TTowerCtl both test it before
    // writing a document.
    std::unique_ptr<TJsonReport> report;
    if (json) {
        // "firmware" only takes --json for "check", so the document names that subcommand.
        const QString command =
            options.command == QLatin1String("firmware") ? QStringLiteral("firmware check") : options.command;
        report = std::make_unique<TJsonReport>(QStringLiteral("towerctl"), command,
                                               towerCtlJsonFields(options.command));
    }
    // Wrong arguments: the message, and with --json the document saying so.
    const auto usage = [&](const QString& message) {
        err << "towerctl: " << message << Qt::endl;
        if (report) {
            report->setError(towerCtlErrorCode(ExitUsage), message);
            report->print(out, ExitUsage);
        }
        return int(ExitUsage);
    };

    // toInt sets its flag to false on text that is not a number. The range test then lets 0
    // through for --wait and --for but not for --timeout.
    bool ok1 = false;
    bool ok2 = false;
    bool ok3 = false;
    options.waitMs = parser.value(waitOption).toInt(&ok1);
    options.timeoutMs = parser.value(timeoutOption).toInt(&ok2);
    options.watchSeconds = parser.value(forOption).toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || options.waitMs < 0 || options.timeoutMs <= 0 || options.watchSeconds < 0)
        return usage(QStringLiteral("--wait, --timeout and --for take positive numbers"));
    // Options are read as arguments after the command (so "eq 11 -3" works); watch takes --for there too.
    if (options.command == QLatin1String("watch") && options.args.size() == 2 &&
        options.args.first() == QLatin1String("--for")) {
        // After the command, "watch --for 30" arrives as the positional args ["--for", "30"]. It
        // replaces the --for option's value with 30, and the args are then cleared so watch sees
        // no arguments.
        bool ok = false;
        options.watchSeconds = options.args.last().toInt(&ok);
        if (!ok || options.watchSeconds < 0) {
            err << "towerctl: --for takes a number of seconds" << Qt::endl;
            return ExitUsage;
        }
        options.args.clear();
    }

    // Only "firmware" creates TAppOptions. It is installed as the global instance, and that
    // instance is reset to null at the end, before this owner frees it.
    std::unique_ptr<TAppOptions> appOptions;
    if (options.command == QLatin1String("firmware")) {
        QString error;
        if (!parseTowerCtlFirmwareArgs(options.args, options.firmware, error))
            return usage(error);
        // History is printed and returns before any tower manager exists, so it needs no tower
        // attached.
        if (options.firmware.action == QLatin1String("history"))
            return printFirmwareHistory(out);
        // Read only: the program's Options.ini gives the server and the manufacturing mode.
        appOptions = std::make_unique<TAppOptions>(QString(), TAppOptions::EUse::ReadOnly);
        // The instance is installed before the server is looked up, since the default server comes
        // from Options.ini.
        TAppOptions::setInstance(appOptions.get());
        if (report)
            report->set(QStringLiteral("server"), towerCtlFirmwareServer(options.firmware));
    }

    // Ctrl+C ends a watch normally; the flag is checked from the event loop.
    std::signal(SIGINT, quitOnSignal);
    // SIGTERM gets the same treatment as Ctrl+C, so a script stopping towerctl gets the same
    // interrupted ending.
    std::signal(SIGTERM, quitOnSignal);

    // Only the answer timeout goes to the manager; the time spent looking for a tower and the
    // watch duration travel in options to TTowerCtl.
    TTowerManagerSettings settings;
    settings.responseTimeoutMs = options.timeoutMs;
    TTowerManager::create(settings);
    int code = ExitOk;
    {
        // This block makes sure ctl and the timer are destroyed after shutdown() but before the
        // manager itself is destroyed.
        TTowerCtl ctl(options, out, err, report.get());
        QTimer interruptCheck;
        // The handler may only set the flag, so this timer polls it every 100 ms from the event
        // loop and lets ctl end the command itself.
        QObject::connect(&interruptCheck, &QTimer::timeout, &app, [&ctl] {
            if (g_interrupted)
                ctl.interrupt();
        });
        interruptCheck.start(100);
        ctl.start();
        // A nonzero code passed to the application's exit takes priority. Only when the loop ends
        // with ExitOk does ctl's own exit code decide the result.
        code = app.exec();
        if (code == ExitOk)
            code = ctl.exitCode();
        TTowerManager::shutdown();
    }
    // Teardown runs in a fixed order: the manager first, then the USB serial monitor's instance,
    // then the options instance, before main's locals are destroyed.
    TTowerManager::destroy();
    TUSBSerialDeviceMonitor::freeInstance();
    TAppOptions::setInstance(nullptr);
    return code;
}
