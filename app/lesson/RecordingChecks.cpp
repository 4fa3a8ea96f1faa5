/*
 * Turns tower readings into the warnings shown before a countdown, and decides from input levels
 * when a silence warning is due. readTowerForCheck gathers what towerCheckWarnings judges;
 * TSilenceWatch remembers when the current silent stretch began and whether it has already warned.
 */
#include "RecordingChecks.h"

#include "MicUtils.h"
#include "MixerMapping.h"
#include "TowerManager.h"

#include <QCoreApplication>

namespace {

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(RecordingChecks)
};

} // namespace

QStringList towerCheckWarnings(const TTowerCheckInput& tower)
{
    QStringList lines;
    if (tower.muted)
        lines << TTexts::tr("The device is muted.");
    bool teacher = false;
    for (const TTowerCheckMic& mic : tower.mics)
        teacher = teacher || (mic.active && micTypeFromSerial(mic.serial) == EMicType::Teacher);
    if (!teacher)
        lines << TTexts::tr("No teacher microphone is on.");
    // A level of 0 or 1 warns; negative levels and the no-reading levels 6 and 7 stay quiet, as do
    // inactive microphones.
    for (const TTowerCheckMic& mic : tower.mics)
        if (mic.active && mic.battery >= 0 && mic.battery <= kLowestBatteryLevel)
            lines << TTexts::tr("The battery of microphone %1 is almost empty.").arg(mic.letter);
    return lines;
}

std::optional<TTowerCheckInput> readTowerForCheck()
{
    if (TTowerManager::numTowersConnected() != 1)
        return std::nullopt;
    TTowerCheckInput tower;
    tower.muted = TTowerManager::intValue(QStringLiteral("Mute")) != 0;
    for (int channel = 0; channel < 5; ++channel) { // A to E
        TTowerCheckMic mic;
        mic.letter = MixerMapping::channelLetter(channel);
        mic.serial = TTowerManager::strValue(MixerMapping::channelSerialProperty(channel));
        mic.active = TTowerManager::intValue(MixerMapping::channelActiveProperty(channel)) != 0;
        mic.battery = TTowerManager::intValue(QStringLiteral("Channel%1Battery").arg(mic.letter));
        tower.mics.push_back(mic);
    }
    return tower;
}

bool TSilenceWatch::sample(std::optional<int> levelDb, qint64 nowMs)
{
    if (!levelDb) {
        m_silentSince.reset();
        return false;
    }
    // A reading at or above the threshold ends the stretch and clears the warning, so the next
    // silence can warn again.
    if (*levelDb >= settings.thresholdDb) {
        m_silentSince.reset();
        m_warned = false;
        return false;
    }
    if (!m_silentSince)
        m_silentSince = nowMs;
    // Example with 60000 ms: silence that starts at 1000 warns at the first sample at or after
    // 61000, then stays quiet until sound returns.
    if (m_warned || nowMs - *m_silentSince < settings.silentForMs)
        return false;
    m_warned = true;
    return true;
}

void TSilenceWatch::reset()
{
    m_silentSince.reset();
    m_warned = false;
}

QString silenceWarningText(int silentForMs)
{
    // Rounds up to whole seconds: 60000 gives 60, 1500 gives 2.
    const int seconds = (silentForMs + 999) / 1000;
    // English chooses its form here, so the text reads right without a translation loaded.
    if (seconds == 1)
        return TTexts::tr("No sound has reached the recording for 1 second. Check the microphone and the "
                          "recording input.");
    return TTexts::tr("No sound has reached the recording for %1 seconds. Check the microphone and the "
                      "recording input.")
        .arg(seconds);
}
