// The checks around a lesson recording: the tower before the countdown, the input level during it.
#include "RecordingChecks.h"

#include <gtest/gtest.h>

namespace {

TTowerCheckMic mic(const char* letter, const char* serial, bool active, int battery)
{
    return {QString::fromLatin1(letter), QString::fromLatin1(serial), active, battery};
}

TEST(TowerCheck, FindingsByTowerState)
{
    const QString muted = QStringLiteral("The device is muted.");
    const QString noTeacher = QStringLiteral("No teacher microphone is on.");
    const auto battery = [](const char* letter) {
        return QStringLiteral("The battery of microphone %1 is almost empty.").arg(QLatin1String(letter));
    };
    struct Case
    {
        const char* name;
        TTowerCheckInput tower;
        QStringList expected;
    };
    const Case cases[] = {
        {"all well", {false, {mic("A", "T0451220", true, 5), mic("B", "H0451877", true, 4)}}, {}},
        {"muted", {true, {mic("A", "T0451220", true, 5)}}, {muted}},
        {"teacher microphone off",
         {false, {mic("A", "T0451220", false, 5), mic("B", "H0451877", true, 4)}},
         {noTeacher}},
        {"only student microphones", {false, {mic("A", "H1", true, 5), mic("B", "", true, 5)}}, {noTeacher}},
        {"no microphones at all", {false, {}}, {noTeacher}},
        {"last bar", {false, {mic("A", "T1", true, 1)}}, {battery("A")}},
        {"empty", {false, {mic("A", "T1", true, 0), mic("B", "H1", true, 0)}}, {battery("A"), battery("B")}},
        {"two bars are not the lowest", {false, {mic("A", "T1", true, 2)}}, {}},
        {"6 and 7 are no reading", {false, {mic("A", "T1", true, 6), mic("B", "T2", true, 7)}}, {}},
        {"an inactive microphone's battery is not looked at",
         {false, {mic("A", "T1", true, 5), mic("C", "H1", false, 0)}},
         {}},
        {"everything at once", {true, {mic("B", "H1", true, 1)}}, {muted, noTeacher, battery("B")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(towerCheckWarnings(c.tower), c.expected);
    }
}

// Level readings as (time in ms, dB or unknown) and the times at which the warning is due.
TEST(SilenceWatch, WarnsOncePerSilentStretch)
{
    constexpr std::optional<int> unknown;
    struct Case
    {
        const char* name;
        std::vector<std::pair<qint64, std::optional<int>>> samples;
        std::vector<qint64> warnings;
    };
    const Case cases[] = {
        {"silent for the whole time",
         {{0, -80}, {500, -80}, {999, -90}, {1000, -80}, {1500, -80}, {5000, -70}},
         {1000}},
        {"the threshold itself is sound", {{0, -60}, {1000, -60}, {2000, -60}}, {}},
        {"sound ends the stretch, the next one warns again",
         {{0, -80}, {1000, -80}, {1200, -20}, {1300, -80}, {2200, -80}, {2300, -80}},
         {1000, 2300}},
        {"sound before the time is up starts over",
         {{0, -80}, {900, -30}, {1000, -80}, {1900, -80}, {2000, -80}},
         {2000}},
        {"no readings are not silence", {{0, unknown}, {1000, unknown}, {5000, unknown}}, {}},
        {"time without readings is not counted",
         {{0, -80}, {900, unknown}, {1500, -80}, {2400, -80}, {2500, -80}},
         {2500}},
        {"a pause in a warned stretch does not warn again",
         {{0, -80}, {1000, -80}, {1100, unknown}, {1200, -80}, {2500, -80}},
         {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSilenceWatch watch;
        watch.settings.silentForMs = 1000;
        std::vector<qint64> warnings;
        for (const auto& [at, level] : c.samples)
            if (watch.sample(level, at))
                warnings.push_back(at);
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST(SilenceWatch, ANewRecordingForgetsTheWarning)
{
    TSilenceWatch watch;
    watch.settings.silentForMs = 1000;
    EXPECT_FALSE(watch.sample(-80, 0));
    EXPECT_TRUE(watch.sample(-80, 1000));
    watch.reset();
    EXPECT_FALSE(watch.warned());
    EXPECT_FALSE(watch.sample(-80, 1100));
    EXPECT_TRUE(watch.sample(-80, 2100));
}

} // namespace
