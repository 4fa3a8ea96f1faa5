// The device settings, rename and device names windows' rules that need no window.
#include "DeviceNameRules.h"
#include "TowerSettingsValues.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

using namespace DeviceNameRules;
using namespace TowerSettingsValues;

// Checks the window-free rules behind the name fields and settings pages. These cover which keys
// and pasted characters a device name accepts, the remaining-characters text, and the mapping
// between icon names and list indexes. They also cover the order of name and icon writes, the
// range command-line switch, the fade-up table, the module list and the not-saved message. Each
// test feeds fixed inputs to one function and compares the result, looping over a table where
// several cases share a rule.
TEST(DeviceNameRules, KeyFilterTakesPrintableAsciiButTheDoubleQuoteAndFiveControlKeys)
{
    const QSet<int> controls = {1, 3, 8, 22, 24};
    // Runs up to 299, so values past the ASCII range are checked and must be refused.
    for (int key = 0; key < 300; ++key) {
        // Printable ASCII from space to tilde except the double quote, or one of the listed
        // control codes.
        const bool expected = (key >= 32 && key <= 126 && key != '"') || controls.contains(key);
        EXPECT_EQ(isAcceptedKey(char16_t(key)), expected) << "key " << key;
    }
    // Letters outside ASCII are refused, even printable ones.
    EXPECT_FALSE(isAcceptedKey(u'é'));
    EXPECT_FALSE(isAcceptedKey(u'\u20ac'));
}

TEST(DeviceNameRules, PastedTextKeepsOnlyWhatTheKeysWouldTake)
{
    struct Case
    {
        QString pasted;
        QString kept;
        bool dropped;
    };
    const Case cases[] = {
        {QStringLiteral("Room 12"), QStringLiteral("Room 12"), false},
        {QStringLiteral("\"DVD\""), QStringLiteral("DVD"), true},
        {QStringLiteral("Caf\u00e9\tTV\n"), QStringLiteral("CafTV"), true},
        // The control keys are keys, not characters of a name.
        {QString(QChar(22)) + QStringLiteral("x"), QStringLiteral("x"), true},
        {QString(), QString(), false},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected flag, so a function that never sets it fails.
        bool dropped = !c.dropped;
        EXPECT_EQ(filteredText(c.pasted, &dropped), c.kept) << c.pasted.toStdString();
        EXPECT_EQ(dropped, c.dropped) << c.pasted.toStdString();
    }
}

TEST(DeviceNameRules, CounterIsSingularOnlyForOneCharacterLeft)
{
    // The argument is the count already used: 11 of 12 leaves 1, the only singular wording.
    EXPECT_EQ(remainingText(0), QStringLiteral("12 Characters Remaining"));
    EXPECT_EQ(remainingText(10), QStringLiteral("2 Characters Remaining"));
    EXPECT_EQ(remainingText(11), QStringLiteral("1 Character Remaining"));
    EXPECT_EQ(remainingText(12), QStringLiteral("0 Characters Remaining"));
}

TEST(DeviceNameRules, IconNamesMapBothWaysAndUnknownNamesAreTheDefault)
{
    const std::pair<QString, int> stored[] = {
        {QStringLiteral("DEFAULT"), 0},
        {QStringLiteral("dvd"), 1},
        {QStringLiteral("Mp3"), 2},
        {QStringLiteral("CD"), 3},
        {QStringLiteral("tv"), 4},
        {QStringLiteral("COMPUTER"), 5},
        {QString(), 0},
        {QStringLiteral("RADIO"), 0},
        {QStringLiteral(" DVD"), 0},
    };
    // Matching ignores case but not spaces, so " DVD" gives 0, as an empty or unknown name does.
    for (const auto& [name, index] : stored)
        EXPECT_EQ(auxIconIndex(name), index) << name.toStdString();
    // Names and indexes round-trip for every valid index 0 to 5.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(auxIconIndex(auxIconName(i)), i);
    // Indexes outside 0 to 5 name the default icon.
    EXPECT_EQ(auxIconName(6), QStringLiteral("DEFAULT"));
    EXPECT_EQ(auxIconName(-1), QStringLiteral("DEFAULT"));
}

TEST(DeviceNameRules, WritesAlternateNameAndIconDeviceByDevice)
{
    // Device numbers start at 1, and each device's name write (false) precedes its icon write
    // (true).
    const auto writes = auxDeviceWrites({"A", "B", "C", "Device 4"}, {"DVD", "CD", "TV", "DEFAULT"});
    const std::vector<TAuxDeviceWrite> expected = {
        {1, false, "A"}, {1, true, "DVD"}, {2, false, "B"},        {2, true, "CD"},
        {3, false, "C"}, {3, true, "TV"},  {4, false, "Device 4"}, {4, true, "DEFAULT"},
    };
    EXPECT_EQ(writes, expected);
}

TEST(TowerSettingsValues, RangeSwitchWithDashOrSlashInAnyCase)
{
    // A switch must follow the first argument, start with a single dash or slash, and spell range
    // exactly, in any case.
    const std::pair<QStringList, bool> cases[] = {
        {{"podeska", "-range"}, true},         {{"podeska", "/RANGE"}, true},
        {{"podeska", "-mfg", "/Range"}, true}, {{"podeska"}, false},
        {{"podeska", "range"}, false},         {{"podeska", "--range"}, false},
        {{"podeska", "-ranges"}, false},       {{"-range"}, false}, // the program itself is no switch
    };
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(hasRangeSwitch(arguments), expected) << arguments.join(' ').toStdString();
}

TEST(TowerSettingsValues, FadeUpTable)
{
    // Only 3000 and 5000 pick the faster choices; the other stored values listed, including 0,
    // fall back to Fast.
    const std::pair<int, EFadeUp> stored[] = {
        {3000, FadeUpFastest}, {5000, FadeUpFaster}, {7000, FadeUpFast},
        {4000, FadeUpFast},    {0, FadeUpFast},      {5, FadeUpFast},
    };
    for (const auto& [release, choice] : stored)
        EXPECT_EQ(fadeUpChoice(release), choice) << release;
    EXPECT_EQ(fadeUpMilliseconds(FadeUpFast), 7000);
    EXPECT_EQ(fadeUpMilliseconds(FadeUpFaster), 5000);
    EXPECT_EQ(fadeUpMilliseconds(FadeUpFastest), 3000);
}

TEST(TowerSettingsValues, ModulesAreListedInTheirOwnOrder)
{
    const QSet<QString> all = {"ThreeChannelReceiverPresent", "CommsModulePresent", "ExternaPASpeakerPresent",
                               "PageOverrideModulePresent"};
    // With all four flags set, the entries follow the function's own fixed order, not the order of
    // the set.
    EXPECT_EQ(installedModules([&](const QString& p) { return all.contains(p); }),
              QStringList({"Speaker Expansion Module", "Page Override Module", "Control / Network Module",
                           "Channel Expansion Module"}));
    EXPECT_EQ(installedModules([](const QString& p) {
                  return p == "ThreeChannelReceiverPresent" || p == "CommsModulePresent";
              }),
              QStringList({"Control / Network Module", "Channel Expansion Module"}));
    // With no flag set, the list is empty.
    EXPECT_TRUE(installedModules([](const QString&) { return false; }).isEmpty());
}

TEST(TowerSettingsValues, RefusedSettingMessageNamesTheSupportPage)
{
    // The support address is embedded unchanged, just before " for support.".
    EXPECT_EQ(
        settingNotSavedText(QStringLiteral("https://example.test/")),
        QStringLiteral("The setting could not be saved to the device. Disconnect the device from the USB "
                       "cable, reconnect it, and try again. If you continue to have problems, please visit "
                       "https://example.test/ for support."));
}

} // namespace
