// Reading the computer's batteries from a power_supply tree under a private device root.
#include "BatteryState.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace {

// One supply folder: attribute name to content (written with the kernel's trailing newline).
using Supply = std::map<QString, QString>;

// Builds the three attributes the reader needs for a battery. Callers add "present" or "scope" to
// model an empty slot or a peripheral's battery.
Supply battery(const char* capacity, const char* status)
{
    return {{QStringLiteral("type"), QStringLiteral("Battery")},
            {QStringLiteral("capacity"), QString::fromLatin1(capacity)},
            {QStringLiteral("status"), QString::fromLatin1(status)}};
}

// Points the device root variable at a temporary folder, so readBatteryState reads a tree built by
// the test. TearDown puts the previous value back.
class BatteryStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The previous value is kept so that TearDown can restore it for later tests.
        m_old = qgetenv("PODESKA_DEVICE_ROOT");
        qputenv("PODESKA_DEVICE_ROOT", m_root.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("PODESKA_DEVICE_ROOT", m_old); }

    // Each call wipes the whole tree and writes a new one, so a case's supplies never carry over
    // into the next case of the table loop.
    void makeSupplies(const std::map<QString, Supply>& supplies)
    {
        QDir folder(m_root.path());
        // removeRecursively also deletes the root folder itself. For the empty map nothing is
        // recreated, which is how the desktop case gets no power_supply folder at all.
        folder.removeRecursively();
        for (const auto& [name, attributes] : supplies) {
            const QString path = m_root.filePath(QStringLiteral("sys/class/power_supply/") + name);
            // mkpath creates the root again along with the missing parents.
            ASSERT_TRUE(QDir().mkpath(path));
            for (const auto& [attribute, content] : attributes) {
                QFile file(path + QLatin1Char('/') + attribute);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The newline is appended to match the kernel's files, so the reader must cope
                // with it when it parses numbers and words.
                file.write(content.toLatin1() + '\n');
            }
        }
    }

    QTemporaryDir m_root;
    QByteArray m_old;
};

TEST_F(BatteryStateTest, ReadsTheBatteriesAndSaysWhenTheyRunLow)
{
    Supply absent = battery("0", "Unknown");
    absent[QStringLiteral("present")] = QStringLiteral("0");
    Supply mouse = battery("5", "Discharging");
    mouse[QStringLiteral("scope")] = QStringLiteral("Device");
    const Supply mains = {{QStringLiteral("type"), QStringLiteral("Mains")},
                          {QStringLiteral("online"), QStringLiteral("1")}};
    // Each case is a supply tree and the expected result. When no battery counts, percent is -1,
    // and present and discharging are both false.
    const struct
    {
        const char* name;
        std::map<QString, Supply> supplies;
        bool present;
        bool discharging;
        int percent;
        // This is isBatteryLow with a limit of 25. In the table it is true only when discharging
        // below the limit: 20 % while charging is not low, and exactly 25 % is not low either.
        bool lowBelow25;
    } cases[] = {
        {"no power_supply folder (a desktop)", {}, false, false, -1, false},
        {"mains only", {{QStringLiteral("AC"), mains}}, false, false, -1, false},
        {"charging at 20 %", {{QStringLiteral("BAT0"), battery("20", "Charging")}}, true, false, 20, false},
        {"discharging at 20 %",
         {{QStringLiteral("BAT0"), battery("20", "Discharging")}},
         true,
         true,
         20,
         true},
        {"discharging at the limit",
         {{QStringLiteral("BAT0"), battery("25", "Discharging")}},
         true,
         true,
         25,
         false},
        {"full, not charging",
         {{QStringLiteral("BAT0"), battery("100", "Not charging")}},
         true,
         false,
         100,
         false},
        // One battery drains while the other, nearly empty, idles: on battery at the lower charge.
        {"two batteries",
         {{QStringLiteral("BAT0"), battery("90", "Discharging")},
          {QStringLiteral("BAT1"), battery("10", "Unknown")}},
         true,
         true,
         10,
         true},
        {"an empty slot does not count",
         {{QStringLiteral("BAT0"), battery("60", "Discharging")}, {QStringLiteral("BAT1"), absent}},
         true,
         true,
         60,
         false},
        {"a wireless mouse's battery does not count",
         {{QStringLiteral("BAT0"), battery("80", "Charging")}, {QStringLiteral("hid-mouse"), mouse}},
         true,
         false,
         80,
         false},
        {"unreadable capacities are skipped",
         {{QStringLiteral("BAT0"), battery("abc", "Discharging")},
          {QStringLiteral("BAT1"), battery("150", "Discharging")},
          {QStringLiteral("BAT2"), battery("70", "Charging")}},
         true,
         false,
         70,
         false},
    };
    // The cases run in one test. SCOPED_TRACE names the failing case, and makeSupplies rebuilds
    // the tree each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeSupplies(c.supplies);
        const TBatteryState state = readBatteryState();
        EXPECT_EQ(state.present, c.present);
        EXPECT_EQ(state.discharging, c.discharging);
        EXPECT_EQ(state.percent, c.percent);
        EXPECT_EQ(isBatteryLow(state, 25), c.lowBelow25);
    }
}

} // namespace
