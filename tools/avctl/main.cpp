// avctl: lists and presses the AV control panel's buttons without a window, with the same layout
// file and global settings as Podeska. Meant for IT admins checking a classroom's controllers.
#include "AppOptions.h"
#include "AvCtl.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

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
        "\nThe global settings are those of Options.ini, with the layout's added where missing.\n"
        "\nExit status: 0 done; 1 wrong arguments or no such button; 2 the layout cannot be read;\n"
        "3 an action failed."));
    parser.addHelpOption();
    const QCommandLineOption layoutOption(
        QStringLiteral("layout"),
        QStringLiteral("The layout file (default: the user's, else the one beside the program)."),
        QStringLiteral("file"));
    parser.addOption(layoutOption);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("list, or press N"));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const bool list = args.size() == 1 && args[0] == QLatin1String("list");
    const bool press = args.size() == 2 && args[0] == QLatin1String("press");
    if (!list && !press) {
        err << "avctl: expected \"list\" or \"press N\"; see --help" << Qt::endl;
        return AvCtlUsage;
    }
    int number = 0;
    if (press) {
        bool ok = false;
        number = args[1].toInt(&ok);
        if (!ok) {
            err << "avctl: \"" << args[1] << "\" is not a button number" << Qt::endl;
            return AvCtlUsage;
        }
    }

    const TAppOptions options; // only read, never saved
    TAvCtlPanel panel;
    QString path;
    QString error;
    if (!loadPanel(parser.value(layoutOption), options.macros, panel, path, error)) {
        err << "avctl: cannot read the layout " << path << ": " << error << Qt::endl;
        return AvCtlNoLayout;
    }
    if (list) {
        out << "Layout: " << path << "\n";
        listPanel(panel, out);
        return AvCtlOk;
    }
    return pressButton(panel, number, out, err);
}
