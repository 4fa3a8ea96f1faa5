// avctl: lists and presses the AV control panel's buttons without a window, with the same layout
// file and global settings as Podeska. Meant for IT admins checking a classroom's controllers.
#include "AppOptions.h"
#include "AvCtl.h"
#include "JsonReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <memory>

// `parser.process()` handles `--help` itself and ends the program on an unknown option, so the
// checks below only see the positional words.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("avctl"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists and presses the buttons of the AV control panel.\n\n"
        "Commands:\n"
        "  list        the eight buttons (title, visibility, actions) and the global settings\n"
        "  press N     runs button N's actions (1 to 8) now, in order, one line per action\n"
        "\nlist --json prints one JSON document instead (fields: man avctl).\n"
        "\nThe global settings are those of Options.ini, with the layout's added where missing.\n"
        "\nExit status: 0 done; 1 wrong arguments or no such button; 2 the layout cannot be read;\n"
        "3 an action failed."));
    parser.addHelpOption();
    const QCommandLineOption layoutOption(
        QStringLiteral("layout"),
        QStringLiteral("The layout file (default: the user's, else the one beside the program)."),
        QStringLiteral("file"));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("list: print one JSON document instead of text."));
    parser.addOption(layoutOption);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list, or press N"));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    // The word counts must match exactly: "list extra", or "press" without a number, falls through
    // to the usage error.
    const bool list = args.size() == 1 && args[0] == QLatin1String("list");
    const bool press = args.size() == 2 && args[0] == QLatin1String("press");
    if (!list && !press) {
        err << "avctl: expected \"list\" or \"press N\"; see --help" << Qt::endl;
        return AvCtlUsage;
    }
    // `--json` is only accepted with `list`, and this is checked before the settings or the layout
    // are read.
    if (press && parser.isSet(jsonOption)) {
        err << "avctl: --json goes with list" << Qt::endl;
        return AvCtlUsage;
    }
    // The report is created before the layout is loaded so that a failed load can still be written
    // as a JSON document carrying its error.
    std::unique_ptr<TJsonReport> report;
    if (parser.isSet(jsonOption)) {
        report = std::make_unique<TJsonReport>(
            QStringLiteral("avctl"), QStringLiteral("list"),
            QStringList{QStringLiteral("layout"), QStringLiteral("buttons"), QStringLiteral("settings")});
    }
    int number = 0;
    if (press) {
        bool ok = false;
        // Any integer passes here, including 0 or 9; no range check is done, and the number goes
        // to `pressButton` as it is.
        number = args[1].toInt(&ok);
        if (!ok) {
            err << "avctl: \"" << args[1] << "\" is not a button number" << Qt::endl;
            return AvCtlUsage;
        }
    }

    // Only the settings are read; nothing is created in the user's folders.
    const VNMacroList optionsSettings = TAppOptions::readMacros(TAppOptions::defaultFilePath());
    TAvCtlPanel panel;
    QString path;
    QString error;
    // An empty `--layout` value lets `loadPanel` choose the per-user file, else the default one;
    // `path` receives the file used, for both the messages and the report.
    const bool loaded = loadPanel(parser.value(layoutOption), optionsSettings, panel, path, error);
    const int code = loaded ? AvCtlOk : AvCtlNoLayout;
    // The message is built before the outcome is known so that the same text goes to standard
    // error and into the report's error.
    const QString failure = QStringLiteral("cannot read the layout %1: %2").arg(path, error);
    if (!loaded)
        err << "avctl: " << failure << Qt::endl;
    // With `--json` the run ends here: the document is printed even after a failed load, with the
    // layout field and exit code 2, and no text listing follows.
    if (report) {
        report->set(QStringLiteral("layout"), path);
        if (loaded)
            reportPanel(panel, *report);
        else
            report->setError(QStringLiteral("noLayout"), failure);
        report->print(out, code);
        return code;
    }
    if (!loaded)
        return code;
    if (list) {
        out << "Layout: " << path << "\n";
        listPanel(panel, out);
        return AvCtlOk;
    }
    // `pressButton`'s result is the exit status.
    return pressButton(panel, number, out, err);
}
