/*
 * Implements towerctl's firmware command: parsing its arguments, printing the recorded update
 * history, and list, check and update for the one attached tower. TTowerCtlFirmware::run records
 * the tower's version, locale, serial and port, then builds an update manager. It either starts
 * straight from a named image file or asks the manager for its update list, whose answer reaches
 * customEvent and is routed to list, check or updateToNewest. An update ends in startSession,
 * which places the key file and hands control to a firmware update session. The session calls back
 * through the host methods with titles, status lines, a power cycle question and the final result,
 * and finish passes the exit code to the done callback at most once.
 */
#include "TowerCtlFirmware.h"

#include "AppOptions.h"
#include "ISOLocale.h"
#include "JsonReport.h"
#include "TowerCtl.h"
#include "TowerCtlJson.h"
#include "TowerManager.h"
#include "UpdateHistory.h"
#include "UpdateManager.h"
#include "Utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace {

// Translates in the "TowerCtlFirmware" context, because these free functions have no QObject of
// their own to supply a tr.
QString tr(const char* text)
{
    return QCoreApplication::translate("TowerCtlFirmware", text);
}

// The folder the program keeps its images, key file and history in (TUpdateManager's default);
// not made here, as reading needs none.
QString dataFolder()
{
    return appDataFolderPath(PodeskaSubPath);
}

// Rows of text in columns as wide as their widest cell; the last column is not padded.
void printColumns(QTextStream& out, const QList<QStringList>& rows)
{
    // Widths grow to the longest row, so rows of different lengths are fine, and each column is as
    // wide as its longest cell. For example, cells "ab" and "abcde" in column 0 give width 5.
    QList<int> widths;
    for (const QStringList& row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i >= widths.size())
                widths.append(0);
            widths[i] = std::max(widths[i], int(row[i].size()));
        }
    }
    for (const QStringList& row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i].leftJustified(widths[i] + 2) : row[i];
        out << line << Qt::endl;
    }
}

QString orDash(const QString& text)
{
    // Keeps empty history fields visible as a dash instead of a blank gap between columns.
    return text.isEmpty() ? QStringLiteral("-") : text;
}

QString localeText(const QString& locale)
{
    // The locale code followed by its display name in parentheses, as used in the check and
    // language mismatch messages.
    return QStringLiteral("%1 (%2)").arg(locale, ISOLocale::localeDisplayName(locale));
}

QString serverUnreachableText()
{
    return tr("The update server cannot be reached; only the images on this computer are known.");
}

} // namespace

bool parseTowerCtlFirmwareArgs(const QStringList& args, TTowerCtlFirmwareOptions& options, QString& error)
{
    // QCommandLineParser treats the first element as the program name, so "firmware" is prepended
    // and the action becomes the first positional argument.
    QCommandLineParser parser;
    // --server and --keyset each take a value, while --change-language is a plain switch.
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("url"));
    const QCommandLineOption keyset(QStringLiteral("keyset"), QString(), QStringLiteral("file"));
    const QCommandLineOption changeLanguage(QStringLiteral("change-language"));
    parser.addOptions({server, keyset, changeLanguage});
    if (!parser.parse(QStringList{QStringLiteral("firmware")} + args)) {
        error = parser.errorText();
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    static const QStringList actions = {QStringLiteral("list"), QStringLiteral("check"),
                                        QStringLiteral("update"), QStringLiteral("history")};
    // The action must come first among the positional arguments and be one of the four names.
    if (positional.isEmpty() || !actions.contains(positional.first())) {
        error = tr("firmware: expected list, check, update [FILE] or history");
        return false;
    }
    options.action = positional.first();
    // Only update accepts a second positional argument, the image file. For example, "check x"
    // gives positional ["check", "x"] and maxArgs 1, so the error names "x".
    const int maxArgs = options.action == QLatin1String("update") ? 2 : 1;
    if (positional.size() > maxArgs) {
        error = tr("firmware %1: unexpected \"%2\"").arg(options.action, positional[maxArgs]);
        return false;
    }
    if (positional.size() == 2)
        options.file = QFileInfo(positional[1]).absoluteFilePath();
    options.serverUrl = parser.value(server);
    if (!options.serverUrl.isEmpty())
        options.serverUrl = trailingSlash(options.serverUrl);
    if (parser.isSet(keyset))
        options.keyset = QFileInfo(parser.value(keyset)).absoluteFilePath();
    options.changeLanguage = parser.isSet(changeLanguage);
    return true;
}

int printFirmwareHistory(QTextStream& out)
{
    // Reads the history file in dataFolder(). When nothing is recorded, it prints one line and
    // still exits ExitOk.
    const std::vector<TUpdateHistoryEntry> entries =
        TUpdateHistory(dataFolder() + TUpdateHistory::FileName).entries();
    if (entries.empty()) {
        out << tr("No firmware update has been recorded.") << Qt::endl;
        return ExitOk;
    }
    QList<QStringList> rows;
    rows.push_back({tr("Time"), tr("Tower"), tr("Before"), tr("Image"), tr("Duration"), tr("Result")});
    for (const TUpdateHistoryEntry& e : entries) {
        // Becomes "failed: reason" (or "succeeded: reason") when the entry carries a reason.
        QString result = e.succeeded ? tr("succeeded") : tr("failed");
        if (!e.reason.isEmpty())
            result += QStringLiteral(": ") + e.reason;
        // Times are shown in local time, and durations in seconds with one decimal: 12345 ms
        // prints "12.3 s".
        rows.push_back({e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        orDash(e.towerSerial), orDash(e.versionBefore), orDash(e.image),
                        tr("%1 s").arg(double(e.durationMs) / 1000.0, 0, 'f', 1), result});
    }
    printColumns(out, rows);
    return ExitOk;
}

QString towerCtlFirmwareServer(const TTowerCtlFirmwareOptions& options)
{
    // An explicit --server wins; otherwise the program options' server URL is used.
    return options.serverUrl.isEmpty() ? TAppOptions::instance().velunorServerURL : options.serverUrl;
}

// m_terminal is decided once, from stdout, and controls whether progress is rewritten in place on
// a single line.
TTowerCtlFirmware::TTowerCtlFirmware(TTowerCtlFirmwareOptions options, QTextStream& out, QTextStream& err,
                                     std::function<void(int)> done, TJsonReport* report)
    : m_options(std::move(options)), m_out(out), m_err(err), m_done(std::move(done)), m_report(report),
      m_terminal(::isatty(STDOUT_FILENO) == 1)
{
}

TTowerCtlFirmware::~TTowerCtlFirmware() = default;

void TTowerCtlFirmware::run()
{
    // The tower manager forgets the tower once the update suspends it: take what is needed now.
    m_fwVersion = TTowerManager::strValue(QStringLiteral("FWVERSION"));
    m_locale = TTowerManager::strValue(QStringLiteral("LOCALE"));
    m_serial = TTowerManager::strValue(QStringLiteral("SERIAL"));
    m_port = TTowerManager::devicePort();
    // The rules come from the current firmware version and the manufacturing mode flag. They
    // validate image files and also feed the manager's towerRules.
    m_rules = TFirmwareFileRules(m_fwVersion, TAppOptions::instance().MfgMode);

    TUpdateManagerSettings settings;
    settings.serverUrl = m_options.serverUrl;
    // The lambda holds its own copy of the rules taken at this point.
    settings.towerRules = [rules = m_rules] { return rules; };
    m_manager = std::make_unique<TUpdateManager>(settings);

    // An update with a named file skips the server query entirely. Every other action waits for
    // the manager's check result, which is handled in customEvent with this object as receiver.
    if (m_options.action == QLatin1String("update") && !m_options.file.isEmpty())
        updateFromFile();
    else
        m_manager->checkForUpdate(this);
}

void TTowerCtlFirmware::customEvent(QEvent* event)
{
    // Only CheckComplete events are handled. The result UpdateCheckComplete counts as the server
    // being reached; any other result is treated as unreachable, and the known local images are
    // still used.
    if (event->type() == TUpdateCheckEvent::CheckComplete)
        checked(static_cast<TUpdateCheckEvent*>(event)->result() == UpdateCheckComplete);
}

void TTowerCtlFirmware::checked(bool serverReached)
{
    // The warning goes to stderr, but the action still runs on what is known locally.
    if (!serverReached) {
        m_err << "towerctl: " << serverUnreachableText() << Qt::endl;
    }
    if (m_options.action == QLatin1String("list"))
        list(serverReached);
    else if (m_options.action == QLatin1String("check"))
        check(serverReached);
    else
        updateToNewest(serverReached);
}

void TTowerCtlFirmware::list(bool serverReached)
{
    QList<QStringList> rows;
    rows.push_back({tr("Version"), tr("Locale"), tr("Where"), tr("Size"), tr("Image")});
    // Lists every image the manager knows, from both the server and the local folder. When the
    // server was not reached, the local ones are still printed but the exit code is ExitServer.
    for (const TFirmwareUpdateFileDetails& d : m_manager->updateList()) {
        rows.push_back({d.version.toShortString(), d.locale, d.isLocal ? tr("local") : tr("server"),
                        QString::number(d.filesize), d.filename});
    }
    printColumns(m_out, rows);
    finish(serverReached ? ExitOk : ExitServer);
}

void TTowerCtlFirmware::check(bool serverReached)
{
    TFirmwareUpdateFileDetails details;
    const bool available = m_manager->isUpdateAvailable(TVNVersionNumber(m_fwVersion), m_locale, details);
    // With a report, the JSON is filled whatever the outcome; human-readable text is printed only
    // when there is no report.
    if (m_report)
        reportCheck(serverReached, available, details);
    if (available) {
        if (!m_report) {
            m_out << tr("Update available: %1 (%2) for %3, the tower runs %4.")
                         .arg(details.version.toShortString(), details.filename, localeText(details.locale),
                              m_fwVersion)
                  << Qt::endl;
        }
        // An available update exits ExitOk even when the server was unreachable, since a local
        // image can be the newer one.
        finish(ExitOk);
        return;
    }
    // Without an available update and without the server, the tool cannot tell whether the tower
    // is current, so it exits ExitServer instead of ExitNoUpdate.
    if (!serverReached) {
        if (m_report)
            m_report->setError(towerCtlErrorCode(ExitServer), serverUnreachableText());
        finish(ExitServer);
        return;
    }
    if (!m_report) {
        m_out << tr("No update: the tower runs %1, the newest for %2.")
                     .arg(m_fwVersion, localeText(m_locale.isEmpty() ? QStringLiteral("en-US") : m_locale))
              << Qt::endl;
    }
    finish(ExitNoUpdate);
}

void TTowerCtlFirmware::reportCheck(bool serverReached, bool available,
                                    const TFirmwareUpdateFileDetails& details)
{
    // As isUpdateAvailable compares: an empty locale is en-US, the image's locale exactly.
    const QString locale = m_locale.isEmpty() ? QStringLiteral("en-US") : m_locale;
    std::optional<TVNVersionNumber> newest;
    // Keeps the highest version among images for exactly that locale. Images 2.1 and 2.3 give 2.3,
    // even when the tower already runs 2.3; with no match, newestVersion is null.
    for (const TFirmwareUpdateFileDetails& d : m_manager->updateList()) {
        if (d.locale == locale && (!newest || d.version.higherThan(*newest)))
            newest = d.version;
    }
    m_report->set(QStringLiteral("port"), m_port);
    m_report->set(QStringLiteral("currentVersion"), m_fwVersion);
    m_report->set(QStringLiteral("locale"), locale);
    m_report->set(QStringLiteral("serverReached"), serverReached);
    m_report->set(QStringLiteral("updateAvailable"), available);
    m_report->set(QStringLiteral("newestVersion"),
                  newest ? QJsonValue(newest->toShortString()) : QJsonValue(QJsonValue::Null));
    // The update object is added only when an update is available, leaving the field absent
    // otherwise.
    if (available) {
        m_report->set(QStringLiteral("update"),
                      QJsonObject{{QStringLiteral("version"), details.version.toShortString()},
                                  {QStringLiteral("locale"), details.locale},
                                  {QStringLiteral("fileName"), details.filename},
                                  {QStringLiteral("size"), details.filesize},
                                  {QStringLiteral("local"), details.isLocal}});
    }
}

void TTowerCtlFirmware::updateToNewest(bool serverReached)
{
    TFirmwareUpdateFileDetails details;
    // Unlike check, an up-to-date tower with the server reached exits ExitOk here, not
    // ExitNoUpdate.
    if (!m_manager->isUpdateAvailable(TVNVersionNumber(m_fwVersion), m_locale, details)) {
        if (!serverReached) {
            finish(ExitServer);
            return;
        }
        printLine(tr("The tower runs the newest firmware for its locale (%1).").arg(m_fwVersion));
        finish(ExitOk);
        return;
    }
    // A server image is downloaded first. The progress signal is connected before the call so
    // received bytes show while it runs on a terminal, and any result other than
    // UpdateDownloadComplete fails with ExitServer.
    if (!details.isLocal) {
        printLine(tr("Downloading %1...").arg(details.filename));
        connect(m_manager.get(), &TUpdateManager::downloadProgress, this, [this](qint64 received) {
            if (m_terminal)
                printProgress(tr("Downloading... %1 bytes").arg(received));
        });
        if (m_manager->downloadFirmwareFile(details.filename) != UpdateDownloadComplete) {
            fail(ExitServer, tr("%1 could not be downloaded from the update server.").arg(details.filename));
            return;
        }
    }
    // The session is given the image's file name, whether the image was already local or just
    // downloaded.
    startSession(details.filename);
}

void TTowerCtlFirmware::updateFromFile()
{
    const QString& file = m_options.file;
    // The checks run in order: the file exists, the rules accept it, and the locale matches. Each
    // failure exits ExitUsage before anything is copied.
    if (!QFileInfo(file).isFile()) {
        fail(ExitUsage, tr("%1 does not exist.").arg(file));
        return;
    }
    if (!m_rules.isValidFirmwareFile(file)) {
        fail(ExitUsage, tr("%1 is not a valid firmware image for this tower.").arg(file));
        return;
    }
    const QString fileLocale = m_rules.getFirmwareFileLocale(QFileInfo(file).fileName());
    const QString towerLocale = TTowerManager::towerLocale();
    // The locale comparison ignores case, so "en-us" against "en-US" passes. A real difference is
    // refused unless --change-language was given.
    if (fileLocale.compare(towerLocale, Qt::CaseInsensitive) != 0 && !m_options.changeLanguage) {
        fail(ExitUsage, tr("The image is for %1, the tower uses %2; loading it changes the language of "
                           "the voice commands and the screen. Add --change-language to go ahead.")
                            .arg(localeText(fileLocale), localeText(towerLocale)));
        return;
    }
    QString destination;
    QString error;
    // The data folder is created here because dataFolder() only names it; the copy needs it to
    // exist.
    QDir().mkpath(m_manager->dataFolder());
    // The manufacturing file name is used only when the tower's current major version is 0 and
    // manufacturing mode is on.
    const bool mfgName = m_rules.CurrentFirmwareMajorVersion() == 0 && TAppOptions::instance().MfgMode;
    if (!TFirmwareUpdateSession::copyFileToAppDataFolder(trailingSlash(m_manager->dataFolder()), file,
                                                         mfgName, TAppOptions::instance().velunorServerURL,
                                                         destination, error)) {
        fail(ExitUpdateFailed, error);
        return;
    }
    // From here on, the copied file in the data folder is used, named by its file name alone.
    startSession(QFileInfo(destination).fileName());
}

// A key file named on the command line replaces the one in the data folder.
bool TTowerCtlFirmware::placeKeyset()
{
    // Without --keyset, whatever key file the data folder already holds is used.
    if (m_options.keyset.isEmpty())
        return true;
    const QString target = trailingSlash(m_manager->dataFolder()) + TFirmwareUpdateSession::KeysetFileName;
    // QFileInfo equality compares the paths (canonical when the files exist), so naming the target
    // itself skips the copy.
    if (QFileInfo(m_options.keyset) == QFileInfo(target))
        return true;
    if (!QFileInfo(m_options.keyset).isFile()) {
        fail(ExitUsage, tr("The key file %1 does not exist.").arg(m_options.keyset));
        return false;
    }
    QDir().mkpath(m_manager->dataFolder());
    QString error;
    if (!TFirmwareUpdateSession::copyKeysetFile(m_options.keyset, target, error)) {
        fail(ExitUpdateFailed, tr("The key file cannot be copied to %1: %2").arg(target, error));
        return false;
    }
    return true;
}

void TTowerCtlFirmware::startSession(const QString& imageName)
{
    // The key file is placed before the tower count is checked, so a bad --keyset fails first,
    // with its own exit code.
    if (!placeKeyset())
        return;
    TTowerManagerCore* core = TTowerManager::instance();
    // Requires the tower manager, exactly one tower, and a port recorded by run. More than one
    // tower gives ExitManyTowers; every other case gives ExitNoTower.
    if (!core || TTowerManager::numTowersConnected() != 1 || m_port < 0) {
        fail(TTowerManager::numTowersConnected() > 1 ? ExitManyTowers : ExitNoTower,
             tr("Exactly one tower must be attached for an update."));
        return;
    }
    TFirmwareUpdateSessionSettings settings;
    settings.appDataFolder = trailingSlash(m_manager->dataFolder());
    settings.programFolder = executableFolder();
    settings.supportPage = TAppOptions::instance().velunorServerURL;
    settings.historyFile = settings.appDataFolder + TUpdateHistory::FileName;
    settings.towerSerial = m_serial;
    settings.versionBefore = m_fwVersion;
    // The cast picks this object's private host base, which is accessible inside a member. From
    // this point m_session is set, so updating() returns true.
    m_session = std::make_unique<TFirmwareUpdateSession>(static_cast<IFirmwareUpdateSessionHost*>(this),
                                                         TUSBSerialDeviceMonitor::instance(),
                                                         core->commsModule(), settings);
    printLine(
        tr("Updating the tower on COM%1 (firmware %2) with %3.").arg(m_port).arg(m_fwVersion, imageName));
    // After start, the session drives the rest of the update through the host callbacks below.
    m_session->start(m_port, imageName);
}

void TTowerCtlFirmware::updateTitleChanged(const QString& text)
{
    // Whitespace is collapsed, and a title equal to the previous one is not printed again.
    const QString title = text.simplified();
    if (title == m_lastTitle)
        return;
    m_lastTitle = title;
    printLine(title);
}

void TTowerCtlFirmware::updateStatusChanged(const QString& text)
{
    // Empty or repeated status texts are ignored.
    if (text.isEmpty() || text == m_lastStatus)
        return;
    const QString transferring = QStringLiteral("Transferring...");
    // wasTransferring is read before m_lastStatus is overwritten. Transfer statuses overwrite one
    // line on a terminal; elsewhere only the first of a run is printed, as the bare word.
    const bool wasTransferring = m_lastStatus.startsWith(transferring);
    m_lastStatus = text;
    if (text.startsWith(transferring)) {
        if (m_terminal)
            printProgress(text);
        else if (!wasTransferring)
            printLine(transferring);
        return;
    }
    printLine(text);
}

void TTowerCtlFirmware::askCyclePower()
{
    // When stdin is not a terminal, no one can answer, so the session is told no. The reason is
    // kept for updateFinished's message.
    if (::isatty(STDIN_FILENO) != 1) {
        m_cancelReason = tr("The tower did not restart into its boot loader. Cycle its power and start "
                            "the update again.");
        m_session->answerCyclePower(false);
        return;
    }
    printLine(tr("Cycle the power on your Torvik Device, then press Enter (c and Enter cancels)."));
    // The notifier waits for stdin to become readable without blocking the event loop;
    // readCyclePowerAnswer then reads the answer.
    m_stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_stdinNotifier.get(), &QSocketNotifier::activated, this,
            &TTowerCtlFirmware::readCyclePowerAnswer);
}

void TTowerCtlFirmware::readCyclePowerAnswer()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // A single read of up to 256 bytes. End of input or an error (n <= 0) cancels, and so does an
    // answer starting with c or n. "Cancel" becomes "cancel" and cancels, while a bare Enter gives
    // "" and goes ahead.
    const QString answer = n > 0 ? QString::fromLocal8Bit(buffer, int(n)).trimmed().toLower() : QString();
    // The notifier is dropped before answering, so only one answer is read per question.
    m_stdinNotifier.reset();
    m_session->answerCyclePower(n > 0 && !answer.startsWith(QLatin1Char('c')) &&
                                !answer.startsWith(QLatin1Char('n')));
}

void TTowerCtlFirmware::updateFinished(EFirmwareUpdateResult result, const QString& errorText)
{
    m_stdinNotifier.reset(); // a question still open is withdrawn
    // The session must not be deleted inside its report: end after it.
    if (result == EFirmwareUpdateResult::Ok) {
        printLine(tr("Update succeeded; the tower restarts with its new firmware."));
        if (!errorText.isEmpty())
            m_err << "towerctl: " << errorText.simplified() << Qt::endl;
        // The deferred finish runs after the session has returned from this callback, since the
        // done callback may tear down this object and the session with it.
        QTimer::singleShot(0, this, [this] { finish(ExitOk); });
        return;
    }
    // The message is chosen in this order: the session's error, then the reason recorded by
    // askCyclePower, then a generic cancellation text.
    const QString message = !errorText.isEmpty()        ? errorText.simplified()
                            : !m_cancelReason.isEmpty() ? m_cancelReason
                                                        : tr("The update was cancelled.");
    QTimer::singleShot(0, this, [this, message] { fail(ExitUpdateFailed, message); });
}

void TTowerCtlFirmware::suspendTowerLink()
{
    // Suspending the tower manager makes it forget the tower, which is why run records the tower's
    // details beforehand.
    TTowerManager::suspend();
}

void TTowerCtlFirmware::printLine(const QString& text)
{
    // An open progress line is ended with a newline first, so the next text is not written over
    // it.
    if (m_progressShown) {
        m_out << '\n';
        m_progressShown = false;
    }
    m_out << text << Qt::endl;
}

void TTowerCtlFirmware::printProgress(const QString& text)
{
    // The carriage return moves back to the start of the line, so the next progress text
    // overwrites this one.
    m_out << '\r' << text << "\x1b[K" << Qt::flush;
    m_progressShown = true;
}

void TTowerCtlFirmware::fail(int code, const QString& message)
{
    // After finish, a later failure prints nothing and changes no exit code.
    if (m_finished)
        return;
    if (m_progressShown) {
        m_out << Qt::endl;
        m_progressShown = false;
    }
    m_err << "towerctl: " << message << Qt::endl;
    finish(code);
}

void TTowerCtlFirmware::finish(int code)
{
    // Guarantees that the done callback runs at most once.
    if (m_finished)
        return;
    m_finished = true;
    m_done(code);
}
