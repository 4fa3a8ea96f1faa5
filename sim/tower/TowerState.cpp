/*
 * Holds a simulated tower's named summary items and its three 32-bit flag words, plus a table that
 * maps flag names onto bit fields of those words. Items are kept as upper-cased name/value pairs
 * in a vector, so lookups are linear scans and summaryLines emits them in insertion order: factory
 * items first, then any that setItem adds. Flags are read and written by name through findFlag,
 * and the matching entry's shift and width pick the bits. resetToDefaults restores the items, flag
 * words, sensoryInitFlags and recordState together, and the constructor calls it.
 */
#include "TowerState.h"

#include <algorithm>
#include <cctype>

namespace towersim {

namespace {

constexpr std::uint32_t bit(int n)
{
    // n must be below 32, or the shift is undefined.
    return std::uint32_t{1} << n;
}

// Factory settings of a tower with a teacher and a student microphone and two audio devices.
const std::vector<std::pair<std::string, std::string>>& defaultItems()
{
    // Built once on first call; resetToDefaults copies the vector, so later setItem calls never
    // alter the defaults. Empty values keep an item present, so hasItem returns true for it, while
    // summaryLines leaves it out.
    static const std::vector<std::pair<std::string, std::string>> items = {
        {"NAME", "Torvik"},
        {"LOCALE", "en-US"},
        {"FWVERSION", "1.45"},
        {"DSPVERSION", "3.02"},
        {"SERIAL", "TV7314-00042"},
        {"CHASERIAL", "T0451220"},
        {"CHBSERIAL", "H0451877"},
        {"CHCSERIAL", ""},
        {"CHDSERIAL", ""},
        {"CHESERIAL", ""},
        {"CHAVERSION", "2.10"},
        {"CHBVERSION", "2.10"},
        {"CHCVERSION", ""},
        {"CHDVERSION", ""},
        {"CHEVERSION", ""},
        {"CHANAME", "Teacher"},
        {"CHBNAME", "Student"},
        {"CHCNAME", ""},
        {"CHDNAME", ""},
        {"CHENAME", ""},
        {"MVOL", "20"},
        {"EXVOL", "15"},
        {"WAVOL", "6"},
        {"WBVOL", "6"},
        {"WCVOL", "6"},
        {"WDVOL", "6"},
        {"WEVOL", "6"},
        {"AAVOL", "16"},
        {"ABVOL", "16"},
        {"ACVOL", "16"},
        {"ADVOL", "16"},
        {"EQAVOL", "0"},
        {"EQBVOL", "0"},
        {"EQCVOL", "0"},
        {"EQDVOL", "0"},
        {"EQEVOL", "0"},
        {"EQFVOL", "0"},
        {"EQGVOL", "0"},
        {"EQHVOL", "0"},
        {"EQIVOL", "0"},
        {"EQJVOL", "0"},
        {"EQKVOL", "0"},
        {"EQLVOL", "0"},
        {"SQATHRESH", "5"},
        {"SQBTHRESH", "5"},
        {"SQCTHRESH", "5"},
        {"SQDTHRESH", "5"},
        {"SQETHRESH", "5"},
        {"AUX1NAME", "Computer"},
        {"AUX2NAME", "DVD"},
        {"AUX3NAME", "Device 3"},
        {"AUX4NAME", "Device 4"},
        {"AUX1ICON", "COMPUTER"},
        {"AUX2ICON", "DVD"},
        {"AUX3ICON", "DEFAULT"},
        {"AUX4ICON", "DEFAULT"},
        {"CLAR", "2"},
        {"KNOB", "2"},
        {"AAATACK", "5"},
        {"AAARELEASE", "5"},
        {"AAAMOUNT", "12"},
    };
    return items;
}

// By the entries in flagLayout these bits are TeacherVoicePriOn, ChannelAActive, ChannelBActive,
// Aux1Active and Aux2Active, which gives 12779552.
constexpr std::uint32_t defaultSysflags = bit(5) | bit(16) | bit(17) | bit(22) | bit(23);
constexpr std::uint32_t defaultStatflags = 0;
// Battery levels sit 3 bits wide at shifts 0, 5, 10, 15 and 20, so this sets channel A to level 5
// and channel B to level 4 (4 << 5 = 128), giving 133. Channels C to E are at zero.
constexpr std::uint32_t defaultBatflags = 5 | (4u << 5);

std::uint32_t& wordOf(TowerState& s, FlagWord w)
{
    // Returns a reference so setFlag can change the chosen word in place; any value other than
    // System or Status selects the battery word.
    return w == FlagWord::System ? s.sysflags : w == FlagWord::Status ? s.statflags : s.batflags;
}

} // namespace

std::string upper(std::string s)
{
    // Each char is cast to unsigned char first, because passing a negative value to std::toupper
    // is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

const std::vector<FlagBit>& flagLayout()
{
    // Entries are not in bit order; only the name is used to find one, so the order matters only
    // for which duplicate name would win.
    static const std::vector<FlagBit> layout = {
        {"Locked", FlagWord::System, 1, 1},
        {"TeacherVoicePriOn", FlagWord::System, 5, 1},
        {"Mute", FlagWord::System, 2, 1},
        {"CommandChannel", FlagWord::System, 3, 1},
        {"Bivox", FlagWord::System, 4, 1},
        {"Chimes", FlagWord::System, 6, 1},
        {"ChannelAActive", FlagWord::System, 16, 1},
        {"ChannelBActive", FlagWord::System, 17, 1},
        {"ChannelCActive", FlagWord::System, 18, 1},
        {"ChannelDActive", FlagWord::System, 19, 1},
        {"ChannelEActive", FlagWord::System, 20, 1},
        {"Aux1Active", FlagWord::System, 22, 1},
        {"Aux2Active", FlagWord::System, 23, 1},
        {"Aux3Active", FlagWord::System, 24, 1},
        {"Aux4Active", FlagWord::System, 25, 1},
        {"ExternaPASpeakerPresent", FlagWord::Status, 5, 1},
        {"PageOverrideModulePresent", FlagWord::Status, 6, 1},
        {"CommsModulePresent", FlagWord::Status, 7, 1},
        {"TriggerMode", FlagWord::Status, 8, 1},
        {"TorvikBoxPresent", FlagWord::Status, 9, 1},
        {"ThreeChannelReceiverPresent", FlagWord::Status, 26, 1},
        {"propChAFeedbackControl", FlagWord::Status, 16, 1},
        {"propChBFeedbackControl", FlagWord::Status, 17, 1},
        {"propChCFeedbackControl", FlagWord::Status, 18, 1},
        {"propChDFeedbackControl", FlagWord::Status, 19, 1},
        {"propChEFeedbackControl", FlagWord::Status, 20, 1},
        {"ChannelABattery", FlagWord::Battery, 0, 3},
        {"ChannelBBattery", FlagWord::Battery, 5, 3},
        {"ChannelCBattery", FlagWord::Battery, 10, 3},
        {"ChannelDBattery", FlagWord::Battery, 15, 3},
        {"ChannelEBattery", FlagWord::Battery, 20, 3},
    };
    return layout;
}

const FlagBit* findFlag(const std::string& name)
{
    const std::string key = upper(name);
    // Every entry name is upper-cased on every call, and the first match wins. The pointer
    // returned refers into the static table, so it stays valid for the whole run.
    for (const FlagBit& f : flagLayout()) {
        if (upper(f.name) == key)
            return &f;
    }
    return nullptr;
}

TowerState::TowerState()
{
    resetToDefaults();
}

void TowerState::resetToDefaults()
{
    m_items = defaultItems();
    sysflags = defaultSysflags;
    statflags = defaultStatflags;
    batflags = defaultBatflags;
    sensoryInitFlags = 0;
    recordState.clear();
}

std::string TowerState::item(const std::string& name) const
{
    const std::string key = upper(name);
    // An unknown name yields an empty string, just like an item stored empty; hasItem tells the
    // two apart.
    for (const auto& [n, v] : m_items) {
        if (n == key)
            return v;
    }
    return {};
}

bool TowerState::hasItem(const std::string& name) const
{
    const std::string key = upper(name);
    return std::any_of(m_items.begin(), m_items.end(), [&](const auto& p) { return p.first == key; });
}

void TowerState::setItem(const std::string& name, const std::string& value)
{
    const std::string key = upper(name);
    // An existing item keeps its place in the order. A new one is appended under its upper-cased
    // name, so it appears last in the summary.
    for (auto& [n, v] : m_items) {
        if (n == key) {
            v = value;
            return;
        }
    }
    m_items.emplace_back(key, value);
}

std::optional<int> TowerState::flag(const std::string& name) const
{
    const FlagBit* f = findFlag(name);
    if (!f)
        return std::nullopt;
    const std::uint32_t word = f->word == FlagWord::System   ? sysflags
                               : f->word == FlagWord::Status ? statflags
                                                             : batflags;
    // Masks the field to its width. For example, ChannelBBattery with batflags 133 gives (133 >>
    // 5) & 7 = 4.
    return int((word >> f->shift) & ((1u << f->width) - 1));
}

bool TowerState::setFlag(const std::string& name, int value)
{
    const FlagBit* f = findFlag(name);
    if (!f)
        return false;
    const std::uint32_t mask = ((1u << f->width) - 1) << f->shift;
    std::uint32_t& word = wordOf(*this, f->word);
    // Only the field's bits change, and the value is cut to its width: setting ChannelABattery to
    // 9 stores 9 & 7 = 1. A negative value wraps on conversion to uint32_t before the mask
    // applies.
    word = (word & ~mask) | ((std::uint32_t(value) << f->shift) & mask);
    return true;
}

std::vector<std::string> TowerState::summaryLines() const
{
    std::vector<std::string> lines;
    for (const auto& [name, value] : m_items) {
        if (!value.empty())
            lines.push_back("#" + name + "=" + value + "#");
    }
    // Flag words are written in decimal; with the defaults, the battery line reads
    // "#batflags=133#".
    lines.push_back("#sysflags=" + std::to_string(sysflags) + "#");
    lines.push_back("#statflags=" + std::to_string(statflags) + "#");
    lines.push_back("#batflags=" + std::to_string(batflags) + "#");
    lines.push_back("#SUMMARYEOT#");
    return lines;
}

} // namespace towersim
