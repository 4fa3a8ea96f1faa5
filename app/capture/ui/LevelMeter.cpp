/*
 * Shows the input level as a progress bar whose range runs from the floor up to 0, with the
 * reading repeated in its tooltip and accessible description.
 */
#include "LevelMeter.h"

#include <algorithm>

namespace {
constexpr int kFloorDb = -60;
}

TLevelMeter::TLevelMeter(QWidget* parent) : QProgressBar(parent)
{
    setObjectName(QStringLiteral("LevelMeter"));
    setRange(kFloorDb, 0);
    setTextVisible(false);
    setFixedHeight(12);
    setMinimumWidth(90);
    setAccessibleName(tr("Input level"));
    setStyleSheet(
        QStringLiteral("QProgressBar { background: #e4e8ec; border: 1px solid #8a96a3; border-radius: 3px; }"
                       "QProgressBar::chunk { background: #2e8b3a; border-radius: 2px; }"));
    setLevel(std::nullopt);
}

void TLevelMeter::setLevel(std::optional<int> levelDb)
{
    m_level = levelDb;
    // Only the bar is clamped, not the text: -75 dB shows an empty bar with "-75 dB", and +3 dB
    // shows a full one.
    setValue(levelDb ? std::clamp(*levelDb, kFloorDb, 0) : kFloorDb);
    const QString reading = levelDb ? tr("%1 dB").arg(*levelDb) : tr("No reading");
    setAccessibleDescription(reading);
    setToolTip(tr("Input level: %1").arg(reading));
}
