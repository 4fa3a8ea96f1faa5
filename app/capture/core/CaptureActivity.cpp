/*
 * Decides what the user interface does about each capture task the manager reports, and builds the
 * texts and view data that describe the tasks. handleCapturesChanged walks a snapshot of the
 * tasks, asks the host questions (finalize or delete, a new save location) and calls the manager
 * to encode or cancel captures. A question can let the change handler be entered again, so a depth
 * counter and a repeat flag turn nested notifications into one more walk. After each walk the host
 * gets the keep-awake state and a view refresh.
 */
#include "CaptureActivity.h"

#include "AppOptions.h"
#include "Logger.h"
#include "TrelmManager.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Gives the free functions here a tr() in the TCaptureActivity translation context, so their texts
// share one context with the class.
struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(TCaptureActivity)
};

QString couldNotDeleteText()
{
    return TTexts::tr("An unknown error occurred and the recording could not be deleted.");
}

QString finalizeUnexpectedText()
{
    return TTexts::tr("The recording could not be finalized because an unexpected error occurred.");
}

// The singular text is used only for exactly 1: 1 gives "1 hour", 2 gives "2 hours".
QString unitText(std::uint32_t n, const QString& one, const QString& many)
{
    return (n == 1 ? one : many).arg(n);
}

const TTrelmTask* findTask(const TTrelmTaskCollection& tasks, const QString& id)
{
    const auto it = tasks.find(id);
    return it == tasks.end() ? nullptr : &it->second;
}

// The folder with a separator, followed by the file-name part of `oldPath`.
QString movedTo(const QString& folder, const QString& oldPath)
{
    // For example, "/media/usb" and "/tmp/rec/a.mp4" give "/media/usb/a.mp4".
    return trailingSlash(folder) + captureFileNamePart(oldPath);
}

} // namespace

// Parts that are zero are left out: 3725 seconds gives "1 hour 2 minutes 5 seconds", and 0 gives
// "0 seconds".
QString formatDuration(std::uint32_t seconds)
{
    const std::uint32_t hours = seconds / 3600;
    const std::uint32_t minutes = (seconds / 60) % 60;
    const std::uint32_t secs = seconds % 60;
    QString text;
    if (hours > 0)
        text += unitText(hours, TTexts::tr("%1 hour"), TTexts::tr("%1 hours")) + QLatin1Char(' ');
    if (minutes > 0)
        text += unitText(minutes, TTexts::tr("%1 minute"), TTexts::tr("%1 minutes")) + QLatin1Char(' ');
    if (secs > 0)
        text += unitText(secs, TTexts::tr("%1 second"), TTexts::tr("%1 seconds"));
    if (text.isEmpty())
        text = TTexts::tr("0 seconds");
    return text;
}

QString captureFileNamePart(const QString& path)
{
    // Whichever separator occurs last wins. With neither separator, both lookups give -1 and the
    // whole path is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

bool isBackgroundTask(ETrelmTaskState state)
{
    // Every state except an active or paused recording counts as background, including the error
    // and unknown states.
    return state != Recording && state != RecordingPaused;
}

int backgroundTaskCount(const TTrelmTaskCollection& tasks)
{
    int count = 0;
    for (const auto& [id, task] : tasks)
        if (isBackgroundTask(task.state))
            ++count;
    return count;
}

int activityBadgeIndex(int count)
{
    // Counts above nine share the last badge; negative counts get the first.
    return std::clamp(count, 0, 9);
}

TActivityItemView activityItemView(const TTrelmTask& task)
{
    const QString file = captureFileNamePart(task.outputPath);
    const QString duration = formatDuration(task.capturedSeconds);
    TActivityItemView v;
    // Both helpers fill title and detail from one heading. The detail adds the file name, and
    // timed also adds the duration.
    auto timed = [&](const QString& head) {
        v.title = head + duration;
        v.detail = head + file + QStringLiteral(", ") + TTexts::tr("Duration: ") + duration;
    };
    auto plain = [&](const QString& head) {
        v.title = head;
        v.detail = head + file;
    };
    switch (task.state) {
    case Recording:
        timed(TTexts::tr("Recording: "));
        break;
    case RecordingIncomplete:
        timed(TTexts::tr("Incomplete Recording: "));
        break;
    case RecordingPaused:
        timed(TTexts::tr("Paused Recording: "));
        break;
    case RecordingError:
        plain(TTexts::tr("Recording Error: "));
        break;
    case Encoding:
        // Only Encoding shows the percentage in the title instead of a duration.
        v.title = TTexts::tr("Encoding: ") + QString::number(task.encodingPercent) + QLatin1Char('%');
        v.detail = TTexts::tr("Encoding: ") + file;
        break;
    case EncodingQueued:
        plain(TTexts::tr("Queued for Encoding: "));
        break;
    case EncodingError:
        plain(TTexts::tr("Encoding Error: "));
        break;
    case Encoded:
        plain(TTexts::tr("Encoded: "));
        break;
    // An unknown state leaves the title empty and shows only the file name.
    case UnknownTaskState:
        v.detail = file;
        break;
    }
    // Progress is clamped to 0..100 for the bar. The bar is enabled once any percent is reported,
    // whatever the state.
    v.progress = std::clamp(task.encodingPercent, 0, 100);
    v.progressEnabled = task.encodingPercent > 0;
    v.stopEnabled = task.state == Encoding || task.state == EncodingQueued;
    return v;
}

QString saveLocationProblem(const QString& trimmedFolder, qint64 freeBytes)
{
    // Checks run in order and the first failure gives the message: missing or not a folder, then
    // not writable, then too little free space.
    if (trimmedFolder.isEmpty() || !QFileInfo(trimmedFolder).isDir())
        return TTexts::tr(
            "The defined Save Location does not exist, or is invalid. Please enter or select a new "
            "Save Location.");
    if (!canWriteToFolder(trimmedFolder))
        return TTexts::tr(
            "The Save Location does not allow writing of files. Please select a new Save Location.");
    // A negative argument means unknown, so the space is measured here. The leading :: reaches the
    // global function that the parameter hides.
    if (freeBytes < 0)
        freeBytes = ::freeBytes(trimmedFolder);
    if (freeBytes < kMinimumSaveLocationFreeBytes)
        return TTexts::tr("The location you have chosen has insufficient storage space available for current "
                          "application requirements. Please choose a different location.");
    return QString();
}

TCaptureSnapshot snapshotOf(const TTrelmTaskCollection& tasks)
{
    TCaptureSnapshot snapshot;
    snapshot.reserve(tasks.size());
    for (const auto& [id, task] : tasks)
        snapshot.emplace_back(id, task.state);
    return snapshot;
}

void TCaptureActivity::handleCapturesChanged()
{
    // A non-zero depth means a walk is still running and a question it asked let this call in.
    // Only the flag is set, and the outer loop walks again.
    if (m_depth > 0) {
        m_again = true; // a question of the running walk is open; walk once more afterwards
        return;
    }
    ++m_depth;
    // Repeats until a whole walk passes without a change notification arriving during it.
    do {
        m_again = false;
        walkOnce();
    } while (m_again);
    --m_depth;
}

void TCaptureActivity::walkOnce()
{
    bool keepAwake = false;
    // The ids and states are copied once. Each task is then looked up in a fresh copy of the list,
    // so earlier steps of the walk are taken into account.
    for (const auto& [id, state] : snapshotOf(TTrelmManager::tasks())) {
        // Earlier questions may have let polls move or drop this capture: act on what is there now,
        // and only when it is still in the state the walk saw.
        const TTrelmTaskCollection now = TTrelmManager::tasks();
        const TTrelmTask* task = findTask(now, id);
        if (!task || task->state != state)
            continue;
        handleTask(*task, keepAwake);
    }
    // Keep-awake is set only when some task is recording, paused, encoding or queued for encoding.
    m_host.setKeepAwake(keepAwake);
    m_host.updateActivityView();
}

void TCaptureActivity::handleTask(const TTrelmTask& task, bool& keepAwake)
{
    switch (task.state) {
    case RecordingIncomplete:
        // No question about an incomplete capture is asked while a recording runs; a later walk
        // asks it.
        if (TTrelmManager::isRecording())
            break;
        m_host.bringToFront();
        if (m_host.askYesNo(
                TTexts::tr("There is an unfinished recording named '%1'.\r\rDo you want to finalize the "
                           "recording?\r\rIf you click No the unfinished recording will be deleted.")
                    .arg(captureFileNamePart(task.outputPath))))
            finalizeCapture(task.id);
        else
            deleteCapture(task.id);
        break;
    case EncodingError:
        // Encoding errors are likewise left for a later walk while a recording runs.
        if (!TTrelmManager::isRecording())
            handleEncodingError(task);
        break;
    case Recording:
    case RecordingPaused:
        m_host.setCurrentRecordingDuration(task.capturedSeconds);
        keepAwake = true;
        break;
    case RecordingError:
        handleRecordingError(task);
        break;
    case Encoding:
    case EncodingQueued:
        keepAwake = true;
        break;
    case Encoded: {
        // Encoded tasks are passed to cancelCapture, and its outcome is discarded.
        ETrelmResult ignored = Result_INVALID_RESPONSE;
        TTrelmManager::cancelCapture(task.id, ignored);
        break;
    }
    case UnknownTaskState:
        break;
    }
}

void TCaptureActivity::finalizeCapture(const QString& id)
{
    ETrelmResult error = Result_INVALID_RESPONSE;
    // Success needs both a true return value and Result_OK. Otherwise the code, which may still be
    // the initial invalid-response value, chooses the message.
    if (TTrelmManager::encodeCapture(id, QString(), error) && error == Result_OK)
        return;
    m_host.showError(trelmResultText(error, ETrelmResultText::NotFinalized));
}

void TCaptureActivity::deleteCapture(const QString& id)
{
    ETrelmResult error = Result_INVALID_RESPONSE;
    const bool ok = TTrelmManager::cancelCapture(id, error);
    // Besides Result_OK, Result_INVALID_PARAMS also counts as deleted and shows no error.
    if (!ok || (error != Result_OK && error != Result_INVALID_PARAMS))
        m_host.showError(couldNotDeleteText());
}

void TCaptureActivity::handleRecordingError(const TTrelmTask& task)
{
    m_host.bringToFront();
    m_host.towerRecordingStopped();
    // Tries to finalize up to the point reached. If that fails, the user is told and the capture
    // is deleted instead.
    auto encodeOrDelete = [&] {
        ETrelmResult error = Result_INVALID_RESPONSE;
        if (!TTrelmManager::encodeCapture(task.id, QString(), error) || error != Result_OK) {
            m_host.showError(finalizeUnexpectedText());
            deleteCapture(task.id);
        }
    };
    // A full temporary disk lets the user choose. Any other recording error is reported and then
    // finalized without asking.
    if (task.error == Result_TEMP_DISK_FULL) {
        if (m_host.askYesNo(TTexts::tr(
                "The recording has been stopped because the temporary storage location is full. You can "
                "finalize the "
                "recording up to this point or it will be deleted.\rDo you want to finalize the recording?")))
            encodeOrDelete();
        else
            deleteCapture(task.id);
    } else {
        m_host.showError(trelmResultText(task.error, ETrelmResultText::RecordingStopped) +
                         TTexts::tr("\r\rThe recording will be finalized up to this point. Delete files "
                                    "to free up space on your hard drive to make new recordings."));
        encodeOrDelete();
    }
    m_host.updateActivityView();
}

void TCaptureActivity::handleEncodingError(const TTrelmTask& task)
{
    m_host.bringToFront();
    const QString file = captureFileNamePart(task.outputPath);
    const QString moveAdvice = TTexts::tr("You can either free up disk space on the disk that contains "
                                          "the current Recording Save Location or choose a "
                                          "new Recording Save Location on another disk. If you change "
                                          "the location all subsequent recordings will be "
                                          "made to that location.");
    const QString notSaved = trelmResultText(task.error, ETrelmResultText::NotSaved);
    // An unwritable output, a full output disk or a full temporary disk leads to the question of a
    // new save location. Any other error is shown, and the capture is deleted.
    switch (task.error) {
    case Result_OUTPUT_UNWRITABLE:
        askNewSaveLocation(task, notSaved + QLatin1Char('\r') + moveAdvice);
        break;
    case Result_OUTPUT_DISK_FULL: {
        // A full output disk whose save folder no longer exists is reported as an unavailable
        // location instead.
        const bool exists = QFileInfo(TAppOptions::instance().vaduStorage).isDir();
        const QString first =
            exists ? notSaved
                   : TTexts::tr(
                         "The recording '%s' could not be saved because the Recording Save Location is no "
                         "longer available.");
        askNewSaveLocation(task, first + QLatin1Char('\r') + moveAdvice);
        break;
    }
    case Result_TEMP_DISK_FULL:
        askNewSaveLocation(task, notSaved + QLatin1Char('\r') +
                                     TTexts::tr("You can choose a new Recording Save Location on another "
                                                "disk. All subsequent recordings will be made to that "
                                                "location."));
        break;
    default:
        // arg fills the not-saved text's placeholders with the file name and then the error
        // description. The cases above get only "%s" replaced, later, in askNewSaveLocation.
        m_host.showError(notSaved.arg(file, resultDescToStr(task.error)));
        deleteCapture(task.id);
        break;
    }
    m_host.updateActivityView();
}

void TCaptureActivity::askNewSaveLocation(const TTrelmTask& task, const QString& message)
{
    // The path goes in last and by plain replacement, so a "%" in it stays as it is.
    QString text = message;
    text.replace(QStringLiteral("%s"), task.outputPath);
    QString folder;
    // Declining cancels the capture. Unlike deleteCapture, only Result_OK counts as success here.
    if (!m_host.askSaveLocation(text, folder)) {
        ETrelmResult error = Result_INVALID_RESPONSE;
        if (!TTrelmManager::cancelCapture(task.id, error) || error != Result_OK)
            m_host.showError(couldNotDeleteText());
        return;
    }
    // The chosen folder becomes the stored save location before encoding, so later recordings go
    // there too.
    TAppOptions::instance().vaduStorage = folder;
    ETrelmResult error = Result_INVALID_RESPONSE;
    if (!TTrelmManager::encodeCapture(task.id, movedTo(folder, task.outputPath), error) ||
        error != Result_OK) {
        m_host.showError(TTexts::tr("The recording could not be saved to the new location."));
        deleteCapture(task.id);
    }
    // Each task queued for encoding is sent again with its output moved into the new folder; the
    // results are not checked.
    for (const auto& [id, queued] : TTrelmManager::tasks()) {
        if (queued.state != EncodingQueued)
            continue;
        ETrelmResult ignored = Result_INVALID_RESPONSE;
        TTrelmManager::encodeCapture(id, movedTo(folder, queued.outputPath), ignored);
    }
}

TCaptureActivity::EStopOutcome TCaptureActivity::stopEncode(const QString& id)
{
    TLogger::debug(GeneralLogging, QStringLiteral("User requesting to stop encode. Confirming..."));
    if (!m_host.askYesNo(
            TTexts::tr("Stopping the task will delete the recording. Are you sure you want to delete it?"))) {
        TLogger::debug(GeneralLogging, QStringLiteral("User cancelled."));
        return EStopOutcome::Declined;
    }
    TLogger::debug(GeneralLogging, QStringLiteral("Encode stop confirmed."));
    // The tasks are read again after the question, since the encode may have finished while the
    // user decided.
    const TTrelmTaskCollection tasks = TTrelmManager::tasks();
    if (!findTask(tasks, id)) {
        TLogger::debug(GeneralLogging, QStringLiteral("Encode already completed."));
        m_host.showInfo(TTexts::tr(
            "The encoding has already completed and the file is available in your Recording Save Location."));
        return EStopOutcome::AlreadyCompleted;
    }
    TLogger::debug(GeneralLogging, QStringLiteral("Sending cancelCapture."));
    ETrelmResult error = Result_INVALID_RESPONSE;
    const bool ok = TTrelmManager::cancelCapture(id, error);
    // Result_BAD_STATE_CHANGE also counts as stopped.
    if (!ok || (error != Result_OK && error != Result_BAD_STATE_CHANGE)) {
        TLogger::debug(GeneralLogging,
                       QStringLiteral("Error from cancelCapture: ") + QString::number(int(error)));
        m_host.showError(TTexts::tr("The task could not be stopped."));
        return EStopOutcome::Failed;
    }
    return EStopOutcome::Stopped;
}
