#pragma once

#include "TowerState.h"

#include <functional>
#include <string>
#include <vector>

namespace towersim {

// What a command makes the tower do beyond answering.
enum class TowerAction
{
    None,
    Halt,            // switch off; leaves the USB bus
    Reboot,          // leave the bus and come back with the firmware running
    EnterBootLoader, // leave the bus and come back in the boot loader (argument: image name)
    DefaultsRestored // factory settings are back; the tower announces it with "$SETDEFAULTS$"
};

struct CommandReply
{
    std::vector<std::string> lines; // answer lines, without line ends; empty: no answer
    TowerAction action = TowerAction::None;
    std::string argument;
};

// One row of the tower's command table: a pattern for the whole command line (matched regardless
// of case, without its line end) and what the tower does and answers.
using Captures = std::vector<std::string>; // [0] the whole line, then the pattern's groups

struct CommandRule
{
    const char* pattern;
    std::function<CommandReply(TowerState&, const Captures&)> apply;
};

const std::vector<CommandRule>& commandTable();

// Applies the first matching row. Returns false for a command the tower does not know (it then
// stays silent and changes nothing).
bool interpretCommand(TowerState& state, const std::string& line, CommandReply& reply);

} // namespace towersim
