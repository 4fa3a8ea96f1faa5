// Built into the GUI library, above every core library it drives (capture, tower, naming rules).
#include "LessonCapture.h"

#include "AppOptions.h"
#include "CaptureActivity.h"
#include "Logger.h"
#include "NameRules.h"
#include "TowerManager.h"
#include "TrelmManager.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Translations for this file are looked up under the TLessonCapture context.
struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(TLessonCapture)
};

// openWebLink asks this question when no web link has been set.
QString webLinkQuestion()
{
    return TTexts::tr(
        "Personalize this button to open the online location where students will access uploaded "
        "recordings, e.g. "
        "Google Drive\u2122.\r\rDo you want to open the Settings to define this location?");
}

bool exactlyOneTower()
{
    return TTowerManager::numTowersConnected() == 1;
}

// A module command that was exchanged and answered OK. The command runs first: it fills `error`.
template <class Command> bool succeeded(Command&& command, ETrelmResult& error)
{
    // Callers start `error` at Result_INVALID_RESPONSE, so a command that fails without writing it
    // still counts as failed; success needs both the exchange and Result_OK.
    const bool exchanged = command(error);
    return exchanged && error == Result_OK;
}

} // namespace

QString durationText(std::uint32_t seconds)
{
    // Delegates to formatDuration.
    return formatDuration(seconds);
}

QString captureStatusText(int captureType, int quality, const QString& lastRecordingName)
{
    QString text;
    // Any type other than video-only or audio-only, the combined one included, reads as video and
    // audio. Quality 0 is low, 2 is high, and every other value is medium. Example: (cap_audio, 2,
    // "Lesson") gives "Audio Only, High Quality, Lesson".
    switch (captureType) {
    case cap_video:
        text = TTexts::tr("Video Only, ");
        break;
    case cap_audio:
        text = TTexts::tr("Audio Only, ");
        break;
    default:
        text = TTexts::tr("Video & Audio, ");
        break;
    }
    switch (quality) {
    case 0:
        text += TTexts::tr("Low Quality");
        break;
    case 2:
        text += TTexts::tr("High Quality");
        break;
    default:
        text += TTexts::tr("Medium Quality");
        break;
    }
    if (!lastRecordingName.isEmpty())
        text += QStringLiteral(", ") + lastRecordingName;
    return text;
}

QString startErrorMessage(ETrelmResult error, const QString& tempDrive)
{
    const QString text = trelmResultText(error, ETrelmResultText::NotStarted);
    // Only the temp-disk-full message gets the drive appended, for example the root of the data
    // folder's drive.
    return error == Result_TEMP_DISK_FULL ? text + tempDrive : text;
}

QString driveOfFolder(const QString& folder)
{
    const QStorageInfo storage(folder);
    // When the folder's storage cannot be resolved, "/" is used.
    return storage.isValid() ? storage.rootPath() : QStringLiteral("/");
}

// Example: recording and paused with a device gives record on (as Resume), pause off, stop on,
// captureType off and tray picture 4. Without a device, every command is off, while notRecording,
// the picture and the caption still follow the state.
TCaptureCommandState captureCommandState(bool recording, bool paused, bool haveDevice)
{
    TCaptureCommandState s;
    s.record = haveDevice && (!recording || paused);
    s.pause = haveDevice && recording && !paused;
    s.stop = haveDevice && recording;
    s.captureType = haveDevice && !recording;
    s.notRecording = !recording;
    s.trayPicture = paused ? 4 : (recording ? 1 : 0);
    s.recordCaption =
        paused ? TTexts::tr("Resume") : (recording ? TTexts::tr("Recording") : TTexts::tr("Record"));
    return s;
}

std::optional<TTrelmAudioDevice> chooseAudioDevice(const TTrelmAudioDeviceCollection& devices,
                                                   int rememberedId, const QString& rememberedName)
{
    // -1 means no remembered device. The remembered id is reused only while its name still
    // matches.
    if (rememberedId != -1) {
        const auto it = devices.find(std::uint32_t(rememberedId));
        if (it != devices.end() && it->second.name == rememberedName)
            return it->second;
    }
    std::optional<TTrelmAudioDevice> taken;
    // Otherwise the first device in the collection's order is taken, then replaced by the first
    // controllable one. Example: ids 3 (not controllable), 5 and 7 (both controllable) give 5. An
    // empty collection gives nothing.
    for (const auto& [id, device] : devices) {
        if (!taken)
            taken = device;
        else if (!taken->controllable && device.controllable)
            taken = device;
    }
    return taken;
}

TLessonCapture::TLessonCapture(ILessonCaptureView& view, QObject* parent) : QObject(parent), m_view(view)
{
    // m_clock supplies the timestamps the silence watch samples.
    m_clock.start();
    m_countdownTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_countdownTimer, &QTimer::timeout, this, &TLessonCapture::countdownTick);
    connect(&m_soundInputTimer, &QTimer::timeout, this, &TLessonCapture::recheckSoundInput);
}

void TLessonCapture::mirrorRecord()
{
    // The tower mirrors the state only when exactly one is attached; with none or several it is
    // not told.
    if (exactlyOneTower())
        TTowerManager::sendRecordCommand();
}

void TLessonCapture::mirrorPause()
{
    if (exactlyOneTower())
        TTowerManager::sendPauseRecordCommand();
}

void TLessonCapture::mirrorStop()
{
    if (exactlyOneTower())
        TTowerManager::sendStopRecordCommand();
}

void TLessonCapture::recordClicked()
{
    // Paused resumes, and a failed resume tells the tower to stop. A running recording shows an
    // error. Otherwise the name is chosen and the countdown begins; capture itself starts only
    // when countdownTick reaches zero.
    if (TTrelmManager::isPaused()) {
        ETrelmResult error = Result_INVALID_RESPONSE;
        if (succeeded(TTrelmManager::unPauseCapture, error)) {
            mirrorRecord();
        } else {
            mirrorStop();
            m_view.showError(TTexts::tr("The recording could not be resumed."));
        }
    } else if (TTrelmManager::isRecording()) {
        m_view.showError(TTexts::tr("There is already a recording in process."));
    } else {
        const TAppOptions& options = TAppOptions::instance();
        if (!options.vaduPromptForRecordingName) {
            nextRecordingName = recordingBaseName(true);
        } else {
            QString name;
            // The flag makes towerBeginRecording ignore the tower's record button while the name
            // prompt is open.
            promptingForRecordingName = true;
            const bool confirmed =
                m_view.promptForRecordingName(ETrelmCaptureType(options.vaduLastCaptureType), name);
            promptingForRecordingName = false;
            // A cancelled prompt returns before anything else changes, without updating the
            // controls.
            if (!confirmed)
                return;
            nextRecordingName = name;
        }
        updateStatusText();
        // Restarting the watch keeps silence measured before this recording from counting.
        silenceWatch.reset();
        const std::optional<TTowerCheckInput> tower = readTowerForCheck();
        // If the tower cannot be read, an empty warning list is shown.
        m_view.showTowerWarnings(tower ? towerCheckWarnings(*tower) : QStringList());
        m_view.enterCountdown();
    }
    m_view.updateControls();
}

void TLessonCapture::pauseClicked()
{
    if (!TTrelmManager::isRecording()) {
        // When nothing is recording, pause only resets the record controls.
        resetRecordControls();
    } else {
        ETrelmResult error = Result_INVALID_RESPONSE;
        if (succeeded(TTrelmManager::pauseCapture, error)) {
            mirrorPause();
        } else {
            m_view.showError(TTexts::tr("The recording could not be paused."));
            // The main window is brought back so the error can be seen; video recording minimises
            // it.
            m_view.restoreMainWindow();
        }
    }
    m_view.updateActivityView();
    m_view.updateControls();
}

void TLessonCapture::stopClicked()
{
    if (TTrelmManager::isRecording()) {
        m_view.restoreMainWindow();
        const QString id = TTrelmManager::currentCaptureId();
        if (!id.isEmpty()) {
            mirrorStop();
            // The capture is paused before finalizing when it is not paused already. A failed
            // pause is only logged, and finalizing goes ahead.
            if (!TTrelmManager::isPaused()) {
                ETrelmResult error = Result_INVALID_RESPONSE;
                if (TTrelmManager::pauseCapture(error) && error != Result_OK)
                    TLogger::error(QStringLiteral("Could not pause capture."));
            }
            ETrelmResult error = Result_INVALID_RESPONSE;
            if (!succeeded([&](ETrelmResult& e) { return TTrelmManager::encodeCapture(id, QString(), e); },
                           error))
                m_view.showError(TTexts::tr("The recording could not be finalized."));
        }
    }
    // Runs in every case, so the controls return to idle even when nothing was recording.
    resetRecordControls();
    m_view.updateActivityView();
    m_view.updateControls();
}

void TLessonCapture::towerBeginRecording()
{
    // Tower buttons go through the same handlers as the window's. Begin resumes a paused recording
    // or starts a new one, and does nothing while a recording runs, which avoids the "already
    // recording" error.
    if (promptingForRecordingName)
        return;
    if (TTrelmManager::isPaused() || !TTrelmManager::isRecording())
        recordClicked();
}

void TLessonCapture::towerPauseRecording()
{
    // A pause from the tower is ignored when nothing is recording.
    if (TTrelmManager::isRecording())
        pauseClicked();
}

void TLessonCapture::towerEndRecording()
{
    // A stop from the tower is ignored when nothing is recording.
    if (TTrelmManager::isRecording())
        stopClicked();
}

void TLessonCapture::hotKeyPressed(int id, bool settingsOpen)
{
    // While Settings is open, a hot key only beeps.
    if (settingsOpen) {
        m_view.beep();
        return;
    }
    // Id 0 never matches, so an unset hot key id of 0 triggers nothing. The record key toggles:
    // idle or paused records, and running pauses.
    if (id != 0 && id == recordHotKeyID) {
        if (!TTrelmManager::isRecording() || TTrelmManager::isPaused())
            recordClicked();
        else
            pauseClicked();
    } else if (id != 0 && id == stopHotKeyID && TTrelmManager::isRecording()) {
        stopClicked();
    }
}

void TLessonCapture::startCountdown()
{
    // With a start of 3, picture 3 shows at once; the ticks show 2, then 1, and the third tick
    // starts recording.
    m_countdown = countdownStart;
    m_view.showCountdownPicture(m_countdown);
    m_countdownTimer.start(countdownIntervalMs);
}

void TLessonCapture::countdownTick()
{
    --m_countdown;
    if (m_countdown > 0) {
        m_view.showCountdownPicture(m_countdown);
        return;
    }
    m_countdownTimer.stop();
    // Restored so the next countdown starts from the full count.
    m_countdown = countdownStart;
    // Recording starts before the countdown view is left.
    startRecording();
    m_view.leaveCountdown();
}

void TLessonCapture::startRecording()
{
    const TAppOptions& options = TAppOptions::instance();
    const auto type = ETrelmCaptureType(options.vaduLastCaptureType);
    // Every type except audio-only minimises the main window before capture starts.
    if (type != cap_audio)
        m_view.minimizeMainWindow();

    const QString file = TTrelmManager::makeCaptureFileName(nextRecordingName, type);
    const TTrelmEncodeSettings encode =
        TTrelmManager::encodeSettingsFromRecordQuality(options.vaduQuality, m_view.primaryScreenWidth());
    const auto audioId = std::uint32_t(options.vaduAudioDeviceId);
    TLogger::debug(GeneralLogging, QStringLiteral("Starting Recording. Type: ") + QString::number(int(type)));
    TLogger::debug(GeneralLogging, QStringLiteral(" Output: ") + file);
    TLogger::debug(GeneralLogging,
                   QStringLiteral(" Audio Id: ") + QString::number(options.vaduAudioDeviceId));
    TLogger::debug(GeneralLogging, QStringLiteral(" FPS: ") + QString::number(encode.framesPerSecond));
    TLogger::debug(GeneralLogging, QStringLiteral(" Width: ") + QString::number(encode.maxWidth));

    QString captureId;
    ETrelmResult error = Result_INVALID_RESPONSE;
    const bool exchanged = TTrelmManager::startCapture(type, file, audioId, encode.framesPerSecond,
                                                       encode.maxWidth, captureId, error);
    if (!exchanged || error != Result_OK) {
        TLogger::error(QStringLiteral("Could not start capturing: ") + resultToStr(error));
        // The message names the drive of the data folder, which matters only for temp-disk-full.
        m_view.showError(startErrorMessage(error, driveOfFolder(appDataFolder(QString()))));
        resetRecordControls();
    } else {
        mirrorRecord();
    }
    m_view.updateControls();
}

void TLessonCapture::resetRecordControls()
{
    // Clears the next name and the duration, and returns the record pictures to their idle frames
    // 0 and 1.
    m_view.restoreIfMinimized();
    nextRecordingName.clear();
    m_indicators.recordNormalPicture = 0;
    m_indicators.recordDisabledPicture = 1;
    currentRecordingDuration = 0;
}

void TLessonCapture::updateStatusText()
{
    const TAppOptions& options = TAppOptions::instance();
    // The last name is replaced only when a next name is set, so after a reset the status line
    // still shows the previous recording.
    if (!nextRecordingName.isEmpty())
        lastRecordingName = nextRecordingName;
    m_view.setStatusText(
        captureStatusText(options.vaduLastCaptureType, options.vaduQuality, lastRecordingName));
}

std::optional<TTrelmAudioDevice> TLessonCapture::availableSoundInput()
{
    TAppOptions& options = TAppOptions::instance();
    std::optional<TTrelmAudioDevice> device;
    ETrelmResult error = Result_INVALID_RESPONSE;
    // A device is looked up only when the device list was fetched successfully. A chosen device's
    // id and name are written back to the options so it is remembered next time.
    if (succeeded(TTrelmManager::getAudioDevices, error)) {
        device = chooseAudioDevice(TTrelmManager::audioDeviceList(), options.vaduAudioDeviceId,
                                   options.vaduAudioDeviceName);
        if (device) {
            options.vaduAudioDeviceId = int(device->id);
            options.vaduAudioDeviceName = device->name;
        }
    }
    // A device whose id reads as -1 is treated as none, even though it was already stored in the
    // options.
    if (device && int(device->id) == -1)
        device.reset();
    return device;
}

void TLessonCapture::recheckSoundInput()
{
    // Checks again only while the module is idle.
    if (TTrelmManager::currentStatus() != TrelmIdle)
        return; // the module is starting again or gone: asked at the next turn
    if (!availableSoundInput())
        return;
    // Once a device is found, the timer stops and recording is enabled.
    m_soundInputTimer.stop();
    haveValidVaduAudioDevice = true;
    TLogger::info(QStringLiteral("A sound input is available now: recording is possible."));
    updateStatusText();
    m_view.updateControls();
}

void TLessonCapture::checkRecordingSettings()
{
    const TAppOptions& options = TAppOptions::instance();
    haveValidVaduAudioDevice = availableSoundInput().has_value();
    // Without a device, an error is shown and the timer rechecks every soundInputRecheckMs until
    // one appears.
    if (!haveValidVaduAudioDevice) {
        m_view.showError(
            TTexts::tr("There are no suitable audio devices on this computer. The application will "
                       "not be available for recording."));
        m_soundInputTimer.start(soundInputRecheckMs);
    }
    // The storage folder is checked only when a device exists: a missing folder and an unwritable
    // one each get their own error and open Settings page 0.
    if (haveValidVaduAudioDevice) {
        if (!QFileInfo(options.vaduStorage).isDir()) {
            m_view.showError(
                TTexts::tr("The Recording Save Location is not valid. Please select a valid location "
                           "in the recording Settings."));
            m_view.openSettings(0);
        } else if (!canWriteToFolder(options.vaduStorage)) {
            m_view.showError(TTexts::tr("The Recording Save Location cannot be accessed. Please verify the "
                                        "location is correct in the recording Settings."));
            m_view.openSettings(0);
        }
        updateStatusText();
    }
    m_view.updateControls();
}

void TLessonCapture::openRecordings()
{
    m_view.openWithShell(TAppOptions::instance().vaduStorage);
}

void TLessonCapture::openWebLink()
{
    const QString link = TAppOptions::instance().webLink;
    // An empty link leads to the question, and a yes opens Settings page 2.
    if (!link.isEmpty())
        m_view.openWithShell(link);
    else if (m_view.askYesNo(webLinkQuestion()))
        m_view.openSettings(2);
}

TCaptureCommandState TLessonCapture::commandState()
{
    const TCaptureCommandState s = captureCommandState(TTrelmManager::isRecording(),
                                                       TTrelmManager::isPaused(), haveValidVaduAudioDevice);
    // The indicators take the state's tray picture, so blinking continues from the current frame.
    m_indicators.trayPicture = s.trayPicture;
    return s;
}

void TLessonCapture::indicatorTick()
{
    const bool paused = TTrelmManager::isPaused();
    const bool recording = TTrelmManager::isRecording();
    if (paused) {
        // Paused toggles the normal picture between 2 and 3 and the tray between 4 and 3.
        // Recording toggles the disabled picture between 0 and 1 and the tray between 1 and 2, for
        // example 1, 2, 1 on successive ticks.
        m_indicators.recordNormalPicture = m_indicators.recordNormalPicture == 2 ? 3 : 2;
        m_indicators.trayPicture = m_indicators.trayPicture == 4 ? 3 : 4;
    } else if (recording) {
        m_indicators.recordDisabledPicture = m_indicators.recordDisabledPicture == 0 ? 1 : 0;
        m_indicators.trayPicture = m_indicators.trayPicture == 1 ? 2 : 1;
    }
    m_indicators.trayLine = trayLineNow();
    if (recording && !paused) {
        // sample returns true when a silence warning is due, and the warning text names the
        // configured silent span.
        if (silenceWatch.sample(currentInputLevel(), m_clock.elapsed()))
            m_view.showSilenceWarning(silenceWarningText(silenceWatch.settings.silentForMs));
    } else {
        silenceWatch.sample(std::nullopt, m_clock.elapsed()); // time without readings is not silence
    }
}

std::optional<int> TLessonCapture::currentInputLevel()
{
    const TTrelmTaskCollection tasks = TTrelmManager::tasks();
    const auto it = tasks.find(TTrelmManager::currentCaptureId());
    // Gives no level when no task exists for the current capture id; otherwise the task's own
    // optional level is passed on.
    return it == tasks.end() ? std::nullopt : it->second.inputLevelDb;
}

QString TLessonCapture::trayLineNow() const
{
    // The duration shown comes from currentRecordingDuration, which resetRecordControls sets back
    // to zero.
    if (TTrelmManager::isRecording())
        return TTexts::tr("Current Recording: ") + durationText(currentRecordingDuration);
    return TTexts::tr("Not Recording");
}
