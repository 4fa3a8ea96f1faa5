/*
 * Interprets one line of the simulator's control console at a time and applies it to the
 * TowerSimulator objects the console owns. execute strips blanks and comments, reads an optional
 * @N tower index, splits the command from its arguments and dispatches it. quit, add and status
 * work without a tower; every other command needs tower N to exist. Replies are text: empty on
 * success, a line starting with error: on failure, or the listing for add and status.
 */
#include "ControlCommands.h"

#include <cctype>
#include <sstream>

namespace towersim {

namespace {

// Accepts only text that is entirely a number: 12x gives false, and stoi's exceptions for no
// digits or an out-of-range value give false too.
bool toInt(const std::string& text, int& value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

const char* modeName(TowerMode m)
{
    return m == TowerMode::Firmware ? "firmware" : m == TowerMode::BootLoader ? "boot-loader" : "unplugged";
}

} // namespace

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is copied as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 't')
            out += '\t';
        else if (c == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

TowerSimulator& ControlConsole::addTower(const std::string& vendorId)
{
    TowerConfig config = m_prototype;
    if (!vendorId.empty())
        config.identity.vendorId = vendorId;
    // Towers after the first get -N appended to the prototype's serial, N being their position
    // from 1: with serial S the second tower has S-2, while the first keeps S.
    config.identity.serial += "-" + std::to_string(m_towers.size() + 1);
    if (m_towers.empty())
        config.identity.serial = m_prototype.identity.serial;
    if (m_prototype.logSink) {
        // n is the tower count before the push, which is the new tower's index.
        config.logSink = [sink = m_prototype.logSink, n = m_towers.size()](const std::string& line) {
            sink("[tower " + std::to_string(n) + "] " + line);
        };
    }
    m_towers.push_back(std::make_unique<TowerSimulator>(config));
    return *m_towers.back();
}

std::string ControlConsole::execute(const std::string& input, bool& quit)
{
    std::string line = input;
    // Trailing CR, LF and spaces are trimmed, then leading spaces; an empty line or one starting
    // with # does nothing.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos || line[start] == '#')
        return {};
    line = line.substr(start);

    // Without @N commands go to tower 0; @N must be followed by a space and a command.
    std::size_t which = 0;
    if (line[0] == '@') {
        const std::size_t sp = line.find(' ');
        int n = 0;
        if (sp == std::string::npos || !toInt(line.substr(1, sp - 1), n) || n < 0)
            return "error: expected @N followed by a command";
        which = std::size_t(n);
        line = line.substr(line.find_first_not_of(' ', sp));
    }
    const std::size_t sp = line.find(' ');
    const std::string cmd = line.substr(0, sp);
    const std::string rest =
        sp == std::string::npos ? std::string() : line.substr(line.find_first_not_of(' ', sp));
    std::istringstream args(rest);
    std::string a, b;
    // a and b are the first two words of the arguments; rest keeps all of them, spaces included,
    // for commands that take free text.
    args >> a >> b;

    if (cmd == "quit") {
        quit = true;
        return {};
    }
    if (cmd == "add") {
        TowerSimulator& t = addTower(a);
        return "tower " + std::to_string(m_towers.size() - 1) + " at " + t.devicePath();
    }
    if (cmd == "status") {
        std::string out;
        for (std::size_t i = 0; i < m_towers.size(); ++i) {
            TowerSimulator& t = *m_towers[i];
            out += "tower " + std::to_string(i) + ": " + modeName(t.mode()) + " " + t.devicePath() +
                   " commands=" + std::to_string(t.receivedCommands().size()) + "\n";
        }
        return out;
    }
    // Every command below needs the chosen tower to exist.
    if (which >= m_towers.size())
        return "error: no tower " + std::to_string(which);
    TowerSimulator& t = *m_towers[which];
    int n = 0;

    if (cmd == "plug")
        return t.plug() ? std::string() : "error: " + t.lastError();
    if (cmd == "power-on")
        return t.powerOn() ? std::string() : "error: " + t.lastError();
    if (cmd == "unplug")
        t.unplug();
    else if (cmd == "replug")
        t.replug();
    else if (cmd == "reboot")
        t.reboot();
    else if (cmd == "halt")
        t.halt();
    else if (cmd == "bootloader")
        t.enterBootLoader(a);
    else if (cmd == "bricked")
        t.setStartInBootLoader(a == "on" || a == "1");
    else if (cmd == "remove") {
        // Destroys the simulator; the towers after it move down one index.
        m_towers.erase(m_towers.begin() + long(which));
    } else if (cmd == "notify" && !a.empty()) {
        // notify NAME=VALUE splits at the first equals sign; without one the whole text is the
        // notification.
        const std::size_t eq = rest.find('=');
        if (eq == std::string::npos)
            t.sendNotification(rest);
        else
            t.sendNotification(rest.substr(0, eq), rest.substr(eq + 1));
    } else if (cmd == "raw" && !rest.empty())
        t.sendRaw(unescape(rest));
    else if (cmd == "interject" && !rest.empty())
        t.interject(unescape(rest));
    else if (cmd == "set" && !a.empty() && !b.empty()) {
        // A known flag name with an integer value sets the flag; otherwise the item gets
        // everything after the name, inner spaces kept.
        if (findFlag(a) && toInt(b, n))
            t.setFlag(a, n);
        else
            t.setItem(a, rest.substr(rest.find_first_not_of(' ', a.size())));
    } else if (cmd == "sensory" && toInt(a, n))
        t.setSensoryInitFlags(n);
    else if (cmd == "delay" && toInt(a, n))
        t.setAnswerDelay(n);
    else if (cmd == "chunk" && toInt(a, n) && n >= 0) {
        int gap = 0;
        if (!b.empty() && !toInt(b, gap))
            return "error: chunk SIZE [GAP_MS]";
        t.setChunking(std::size_t(n), gap);
    } else if (cmd == "rate" && toInt(a, n))
        t.setByteRate(n);
    else if (cmd == "silence" && (a == "on" || a == "off"))
        t.setSilent(a == "on");
    else if (cmd == "dsp-final" && !a.empty()) {
        TowerTiming tm = t.timing();
        tm.dspUpdateFinal = a;
        t.setTiming(tm);
    } else if (cmd == "ignore" && !a.empty() && (b == "on" || b == "off"))
        t.ignoreCommand(a, b == "on");
    else if (cmd == "silence-next" && toInt(a, n))
        t.silenceNext(n);
    else if (cmd == "fail-update" && a == "off")
        t.failNextUpdateAfter(-1);
    else if (cmd == "fail-update" && toInt(a, n) && n >= 0) {
        // RESET_MS is optional and stays -1 when absent; fail-update off disarms with -1.
        int reset = -1;
        if (!b.empty() && !toInt(b, reset))
            return "error: fail-update BYTES [RESET_MS] | fail-update off";
        t.failNextUpdateAfter(n, reset);
    } else if (cmd == "timing" && toInt(b, n)) {
        // Edits a copy of the timing and applies it only when the name is known, so an unknown
        // name changes nothing.
        TowerTiming tm = t.timing();
        if (a == "reboot")
            tm.rebootDelayMs = n;
        else if (a == "bootloader")
            tm.bootLoaderDelayMs = n;
        else if (a == "halt-return")
            tm.haltReturnMs = n;
        else if (a == "boot-request")
            tm.bootRequestIntervalMs = n;
        else if (a == "boot-retry")
            tm.bootLoaderRetryMs = n;
        else if (a == "dsp-delay")
            tm.dspUpdateDelayMs = n;
        else if (a == "dsp-gap")
            tm.dspUpdateGapMs = n;
        else if (a == "dsp-steps")
            tm.dspUpdateSteps = n;
        else if (a == "defaults-notices")
            tm.setDefaultsNotices = n;
        else
            return "error: unknown timing " + a;
        t.setTiming(tm);
    } else
        return "error: cannot read \"" + line + "\"";
    return {};
}

} // namespace towersim
