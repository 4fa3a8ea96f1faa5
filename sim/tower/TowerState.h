#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace towersim {

// Which of the tower's three flag words a named flag lives in.
enum class FlagWord
{
    System,
    Status,
    Battery
};

// One named flag: a single bit, or for batteries a 3-bit level.
struct FlagBit
{
    const char* name;
    FlagWord word;
    int shift;
    int width; // 1 for a Boolean, 3 for a battery level
};

// The flag layout the program decodes, as the tower encodes it.
const std::vector<FlagBit>& flagLayout();
const FlagBit* findFlag(const std::string& name); // case-insensitive

// Everything the tower knows about itself: the summary items (name -> value, in the order the
// summary sends them) and the three flag words. Plain data; the simulator guards it with its lock.
class TowerState
{
public:
    TowerState(); // factory defaults

    void resetToDefaults();

    // Summary items. Names compare case-insensitively and are stored in upper case, except the
    // ones the tower spells its own way (none today). An empty value is kept but left out of the
    // summary, because an item needs at least one character.
    std::string item(const std::string& name) const;
    bool hasItem(const std::string& name) const;
    void setItem(const std::string& name, const std::string& value);
    const std::vector<std::pair<std::string, std::string>>& items() const { return m_items; }

    // Flags by name ("Locked", "TriggerMode", "ChannelBBattery", ...). Unknown names return false.
    std::optional<int> flag(const std::string& name) const;
    bool setFlag(const std::string& name, int value);

    std::uint32_t sysflags = 0;
    std::uint32_t statflags = 0;
    std::uint32_t batflags = 0;

    // Value behind "SENSORYINIT"; 8 and 9 are the recogniser's stalled states.
    int sensoryInitFlags = 0;

    // Last of "RECORD", "PAUSE", "STOP" received (empty before any).
    std::string recordState;

    // The answer to "summary": one "#NAME=value#" line per non-empty item, the three flag words,
    // then "#SUMMARYEOT#".
    std::vector<std::string> summaryLines() const;

private:
    std::vector<std::pair<std::string, std::string>> m_items;
};

std::string upper(std::string s);

} // namespace towersim
