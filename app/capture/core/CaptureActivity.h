#pragma once

#include "TrelmTypes.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

// The main window's reactions to the recording module's capture list: unfinished recordings
// from an earlier run, recording and encoding errors, a new save location, finished encodings,
// keeping the computer awake, and the activity list. Everything here runs on the UI thread.

// "1 hour 2 minutes 5 seconds" (days counted as hours); "0 seconds" for nothing.
QString formatDuration(std::uint32_t seconds);

// The file-name part of a capture's output path (either separator).
QString captureFileNamePart(const QString& path);

// Background tasks: captures that are neither recording nor paused.
bool isBackgroundTask(ETrelmTaskState state);
int backgroundTaskCount(const TTrelmTaskCollection& tasks);
// The Activity button's picture for a count: 0 to 9, where 9 stands for nine or more.
int activityBadgeIndex(int count);

// What one entry of the activity window shows for a capture.
struct TActivityItemView
{
    QString title;
    QString detail;
    int progress = 0;
    bool progressEnabled = false;
    bool stopEnabled = false;
};
TActivityItemView activityItemView(const TTrelmTask& task);

// The save-location dialog's rule: a drive needs at least 100 MiB free.
inline constexpr qint64 kMinimumSaveLocationFreeBytes = 104857600;
// Why a folder cannot become the save location (empty when it can), checked in the dialog's
// order: it exists, a file can be written in it, its drive has enough free space.
// `freeBytes` < 0 means: ask the file system.
QString saveLocationProblem(const QString& trimmedFolder, qint64 freeBytes = -1);

// The window side of capture activity: messages, questions and the save-location dialog are
// modal; while one is open the manager thread goes on polling.
class ICaptureActivityHost
{
public:
    virtual ~ICaptureActivityHost() = default;
    virtual void bringToFront() = 0;
    virtual void showError(const QString& text) = 0;
    virtual void showInfo(const QString& text) = 0;
    virtual bool askYesNo(const QString& text) = 0;
    // The "Change Output Directory" dialog; true with the chosen folder on OK.
    virtual bool askSaveLocation(const QString& message, QString& newLocation) = 0;
    // A recording stopped on its own: the tower hears of it (with exactly one tower attached).
    virtual void towerRecordingStopped() = 0;
    virtual void setKeepAwake(bool awake) = 0;
    virtual void setCurrentRecordingDuration(std::uint32_t seconds) = 0;
    virtual void updateActivityView() = 0;
};

class TCaptureActivity
{
public:
    explicit TCaptureActivity(ICaptureActivityHost& host) : m_host(host) {}

    // Walks the capture list once. The walk works on ids and states copied at its start and
    // looks each capture up again before acting, because every question lets further polls
    // change the list. A call that arrives while a walk waits on a question is folded into
    // one more walk after it.
    void handleCapturesChanged();

    void finalizeCapture(const QString& id);
    void deleteCapture(const QString& id);
    void handleRecordingError(const TTrelmTask& task);
    void handleEncodingError(const TTrelmTask& task);
    void askNewSaveLocation(const TTrelmTask& task, const QString& message);

    // The stop button of an activity entry, after the window hid itself and marked the entry.
    enum class EStopOutcome
    {
        Declined,
        Stopped,
        Failed,
        AlreadyCompleted,
    };
    EStopOutcome stopEncode(const QString& id);

    // Whether a walk is running (it may be waiting on a question).
    bool isHandling() const { return m_depth > 0; }

private:
    void walkOnce();
    void handleTask(const TTrelmTask& task, bool& keepAwake);

    ICaptureActivityHost& m_host;
    int m_depth = 0;
    bool m_again = false;
};

// A capture id and its state, as a walk copies them.
using TCaptureSnapshot = std::vector<std::pair<QString, ETrelmTaskState>>;
TCaptureSnapshot snapshotOf(const TTrelmTaskCollection& tasks);
