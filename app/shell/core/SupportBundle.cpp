/*
 * Collects diagnostics of the running program and packs them into one compressed archive for
 * support, together with its logs and a filtered copy of its settings file. gatherSupportFacts
 * reads the live state into a TSupportFacts: log paths, versions, tower properties, serial ports
 * and recording-module status. writeSupportBundle then stages files in a temporary folder and
 * filters the options file through optionsForSupport. It runs the tar program over that folder and
 * copies the archive to the chosen path through a private save file. Any failure stops the write
 * and leaves its reason in errorText.
 */
#include "SupportBundle.h"

#include "AppOptions.h"
#include "Logger.h"
#include "PrivateFile.h"
#include "SysfsSerialPorts.h"
#include "TowerManager.h"
#include "TrelmManager.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <sys/utsname.h>

namespace {

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // Gives tr() the context SupportBundle for this file's error messages.
    Q_DECLARE_TR_FUNCTIONS(SupportBundle)
};

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString statusName(ETrelmStatus status)
{
    switch (status) {
    case TrelmNotStarted:
        return QStringLiteral("not started");
    case TrelmFatalError:
        return QStringLiteral("fatal error");
    case TrelmStarting:
        return QStringLiteral("starting");
    case TrelmIdle:
        return QStringLiteral("running");
    }
    // A value the switch does not name still shows, as its number, rather than as an empty text.
    return QString::number(int(status));
}

// One line per fact, then one indented line per capture keyed by its id, for recording-module.txt.
QStringList recordingModuleFacts()
{
    QStringList lines;
    lines << QStringLiteral("Status: ") + statusName(TTrelmManager::currentStatus());
    lines << QStringLiteral("Last error: ") + TTrelmManager::errorToStr(TTrelmManager::currentError());
    lines << QStringLiteral("Port: ") + QString::number(TTrelmManager::settings().port);
    lines << QStringLiteral("Recording: ") + yesNo(TTrelmManager::isRecording());
    lines << QStringLiteral("Paused: ") + yesNo(TTrelmManager::isPaused());
    lines << QStringLiteral("Encoding: ") + yesNo(TTrelmManager::isEncoding());
    const TTrelmTaskCollection tasks = TTrelmManager::tasks();
    lines << QStringLiteral("Captures: ") + QString::number(tasks.size());
    // The two-string arg fills %1 and %2 at once; the chained numeric args then fill %3 to %6 in
    // order.
    for (const auto& [id, task] : tasks)
        lines << QStringLiteral("  %1: %2, %3 s recorded, %4 % encoded, queue position %5, result %6")
                     .arg(id, taskStateWord(task.state))
                     .arg(task.capturedSeconds)
                     .arg(task.encodingPercent)
                     .arg(task.queuePosition)
                     .arg(resultToStr(task.error));
    return lines;
}

// Returns "unknown" when uname fails; otherwise system name, release, build version and machine,
// separated by spaces.
QString kernelText()
{
    utsname name{};
    if (uname(&name) != 0)
        return QStringLiteral("unknown");
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromLocal8Bit(name.sysname), QString::fromLocal8Bit(name.release),
             QString::fromLocal8Bit(name.version), QString::fromLocal8Bit(name.machine));
}

// Joins the lines with LF, adds a final newline and writes them as UTF-8. A failure to open or
// write puts the file's own error string into errorText and returns false.
bool writeTextFile(const QString& path, const QStringList& lines, QString& errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) < 0) {
        errorText = TTexts::tr("Could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Joins each name and value with the separator; for example ("Kernel", "Linux ...") with ": "
// gives "Kernel: Linux ...".
QStringList pairLines(const QList<QPair<QString, QString>>& pairs, const QString& separator)
{
    QStringList lines;
    for (const auto& [name, value] : pairs)
        lines << name + separator + value;
    return lines;
}

// The bundle's folder: the file name without its archive extension.
QString bundleFolderName(const QString& targetPath)
{
    QString name = QFileInfo(targetPath).fileName();
    // Longer extensions are tried first, so "x.tar.gz" loses ".tar.gz" rather than just ".gz";
    // only the first match is removed.
    for (const char* extension : {".tar.gz", ".tgz", ".gz", ".tar"}) {
        if (name.endsWith(QLatin1String(extension), Qt::CaseInsensitive)) {
            name.chop(qsizetype(qstrlen(extension)));
            break;
        }
    }
    // A name left empty or starting with a dot falls back to a fixed folder name. For example, a
    // target named ".tar.gz" is chopped by 7 characters to "" and so gets the fallback.
    return name.isEmpty() || name.startsWith(QLatin1Char('.')) ? QStringLiteral("Podeska-support") : name;
}

// Only the save file's commit() finishing makes the copy count; any open, write or commit failure
// returns false with errorText set.
bool copyInto(const QString& archive, const QString& targetPath, QString& errorText)
{
    QFile in(archive);
    // Readable by the owner alone: it holds the logs and the settings.
    TPrivateSaveFile out(targetPath);
    if (!in.open(QIODevice::ReadOnly) || !out.open()) {
        errorText = TTexts::tr("Could not write %1: %2").arg(targetPath, out.errorString());
        return false;
    }
    while (!in.atEnd()) {
        // An empty read before the end counts as a failure, so a read error cannot keep the loop
        // spinning.
        const QByteArray chunk = in.read(1 << 16);
        if (chunk.isEmpty() || !out.write(chunk)) {
            errorText = TTexts::tr("Could not write %1: %2").arg(targetPath, out.errorString());
            return false;
        }
    }
    if (!out.commit()) {
        errorText = TTexts::tr("Could not write %1: %2").arg(targetPath, out.errorString());
        return false;
    }
    return true;
}

} // namespace

// Shows both the Qt found at run time and the one the program was built against, since the two can
// differ.
QList<QPair<QString, QString>> versionFacts()
{
    return {
        {QStringLiteral("Podeska"), fileVersionText()},
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()) + QStringLiteral(" (built with ") +
                                   QStringLiteral(QT_VERSION_STR) + QLatin1Char(')')},
        {QStringLiteral("Kernel"), kernelText()},
        {QStringLiteral("Distribution"), QSysInfo::prettyProductName()},
    };
}

// Each path falls back to its default place in the data folder when the logger has no file or the
// options are not loaded, so contents.txt can still say where it looked.
TSupportFacts gatherSupportFacts()
{
    TSupportFacts facts;
    const QString folder = appDataFolder(PodeskaSubPath);
    facts.programLogPath = TLogger::logFilePath();
    if (facts.programLogPath.isEmpty())
        facts.programLogPath = folder + QStringLiteral("diagnostic.log");
    facts.libraryLogPath = folder + QStringLiteral("winztl.log");
    facts.optionsFilePath =
        TAppOptions::exists() ? TAppOptions::instance().filePath() : folder + QStringLiteral("Options.ini");
    facts.versions = versionFacts();
    // Properties are read only when a manager exists and reports a connected tower; otherwise
    // towerConnected stays false and the summary stays empty.
    if (TTowerManagerCore* manager = TTowerManager::instance(); manager && manager->isTowerConnected()) {
        facts.towerConnected = true;
        for (const auto& [name, property] : manager->properties())
            facts.towerSummary.append({name, property.value});
    }
    // A port without a USB identity gets a note instead of an empty value.
    for (const TSysfsSerialPort& port : listSysfsSerialPorts())
        facts.serialPorts << port.displayName() + QStringLiteral(": ") +
                                 (port.identity.isEmpty() ? QStringLiteral("not a USB device")
                                                          : port.identity);
    facts.recordingModule = recordingModuleFacts();
    return facts;
}

// Scans byte by byte instead of splitting, so each line's own ending (CR LF, CR, LF, or none on
// the last line) is copied back unchanged.
QByteArray optionsForSupport(const QByteArray& iniFile, bool includeAvSettings)
{
    QByteArray out;
    bool inMacros = false;
    bool first = true;
    qsizetype at = 0;
    while (at < iniFile.size()) {
        // One line and its end, which is kept as it was.
        qsizetype end = at;
        while (end < iniFile.size() && iniFile[end] != '\r' && iniFile[end] != '\n')
            ++end;
        qsizetype next = end;
        // CR followed by LF counts as one two-byte ending, and a lone CR or LF as one byte. For
        // example, "a=1\r\nb" gives the line "a=1" with ending "\r\n", then "b" with no ending.
        if (next < iniFile.size())
            next += (iniFile[next] == '\r' && next + 1 < iniFile.size() && iniFile[next + 1] == '\n') ? 2 : 1;
        QByteArray line = iniFile.mid(at, end - at);
        const QByteArray lineEnd = iniFile.mid(end, next - end);
        at = next;
        // A three-byte marker at the very start is copied out first and removed, so it cannot hide
        // a section header or key on the first line.
        if (first && line.startsWith("\xEF\xBB\xBF")) {
            out += line.left(3);
            line.remove(0, 3);
        }
        first = false;

        const QByteArray t = line.trimmed();
        // A section header decides whether the following lines belong to Macros; the name is
        // compared trimmed and in any case, and the header itself is always kept.
        if (t.startsWith('[') && t.endsWith(']')) {
            inMacros = t.mid(1, t.size() - 2).trimmed().compare("Macros", Qt::CaseInsensitive) == 0;
            out += line + lineEnd;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // A line is an entry only when '=' comes after at least one character and the line is not
        // commented with ';' or '#'.
        const bool entry = equals > 0 && !t.startsWith(';') && !t.startsWith('#');
        // Access entries are dropped in every section, whichever choice was made about the Macros
        // values.
        if (entry && line.left(equals).trimmed().compare("Access", Qt::CaseInsensitive) == 0)
            continue;
        // In Macros without the AV values, an entry keeps its name and '=' but loses its value, so
        // "Cam=abc" becomes "Cam=". Blank lines stay there, and comments and other lines are
        // dropped.
        if (inMacros && !includeAvSettings) {
            if (entry)
                out += line.left(equals + 1) + lineEnd;
            else if (t.isEmpty())
                out += line + lineEnd;
            continue; // a comment there may quote a value
        }
        out += line + lineEnd;
    }
    return out;
}

// The stamp uses the QDateTime's own time spec, so the caller decides between local time and UTC.
QString supportBundleFileName(const QDateTime& when)
{
    return QStringLiteral("Podeska-support-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".tar.gz");
}

bool writeSupportBundle(const QString& targetPath, const TSupportFacts& facts, QString& errorText)
{
    // QTemporaryDir removes the staging folder and everything in it when stage goes out of scope,
    // on success and on every early return.
    QTemporaryDir stage;
    if (!stage.isValid()) {
        errorText = TTexts::tr("Could not make a temporary folder: %1").arg(stage.errorString());
        return false;
    }
    // The folder inside the archive is named after the target, so unpacking gives a folder that
    // matches the file name.
    const QString name = bundleFolderName(targetPath);
    const QString root = stage.filePath(name);
    if (!QDir().mkpath(root)) {
        errorText = TTexts::tr("Could not make a temporary folder: %1").arg(root);
        return false;
    }
    const auto into = [&](const char* file) { return root + QLatin1Char('/') + QLatin1String(file); };

    QStringList contents{QStringLiteral("Podeska support bundle, made ") +
                         QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
    // A missing log is not an error; it is only noted in contents.txt.
    const auto copyLog = [&](const QString& source, const char* file) {
        if (QFile::copy(source, into(file)))
            contents << QLatin1String(file) + QStringLiteral(": copied from ") + source;
        else
            contents << QLatin1String(file) + QStringLiteral(": not found at ") + source;
    };
    copyLog(facts.programLogPath, "diagnostic.log");
    copyLog(facts.libraryLogPath, "winztl.log");

    // An unreadable options file is only noted, but a failure to write the filtered copy stops the
    // bundle.
    QFile options(facts.optionsFilePath);
    if (options.open(QIODevice::ReadOnly)) {
        QFile copy(into("Options.ini"));
        if (!copy.open(QIODevice::WriteOnly) ||
            copy.write(optionsForSupport(options.readAll(), facts.includeAvSettings)) < 0) {
            errorText = TTexts::tr("Could not write %1: %2").arg(copy.fileName(), copy.errorString());
            return false;
        }
        contents << QStringLiteral("Options.ini: copied from ") + facts.optionsFilePath +
                        (facts.includeAvSettings
                             ? QStringLiteral(" without the password entry")
                             : QStringLiteral(" without the password entry and the values "
                                              "of the AV global settings"));
    } else {
        contents << QStringLiteral("Options.ini: not found at ") + facts.optionsFilePath;
    }

    const QStringList tower = facts.towerConnected ? pairLines(facts.towerSummary, QStringLiteral("="))
                                                   : QStringList{QStringLiteral("No tower connected.")};
    const QStringList ports =
        facts.serialPorts.isEmpty() ? QStringList{QStringLiteral("No serial ports.")} : facts.serialPorts;
    // contents.txt is written last so it lists what the steps above found; the first failing write
    // stops the chain and keeps its errorText.
    if (!writeTextFile(into("versions.txt"), pairLines(facts.versions, QStringLiteral(": ")), errorText) ||
        !writeTextFile(into("tower-summary.txt"), tower, errorText) ||
        !writeTextFile(into("serial-ports.txt"), ports, errorText) ||
        !writeTextFile(into("recording-module.txt"), facts.recordingModule, errorText) ||
        !writeTextFile(into("contents.txt"), contents, errorText))
        return false;

    // tar and gzip are part of every Debian system.
    const QString archive = stage.filePath(QStringLiteral("bundle.tar.gz"));
    QProcess tar;
    // "-C" makes the archive's paths start at the folder name, and "--" keeps a folder name
    // starting with '-' from being read as an option.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), archive, QStringLiteral("-C"), stage.path(),
                                      QStringLiteral("--"), name});
    // Waits up to 120000 ms. A timeout, a crash or a non-zero exit reports tar's own error output,
    // or the process error when that output is empty.
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(tar.readAllStandardError()).trimmed();
        errorText =
            TTexts::tr("Could not pack the support bundle: %1").arg(why.isEmpty() ? tar.errorString() : why);
        return false;
    }
    // The archive is built inside the staging folder and only then copied out, so tar never writes
    // to the target itself.
    if (!copyInto(archive, targetPath, errorText))
        return false;
    TLogger::info(QStringLiteral("Support bundle saved to ") + targetPath);
    return true;
}
