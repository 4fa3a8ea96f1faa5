#pragma once

#include "TowerSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace towersim {

// The simulator's control language, one command a line, for driving a running
// podeska-towersim through its control FIFO or stdin. A leading "@N " picks tower N (default 0).
//
//   plug | unplug | replug | reboot | halt | power-on | bootloader [IMAGE] | bricked on|off
//   notify NAME[=VALUE]          send "$NAME$" / "$NAME=VALUE$" (the tower's state follows it)
//   raw TEXT                     send TEXT; escapes \r \n \t \\ \xHH
//   interject TEXT               send TEXT ahead of what is queued (between chunks of an answer)
//   set NAME VALUE               summary item or flag ("MVOL 12", "Locked 1", "ChannelABattery 3")
//   sensory N                    value behind "SENSORYINIT"
//   delay MS | chunk SIZE [GAP_MS] | rate BYTES_PER_S | silence on|off | silence-next N
//   ignore KEYWORD on|off        e.g. "ignore bootra on": the tower does not react to it
//   timing KEY MS                reboot, bootloader, halt-return, boot-request, boot-retry,
//                                dsp-delay, dsp-gap, dsp-steps, defaults-notices
//                                ("timing bootloader -1": after bootra it stays away until power-on)
//   fail-update BYTES [RESET_MS] | fail-update off
//                                the next transfer stops after BYTES of the image (see
//                                TowerSimulator::failNextUpdateAfter)
//   dsp-final COMPLETE|REBOOT    how the report after a firmware transfer ends
//   add [VID]                    attach another tower (next ttyACM index)
//   remove                       detach and forget the selected tower
//   status                       one line per tower
//   quit
class ControlConsole
{
public:
    explicit ControlConsole(TowerConfig prototype) : m_prototype(std::move(prototype)) {}

    std::vector<std::unique_ptr<TowerSimulator>>& towers() { return m_towers; }
    TowerSimulator& addTower(const std::string& vendorId = {});

    // Runs one line; returns what to print (may be empty). Sets `quit` on "quit".
    std::string execute(const std::string& line, bool& quit);

private:
    TowerConfig m_prototype;
    std::vector<std::unique_ptr<TowerSimulator>> m_towers;
};

std::string unescape(const std::string& text);

} // namespace towersim
