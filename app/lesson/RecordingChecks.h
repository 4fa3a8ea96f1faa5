#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Checks that keep a lesson recording from going wrong unnoticed: the tower looked at before the
// countdown, and the input level watched while recording. Neither ever stops a recording: a voice
// command must not wait for an answer. Nothing here touches a widget.

// What the check before the countdown reads from the tower.
struct TTowerCheckMic
{
    QString letter; // channel A to E
    QString serial; // "T..." is a teacher microphone
    bool active = false;
    int battery = 0; // the tower's level: 0 to 5, 6 and 7 are no reading
};

struct TTowerCheckInput
{
    bool muted = false;
    std::vector<TTowerCheckMic> mics;
};

// The tower's battery levels at or below this count as the lowest: the last bar, or empty.
constexpr int kLowestBatteryLevel = 1;

// One line per finding, in this order: the tower is muted; no teacher microphone is active;
// each active microphone whose battery is at its lowest level. Empty when all is well.
QStringList towerCheckWarnings(const TTowerCheckInput& tower);

// The attached tower's state; empty (nothing to warn about) unless exactly one tower is attached.
std::optional<TTowerCheckInput> readTowerForCheck();

// Watches the input level while a capture records and says when to warn that it has been silent.
// A stretch of silence begins with the first level below the threshold and ends with a level at or
// above it; one warning per stretch, once it has lasted `silentForMs`. Unknown levels (no reading,
// or a module that does not report them) neither count as silence nor end the stretch's warning;
// they restart its clock, so time without readings (a pause) is never counted as silent.
class TSilenceWatch
{
public:
    struct Settings
    {
        // Below -60 dB momentary loudness a classroom microphone picks up nothing but its own
        // noise; speech from across the room still reads around -40 dB.
        int thresholdDb = -60;
        int silentForMs = 60000;
    };
    Settings settings;

    // A reading at `nowMs` (a monotonic clock); true exactly when the warning is due now.
    bool sample(std::optional<int> levelDb, qint64 nowMs);
    // A new recording: forget the stretch and its warning.
    void reset();
    bool warned() const { return m_warned; }

private:
    std::optional<qint64> m_silentSince;
    bool m_warned = false;
};

// The text of the silence warning.
QString silenceWarningText(int silentForMs);
