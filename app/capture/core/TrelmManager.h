#pragma once

#include "TrelmTypes.h"

#include <QObject>
#include <QString>
#include <cstdint>

class TAppOptions;

// Told about the recording module manager's status, its errors and capture changes. Calls
// always arrive on the UI thread; the manager thread waits until each pass has returned.
class ITrelmEventListener
{
public:
    virtual ~ITrelmEventListener() = default;
    virtual void trelmStatusChanged(ETrelmStatus status) = 0;
    virtual void trelmError(ETrelmError error) = 0;
    virtual void capturesChanged() = 0;
};

inline const QString LogTypeTrelm = QStringLiteral("LogTypeTrelm");
inline const QString LogTypeTrelmXMLResults = QStringLiteral("LogTypeTrelmXMLResults");

// Where the launcher lives, how to reach the module, and every wait of the manager. The
// program sets `port` and `tempPath` from its options; tests shorten the waits.
struct TTrelmSettings
{
    QString launcherPath;  // empty: "VelunorRecorder" in the program's own folder
    QString workingFolder; // empty: the program's own folder (the launcher finds jre/ and jars there)
    int port = 8888;
    QString tempPath; // empty: "RecordingTemp" in the per-user data folder
    int pollIntervalMs = 3000;
    int loopSleepMs = 250;
    int respondAttempts = 30;
    int respondRetryMs = 1000;
    int listenProbeMs = 50; // between looks whether a module being started listens yet
    int startSettleMs = 500;
    int processGoneWaitMs = 500;
    int connectTimeoutMs = 5000;
    int readTimeoutMs = 5000;
    int testRunWaitSlices = 151; // of 100 ms each
    int shutdownGraceMs = 2000;  // for the launcher to end by itself after "Shutdown"

    QString resolvedLauncherPath() const;
    QString resolvedWorkingFolder() const;
};

// The settings for the program: `trelmPort` and `TrelmTempPath` from the options, the rest as
// in `base`.
TTrelmSettings trelmSettingsFromOptions(const TAppOptions& options, TTrelmSettings base = {});

// The recording module manager: one hidden background thread ("Trelm Manager") that checks the
// installation, starts or reuses the launcher, waits until the module answers, and polls its
// captures. Every operation is class-level and may be called from any thread unless noted;
// the command operations block their caller for at most the two HTTP time-outs.
class TTrelmManager
{
public:
    TTrelmManager() = delete;

    static void registerLogTypes();
    // Replaces the settings; takes effect for the next start-up step or request.
    static void setSettings(const TTrelmSettings& settings);
    static TTrelmSettings settings();

    static void startup();
    // Sends "Shutdown", ends a launcher that is still there, drops the listeners and ends the
    // thread. Afterwards the manager is back to TrelmNotStarted with empty collections.
    // Call it on the UI thread.
    static void shutdown();

    static void addListener(ITrelmEventListener* listener);
    static void removeListener(ITrelmEventListener* listener);

    static ETrelmStatus currentStatus();
    static ETrelmError currentError();

    // Snapshots, taken under the collections' lock.
    static TTrelmTaskCollection tasks();
    static TTrelmAudioDeviceCollection audioDeviceList();

    // Commands. Each returns true when the HTTP exchange succeeded; `error` starts as
    // Result_INVALID_RESPONSE and is set from the answer.
    static bool getAudioDevices(ETrelmResult& error);
    static bool openAudioInputControl(std::uint32_t deviceId, ETrelmResult& error);
    static bool startCapture(ETrelmCaptureType captureType, const QString& outputPath,
                             std::uint32_t audioDeviceId, int framesPerSecond, int maxWidth,
                             QString& captureId, ETrelmResult& error);
    static bool encodeCapture(const QString& captureId, const QString& outputPath, ETrelmResult& error);
    static bool pauseCapture(ETrelmResult& error);
    static bool unPauseCapture(ETrelmResult& error);
    static bool cancelCapture(const QString& captureId, ETrelmResult& error);

    // "GetCaptures" merged into the task collection; true when the answer was OK with a list.
    static bool poll(bool notify);

    // The pieces of a recording start that come from the options: the file in the save
    // location (`vaduStorage`), and frame rate and width for a quality (`vaduQuality` values).
    static QString makeCaptureFileName(const QString& recordingName, ETrelmCaptureType captureType);
    static TTrelmEncodeSettings encodeSettingsFromRecordQuality(int quality, int primaryScreenWidth);

    static QString errorToStr(ETrelmError error) { return ::errorToStr(error); }
    static QString resultToStr(ETrelmResult result) { return ::resultToStr(result); }
    static QString resultDescToStr(ETrelmResult result) { return ::resultDescToStr(result); }
    static QString captureFileExtension(ETrelmCaptureType type) { return ::captureFileExtension(type); }

    static bool isRecording();
    static bool isPaused();
    static bool isEncoding();
    static bool isBusy();
    static QString currentCaptureId();
};

// A QObject face of the listener interface for windows: register it with
// TTrelmManager::addListener and connect to its signals. `moduleReady` fires once, on the
// first TrelmIdle; `startFailed` fires when an error arrives before the module ever started
// (status below TrelmStarting), which the program cannot recover from.
class TTrelmEventRelay : public QObject, public ITrelmEventListener
{
    Q_OBJECT
public:
    explicit TTrelmEventRelay(QObject* parent = nullptr) : QObject(parent) {}

    void trelmStatusChanged(ETrelmStatus status) override;
    void trelmError(ETrelmError error) override;
    void capturesChanged() override;

signals:
    void statusChanged(ETrelmStatus status);
    void errorChanged(ETrelmError error);
    void capturesUpdated();
    void moduleReady();
    void startFailed(ETrelmError error, const QString& message);

private:
    bool m_ready = false;
};
