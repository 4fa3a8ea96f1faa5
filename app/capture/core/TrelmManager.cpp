#include "TrelmManager.h"

#include "AppOptions.h"
#include "ListenerList.h"
#include "Logger.h"
#include "Processes.h"
#include "TrelmHttp.h"
#include "TrelmXml.h"
#include "UiThread.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using TListenerCall = std::function<void(ITrelmEventListener*)>;

// The module obeys only requests that carry the secret of its start (see startRecorderProcess).
const QByteArray kTokenVariable = QByteArrayLiteral("PODESKA_MODULE_TOKEN");
// Where a module started by hand, without the variable, writes the secret it made itself.
const QString kTokenFile = QStringLiteral("recmodule.token");
constexpr qsizetype kMinTokenLength = 32;
constexpr qsizetype kMaxTokenLength = 1024;
constexpr int kHttpForbidden = 403;

qint64 nowMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The manager's process-wide state. Status and error are written by the manager thread only
// and read anywhere without a lock; the collections have one lock around every update and read.
struct TState
{
    std::atomic<ETrelmStatus> status{TrelmNotStarted};
    std::atomic<ETrelmError> error{TrelmOK};
    std::atomic<qint64> nextPollTime{0};
    std::atomic<bool> shuttingDown{false}; // a launcher that ends now was ended by us

    std::mutex settingsLock;
    TTrelmSettings settings;
    QByteArray token; // the running module's secret; under settingsLock

    std::mutex dataLock;
    TTrelmTaskCollection tasks;
    TTrelmAudioDeviceCollection devices;

    TListenerList<ITrelmEventListener> listeners;

    std::mutex instanceLock;
    class TTrelmThread* thread = nullptr;
};

TState& state()
{
    static TState s;
    return s;
}

TTrelmSettings currentSettings()
{
    std::lock_guard lock(state().settingsLock);
    return state().settings;
}

QByteArray currentToken()
{
    std::lock_guard lock(state().settingsLock);
    return state().token;
}

void setToken(const QByteArray& token)
{
    std::lock_guard lock(state().settingsLock);
    state().token = token;
}

// 256 random bits from the system's generator, as hexadecimal digits.
QByteArray newToken()
{
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof words).toHex();
}

// The characters of a bearer token; nothing that could end the header line it goes in.
bool isUsableToken(const QByteArray& token)
{
    if (token.size() < kMinTokenLength || token.size() > kMaxTokenLength)
        return false;
    qsizetype end = token.size();
    while (end > 0 && token[end - 1] == '=')
        --end;
    return end > 0 && std::all_of(token.begin(), token.begin() + end, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-._~+/").find(c) != std::string_view::npos;
           });
}

// The secret a module started by hand (without the variable) wrote into its temporary folder:
// a plain file of this user's that no one else may read, holding one token. Empty when there is
// no such file.
QByteArray tokenOfHandStartedModule(const QString& tempFolder)
{
    const QByteArray path = QFile::encodeName(QDir(tempFolder).filePath(kTokenFile));
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        st.st_size <= kMaxTokenLength + 1) {
        text.resize(static_cast<qsizetype>(st.st_size));
        const ssize_t n = ::read(fd, text.data(), static_cast<std::size_t>(text.size()));
        text.resize(n > 0 ? static_cast<qsizetype>(n) : 0);
    }
    ::close(fd);
    text = text.trimmed();
    return isUsableToken(text) ? text : QByteArray();
}

// One notification pass; a listener may add or remove listeners (itself included) while it runs.
void runNotificationPass(const TListenerCall& call)
{
    state().listeners.notify(QStringLiteral("Exception TTrelmManager notifyListeners: "), call);
}

class TTrelmThread : public QThread
{
public:
    TTrelmThread() { setObjectName(QStringLiteral("Trelm Manager")); }

    // Also releases a notification pass waiting for the UI thread, which may be the thread that
    // asks (a listener shutting the manager down).
    void requestStop()
    {
        {
            std::lock_guard lock(m_wakeLock);
            m_stopping = true;
            m_wake.notify_all();
        }
        m_uiThread.cancel();
    }

    bool stopping()
    {
        std::lock_guard lock(m_wakeLock);
        return m_stopping;
    }

    // Sleeps up to `ms`; false when the thread was told to stop meanwhile.
    bool sleepFor(int ms)
    {
        std::unique_lock lock(m_wakeLock);
        if (ms == std::numeric_limits<int>::max())
            m_wake.wait(lock, [this] { return m_stopping; });
        else
            m_wake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [this] { return m_stopping; });
        return !m_stopping;
    }

    // Runs one pass on the UI thread and waits for it; nothing once the thread is told to stop.
    // The pass owns what it uses: a listener may shut the manager down (and so delete this
    // thread object) while it runs.
    void notifyOnUiThread(const TListenerCall& call)
    {
        m_uiThread.runAndWait([call] { runNotificationPass(call); });
    }

protected:
    void run() override;

private:
    void step();
    int nextPassInMs() const;
    std::optional<ETrelmError> checkEnvironment(const TTrelmSettings& s);
    // After a failed poll: whether the launcher is gone, not merely slow to answer.
    bool moduleHasEnded(const TTrelmSettings& s);
    std::optional<ETrelmError> startRecorderProcess(const TTrelmSettings& s);
    // nullopt when the module answers; otherwise the error to report (TrelmUnknownError when
    // no better one is known). `ownChild` is the launcher just started, 0 for one found running.
    std::optional<ETrelmError> waitUntilResponding(const TTrelmSettings& s, std::int64_t ownChild);
    // Whether the module listens on its port before the wait for it runs out, the launcher
    // started ends, or the thread is told to stop.
    bool waitUntilListening(const TTrelmSettings& s, std::int64_t ownChild);

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    TUiThreadCaller m_uiThread;
};

TTrelmThread* ensureInstance()
{
    TTrelmManager::registerLogTypes();
    std::lock_guard lock(state().instanceLock);
    if (!state().thread) {
        state().thread = new TTrelmThread;
        state().nextPollTime = nowMs() + currentSettings().pollIntervalMs;
    }
    return state().thread;
}

void notifyListeners(const TListenerCall& call)
{
    if (auto* t = dynamic_cast<TTrelmThread*>(QThread::currentThread()))
        t->notifyOnUiThread(call);
    else
        runNotificationPass(call);
}

void notifyTrelmStatusChanged()
{
    notifyListeners([](ITrelmEventListener* l) { l->trelmStatusChanged(state().status.load()); });
}

void notifyTrelmError()
{
    notifyListeners([](ITrelmEventListener* l) { l->trelmError(state().error.load()); });
}

void notifyCapturesChanged()
{
    notifyListeners([](ITrelmEventListener* l) { l->capturesChanged(); });
}

void setStatus(ETrelmStatus status, ETrelmError error)
{
    if (state().status.load() != status) {
        state().status = status;
        notifyTrelmStatusChanged();
    }
    if (state().error.load() != error) {
        state().error = error;
        notifyTrelmError();
    }
}

// `httpStatus`, when given, receives the answer's status (0 when there was none).
bool sendCommand(const TTrelmRequest& request, QByteArray& answer, int* httpStatus = nullptr)
{
    const TTrelmSettings s = currentSettings();
    TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm C: ") + request.displayText());
    const THttpResult r =
        httpGet(request.port(), request.encodedTarget(), s.connectTimeoutMs, s.readTimeoutMs, currentToken());
    if (httpStatus)
        *httpStatus = r.status;
    if (!r.ok) {
        TLogger::error(QStringLiteral("Trelm Cmd Error: ") + r.errorMessage);
        return false;
    }
    TLogger::debug(LogTypeTrelmXMLResults,
                   QStringLiteral("Trelm R: ") + QString::fromUtf8(r.body).remove(QLatin1Char('\n')));
    answer = r.body;
    return true;
}

TTrelmRequest request(const char* command)
{
    return TTrelmRequest(currentSettings().port, QString::fromLatin1(command));
}

void logParseError(const TTrelmAnswer& a)
{
    if (!a.parsed)
        TLogger::error(QStringLiteral("Trelm XML Error: ") + a.parseError);
}

// A command whose answer carries only the result code, followed by a silent poll.
bool simpleCommand(const TTrelmRequest& req, ETrelmResult& error)
{
    error = Result_INVALID_RESPONSE;
    QByteArray body;
    if (!sendCommand(req, body))
        return false;
    const TTrelmAnswer a = readResultCode(body);
    logParseError(a);
    error = a.error;
    TTrelmManager::poll(false);
    return true;
}

bool anyTask(std::initializer_list<ETrelmTaskState> states)
{
    std::lock_guard lock(state().dataLock);
    for (const auto& [id, t] : state().tasks) {
        if (std::find(states.begin(), states.end(), t.state) != states.end())
            return true;
    }
    return false;
}

QString defaultTempFolder()
{
    const QString folder = appDataFolder(PodeskaSubPath + QStringLiteral("\\RecordingTemp"));
    if (QFileInfo(folder).isDir())
        return folder;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString moduleTempFolder(const TTrelmSettings& s)
{
    return s.tempPath.trimmed().isEmpty() ? defaultTempFolder() : s.tempPath.trimmed();
}

// "GetCaptures" merged into the task collection; `httpStatus` as for sendCommand.
bool pollCaptures(bool notify, int* httpStatus);

void TTrelmThread::run()
{
    TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Starting"));
    while (!stopping()) {
        try {
            step();
        } catch (const std::exception& e) {
            TLogger::error(QStringLiteral("Exception TTrelmManager Execute: "), e);
        }
        if (!sleepFor(nextPassInMs()))
            break;
    }
}

// How long the thread may sleep before its next pass. Idle, nothing is due before the next poll
// (a command's poll pushes it later, and the pass after waking looks again); after a fatal error
// nothing is due at all until the thread is told to stop. The fixed short pass is kept for the
// start-up states, which wait on the launcher.
int TTrelmThread::nextPassInMs() const
{
    const TTrelmSettings s = currentSettings();
    switch (state().status.load()) {
    case TrelmIdle:
        return static_cast<int>(
            std::clamp<qint64>(state().nextPollTime.load() - nowMs() + 1, 0, s.pollIntervalMs));
    case TrelmFatalError:
        return std::numeric_limits<int>::max();
    default:
        return s.loopSleepMs;
    }
}

void TTrelmThread::step()
{
    const TTrelmSettings s = currentSettings();
    switch (state().status.load()) {
    case TrelmNotStarted:
        if (const auto failure = checkEnvironment(s))
            setStatus(TrelmFatalError, *failure);
        else if (!stopping())
            setStatus(TrelmStarting, TrelmOK);
        break;
    case TrelmStarting: {
        const TProcessMatch running = findOwnProcess(QFileInfo(s.resolvedLauncherPath()).fileName());
        if (running.found) {
            TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm is Running."));
            if (!waitUntilResponding(s, 0))
                setStatus(TrelmIdle, TrelmOK);
            else if (stopping())
                break;
            else if (!terminateProcess(running.pid))
                setStatus(TrelmFatalError, TrelmCannotStopRunningInstance);
            break;
        }
        if (state().shuttingDown)
            break;
        if (const auto failure = startRecorderProcess(s)) {
            if (!stopping())
                setStatus(TrelmFatalError, *failure);
            break;
        }
        if (sleepFor(s.startSettleMs))
            setStatus(TrelmIdle, TrelmOK);
        break;
    }
    case TrelmIdle:
        if (nowMs() > state().nextPollTime.load() && !TTrelmManager::poll(true) && moduleHasEnded(s)) {
            // The module died (killed, or the computer ran out of memory). A recording it had
            // comes back as incomplete once it runs again, so the teacher can still keep it.
            TLogger::error(QStringLiteral("The recording module has stopped. Starting it again."));
            setStatus(TrelmStarting, TrelmOK);
        }
        break;
    case TrelmFatalError:
        break;
    }
}

bool TTrelmThread::moduleHasEnded(const TTrelmSettings& s)
{
    return !stopping() && !state().shuttingDown &&
           !findOwnProcess(QFileInfo(s.resolvedLauncherPath()).fileName()).found;
}

std::optional<ETrelmError> TTrelmThread::checkEnvironment(const TTrelmSettings& s)
{
    const QString path = s.resolvedLauncherPath();
    if (!QFileInfo(path).isFile()) {
        TLogger::error(QStringLiteral("Cannot locate Trelm exe: ") + path);
        return TrelmNotInstalled;
    }
    const QString commandLine = quoted(path) + QStringLiteral(" -test");
    TLogger::debug(LogTypeTrelm, QStringLiteral("Running: ") + commandLine);
    QString output;
    std::int32_t exitCode = 0;
    std::int64_t testPid = 0;
    if (!RunCommandLine(commandLine, output, exitCode, true, s.resolvedWorkingFolder(), s.testRunWaitSlices,
                        &testPid))
        exitCode = -999;
    // A test run that outlasts the bounded wait is waited for until it ends. Only that child is
    // waited for: a launcher still serving from before is left to the reuse step.
    while (testPid != 0 && processIsRunning(testPid)) {
        TLogger::debug(LogTypeTrelm,
                       QStringLiteral("Waiting for Trelm process to end. PID: ") + QString::number(testPid));
        if (!sleepFor(s.processGoneWaitMs))
            return TrelmUnknownError;
    }
    TLogger::debug(LogTypeTrelm, QStringLiteral("Exit Code: ") + QString::number(exitCode));
    switch (signedExitCode(exitCode)) {
    case -1:
        TLogger::error(QStringLiteral("Trelm: Cannot load JRE"));
        return TrelmCannotLoadJRE;
    case 0:
        TLogger::error(QStringLiteral("Trelm: Test Run OK."));
        return std::nullopt;
    case -97:
        // Neither screen nor sound can be recorded here (no display, no sound server). The module
        // still starts: it lists no sound input, so recording stays unavailable while the rest of
        // the program (the tower above all) works, and recording comes back with a sound server.
        TLogger::error(QStringLiteral("Trelm: Nothing can be recorded on this computer: ") +
                       output.simplified());
        return std::nullopt;
    default:
        TLogger::error(QStringLiteral("Trelm: CheckEnvironment Unknown Error: ") + QString::number(exitCode));
        return TrelmUnknownError;
    }
}

// Maps the launcher's exit code after a start; nullopt for 0 (still running or ended cleanly).
std::optional<ETrelmError> startErrorFromExitCode(std::int32_t exitCode)
{
    switch (signedExitCode(exitCode)) {
    case 0:
        return std::nullopt;
    case -101:
        TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Error: Missing Argument."));
        return TrelmMissingArgumentError;
    case -102:
        TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Error: Unable to write to temp."));
        return TrelmCannotWriteToTempError;
    case -103:
        TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Error: Another instance running."));
        return TrelmSecondInstanceError;
    case -104:
        TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Error: Port not available."));
        return TrelmPortNotAvailableError;
    default:
        TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Exit Code: ") + QString::number(exitCode));
        return TrelmUnknownError;
    }
}

std::optional<ETrelmError> TTrelmThread::startRecorderProcess(const TTrelmSettings& s)
{
    const QString temp = moduleTempFolder(s);
    TLogger::info(QStringLiteral("Trelm Temp Folder: ") + temp);
    const QString commandLine = quoted(s.resolvedLauncherPath()) + QStringLiteral(" -port=") +
                                QString::number(s.port) + QStringLiteral(" -tmpdir=") + quoted(temp) +
                                QStringLiteral(" -pid=") + QString::number(::getpid());
    TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Running: ") + commandLine);
    // A new secret for every start, in the launcher's environment: every account can read a
    // command line, only this one can read the environment.
    const QByteArray token = newToken();
    setToken(token);
    const std::int64_t pid =
        startChildProcess(commandLine, s.resolvedWorkingFolder(), {{kTokenVariable, token}});
    if (pid == 0) {
        TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm could not be run: ") + commandLine);
        return TrelmCannotStart;
    }
    if (const auto failure = startErrorFromExitCode(childExitCode(pid).value_or(0)))
        return failure;
    TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Running OK"));
    return waitUntilResponding(s, pid);
}

bool TTrelmThread::waitUntilListening(const TTrelmSettings& s, std::int64_t ownChild)
{
    QElapsedTimer waited;
    waited.start();
    const qint64 limit = qint64(s.respondAttempts) * s.respondRetryMs;
    while (!loopbackPortListens(s.port, s.connectTimeoutMs)) {
        if ((ownChild != 0 && childExitCode(ownChild)) || waited.elapsed() >= limit ||
            !sleepFor(s.listenProbeMs))
            return false;
    }
    TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm listening after %1 ms").arg(waited.elapsed()));
    return true;
}

std::optional<ETrelmError> TTrelmThread::waitUntilResponding(const TTrelmSettings& s, std::int64_t ownChild)
{
    // A module being started takes a moment (its Java runtime starting) before it listens: its
    // port refuses connections until then, which is no error. The first command waits for it.
    if (!waitUntilListening(s, ownChild)) {
        if (ownChild != 0) {
            if (const auto code = childExitCode(ownChild))
                return startErrorFromExitCode(*code).value_or(TrelmUnknownError);
        }
        if (!stopping())
            TLogger::error(
                QStringLiteral("Trelm: the recording module does not listen on port %1").arg(s.port));
        return TrelmUnknownError;
    }
    // A module found running that this program started has the secret it knows; one started by
    // hand wrote its own into its folder before it began to listen. Any other refuses.
    if (ownChild == 0) {
        if (const QByteArray handStarted = tokenOfHandStartedModule(moduleTempFolder(s));
            !handStarted.isEmpty())
            setToken(handStarted);
    }
    for (int attempt = 0; attempt < s.respondAttempts; ++attempt) {
        int status = 0;
        if (pollCaptures(true, &status))
            return std::nullopt;
        // A module found running that refuses this program's secret is not this program's to
        // drive: it is replaced at once rather than after every attempt has failed.
        if (ownChild == 0 && status == kHttpForbidden) {
            TLogger::error(
                QStringLiteral("Trelm: the running recording module refuses this program's requests"));
            return TrelmUnknownError;
        }
        // A launcher that has already ended will never answer: report why at once.
        if (ownChild != 0) {
            if (const auto code = childExitCode(ownChild))
                return startErrorFromExitCode(*code).value_or(TrelmUnknownError);
        }
        if (!sleepFor(s.respondRetryMs))
            break;
    }
    return TrelmUnknownError;
}

} // namespace

QString TTrelmSettings::resolvedLauncherPath() const
{
    return launcherPath.isEmpty()
               ? QCoreApplication::applicationDirPath() + QStringLiteral("/VelunorRecorder")
               : launcherPath;
}

QString TTrelmSettings::resolvedWorkingFolder() const
{
    return workingFolder.isEmpty() ? QCoreApplication::applicationDirPath() : workingFolder;
}

TTrelmSettings trelmSettingsFromOptions(const TAppOptions& options, TTrelmSettings base)
{
    base.port = options.trelmPort;
    base.tempPath = options.TrelmTempPath.trimmed();
    return base;
}

QString TTrelmManager::makeCaptureFileName(const QString& recordingName, ETrelmCaptureType captureType)
{
    const QString storage = TAppOptions::exists() ? TAppOptions::instance().vaduStorage : QString();
    return ::makeCaptureFileName(storage, recordingName, captureType);
}

TTrelmEncodeSettings TTrelmManager::encodeSettingsFromRecordQuality(int quality, int primaryScreenWidth)
{
    TTrelmEncodeProfile p;
    if (TAppOptions::exists()) {
        const TAppOptions& o = TAppOptions::instance();
        p = {o.vaduLowFPS, o.vaduMedFPS, o.vaduHighFPS, o.vaduLowRez, o.vaduMedRez};
    }
    return ::encodeSettingsFromRecordQuality(quality, p, primaryScreenWidth);
}

void TTrelmManager::registerLogTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TLogger::registerLogType(LogTypeTrelm,
                                 QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Vozeve Rudiduv")), false);
        TLogger::registerLogType(
            LogTypeTrelmXMLResults,
            QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "Vozeve Rudiduv XML Responses")), false);
    });
}

void TTrelmManager::setSettings(const TTrelmSettings& settings)
{
    std::lock_guard lock(state().settingsLock);
    state().settings = settings;
}

TTrelmSettings TTrelmManager::settings()
{
    return currentSettings();
}

void TTrelmManager::startup()
{
    TTrelmThread* t = ensureInstance();
    if (!t->isRunning() && !t->isFinished())
        t->start();
}

void TTrelmManager::shutdown()
{
    TLogger::debug(LogTypeTrelm, QStringLiteral("Trelm Shutdown"));
    state().shuttingDown = true;
    QByteArray ignored;
    sendCommand(request("Shutdown"), ignored);
    const TTrelmSettings s = currentSettings();
    const QString exeName = QFileInfo(s.resolvedLauncherPath()).fileName();
    QElapsedTimer grace;
    grace.start();
    TProcessMatch m = findOwnProcess(exeName);
    while (m.found && grace.elapsed() < s.shutdownGraceMs) {
        QThread::msleep(50);
        m = findOwnProcess(exeName);
    }
    if (m.found)
        terminateProcess(m.pid);
    state().listeners.clear();
    TTrelmThread* t = nullptr;
    {
        std::lock_guard lock(state().instanceLock);
        t = state().thread;
        state().thread = nullptr;
    }
    if (t) {
        t->requestStop();
        t->wait();
        delete t;
    }
    state().status = TrelmNotStarted;
    state().error = TrelmOK;
    state().shuttingDown = false;
    setToken({});
    std::lock_guard lock(state().dataLock);
    state().tasks.clear();
    state().devices.clear();
}

void TTrelmManager::addListener(ITrelmEventListener* listener)
{
    ensureInstance();
    state().listeners.add(listener);
}

void TTrelmManager::removeListener(ITrelmEventListener* listener)
{
    state().listeners.remove(listener);
}

ETrelmStatus TTrelmManager::currentStatus()
{
    return state().status.load();
}

ETrelmError TTrelmManager::currentError()
{
    return state().error.load();
}

TTrelmTaskCollection TTrelmManager::tasks()
{
    std::lock_guard lock(state().dataLock);
    return state().tasks;
}

TTrelmAudioDeviceCollection TTrelmManager::audioDeviceList()
{
    std::lock_guard lock(state().dataLock);
    return state().devices;
}

bool TTrelmManager::getAudioDevices(ETrelmResult& error)
{
    error = Result_INVALID_RESPONSE;
    QByteArray body;
    if (!sendCommand(request("GetAudioDevices"), body))
        return false;
    const TTrelmDevicesAnswer a = readAudioDevices(body);
    logParseError(a.answer);
    error = a.answer.error;
    std::lock_guard lock(state().dataLock);
    state().devices = a.devices;
    return true;
}

bool TTrelmManager::openAudioInputControl(std::uint32_t deviceId, ETrelmResult& error)
{
    error = Result_INVALID_RESPONSE;
    QByteArray body;
    if (!sendCommand(request("OpenAudioInputControl").arg(QStringLiteral("audioDeviceId"), qint64(deviceId)),
                     body))
        return false;
    const TTrelmAnswer a = readResultCode(body);
    logParseError(a);
    error = a.error;
    return true;
}

bool TTrelmManager::startCapture(ETrelmCaptureType captureType, const QString& outputPath,
                                 std::uint32_t audioDeviceId, int framesPerSecond, int maxWidth,
                                 QString& captureId, ETrelmResult& error)
{
    error = Result_INVALID_RESPONSE;
    TTrelmRequest req = request("StartCapture");
    req.arg(QStringLiteral("captureType"), captureTypeWord(captureType));
    if (captureType != cap_video)
        req.arg(QStringLiteral("audioDeviceId"), qint64(audioDeviceId));
    req.arg(QStringLiteral("encodeFramesPerSec"), framesPerSecond)
        .arg(QStringLiteral("encodeMaxWidth"), evenWidth(maxWidth))
        .arg(QStringLiteral("outputPath"), outputPath);
    QByteArray body;
    if (!sendCommand(req, body))
        return false;
    const TTrelmStartAnswer a = readStartAnswer(body);
    logParseError(a.answer);
    error = a.answer.error;
    if (error == Result_OK) {
        std::lock_guard lock(state().dataLock);
        auto it = state().tasks.find(a.captureId);
        if (it != state().tasks.end()) {
            TLogger::error(QStringLiteral("Trelm: Captures list already contains a capture with Id: ") +
                           a.captureId);
        } else {
            TLogger::debug(LogTypeTrelm, QStringLiteral("Adding new capture with Id: ") + a.captureId);
            TTrelmTask t;
            t.id = a.captureId;
            it = state().tasks.emplace(a.captureId, t).first;
        }
        TTrelmTask& t = it->second;
        t.state = Recording;
        t.error = Result_OK;
        t.outputPath = outputPath;
        t.capturedSeconds = 0;
        t.queuePosition = 0;
        captureId = a.captureId;
    }
    poll(false);
    return true;
}

bool TTrelmManager::encodeCapture(const QString& captureId, const QString& outputPath, ETrelmResult& error)
{
    TTrelmRequest req = request("EncodeCapture");
    req.arg(QStringLiteral("captureId"), captureId);
    if (!outputPath.isEmpty())
        req.arg(QStringLiteral("outputPath"), outputPath);
    return simpleCommand(req, error);
}

bool TTrelmManager::pauseCapture(ETrelmResult& error)
{
    return simpleCommand(request("PauseCapture"), error);
}

bool TTrelmManager::unPauseCapture(ETrelmResult& error)
{
    return simpleCommand(request("UnPauseCapture"), error);
}

bool TTrelmManager::cancelCapture(const QString& captureId, ETrelmResult& error)
{
    return simpleCommand(request("CancelCapture").arg(QStringLiteral("captureId"), captureId), error);
}

bool TTrelmManager::poll(bool notify)
{
    return pollCaptures(notify, nullptr);
}

namespace {

bool pollCaptures(bool notify, int* httpStatus)
{
    QByteArray body;
    const bool sent = sendCommand(request("GetCaptures"), body, httpStatus);
    state().nextPollTime = nowMs() + currentSettings().pollIntervalMs;
    if (!sent)
        return false;
    const TTrelmCapturesAnswer a = readCaptures(body);
    logParseError(a.answer);
    if (!a.captures)
        return false;
    bool changed = false;
    {
        std::lock_guard lock(state().dataLock);
        changed = mergeCaptures(state().tasks, *a.captures);
    }
    if (notify && changed)
        notifyCapturesChanged();
    return a.answer.error == Result_OK;
}

} // namespace

bool TTrelmManager::isRecording()
{
    return anyTask({Recording, RecordingPaused});
}

bool TTrelmManager::isPaused()
{
    return anyTask({RecordingPaused});
}

bool TTrelmManager::isEncoding()
{
    return anyTask({Encoding, EncodingQueued});
}

bool TTrelmManager::isBusy()
{
    return anyTask({Recording, RecordingPaused, Encoding});
}

QString TTrelmManager::currentCaptureId()
{
    std::lock_guard lock(state().dataLock);
    for (const auto& [id, t] : state().tasks) {
        if (t.state == Recording || t.state == RecordingPaused)
            return id;
    }
    return QString();
}

void TTrelmEventRelay::trelmStatusChanged(ETrelmStatus status)
{
    emit statusChanged(status);
    if (status == TrelmIdle && !m_ready) {
        m_ready = true;
        emit moduleReady();
    }
}

void TTrelmEventRelay::trelmError(ETrelmError error)
{
    emit errorChanged(error);
    if (error != TrelmOK && TTrelmManager::currentStatus() < TrelmStarting)
        emit startFailed(error, errorToStr(error));
}

void TTrelmEventRelay::capturesChanged()
{
    emit capturesUpdated();
}
