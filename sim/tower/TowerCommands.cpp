/*
 * Holds the tower's command table and the matcher that applies it. Each row pairs a pattern for a
 * whole command line with a function that updates TowerState and builds a CommandReply of answer
 * lines plus an optional TowerAction. interpretCommand compiles every pattern once, anchored and
 * case-insensitive, keeps them in table order, and runs the first row that matches, so a row
 * placed earlier wins over any later row that could match the same line. Captures reach the row
 * functions as Latin-1 strings, with the whole line first.
 */
#include "TowerCommands.h"

#include <QRegularExpression>
#include <cctype>

namespace towersim {

namespace {

// A reply with one answer line and no action.
CommandReply answer(std::string line)
{
    CommandReply r;
    r.lines.push_back(std::move(line));
    return r;
}

// A reply with no answer lines: the tower stays silent and only acts.
CommandReply act(TowerAction action, std::string argument = {})
{
    CommandReply r;
    r.action = action;
    r.argument = std::move(argument);
    return r;
}

// Numbers are echoed in the tower's own form: decimal, no leading zeros.
std::string number(const std::string& text)
{
    // Parses the leading integer: "007" gives "7", "-3x" gives "-3", and text that stoll rejects
    // or that overflows long long gives "0".
    try {
        return std::to_string(std::stoll(text));
    } catch (...) {
        return "0";
    }
}

// Gives the letter's 1-based position counted from `first`, in either case: "c" with 'A' gives
// "3". Only the first character is read, so the string must not be empty; callers pass a
// one-letter capture.
std::string letterIndex(const std::string& letter, char first)
{
    return std::to_string(std::toupper(static_cast<unsigned char>(letter[0])) - first + 1);
}

// "?NAME=n" stores n under the item NAME and answers n.
CommandReply setNumber(TowerState& s, const std::string& item, const std::string& value)
{
    const std::string n = number(value);
    s.setItem(item, n);
    return answer(n);
}

// "KEYWORD b" sets a flag bit and answers the bit.
CommandReply setBit(TowerState& s, const std::string& flag, const std::string& value)
{
    // Any nonzero value counts as 1, so "5" stores and answers 1; stoll cannot throw here because
    // number always returns a valid integer.
    const int b = std::stoll(number(value)) != 0 ? 1 : 0;
    s.setFlag(flag, b);
    return answer(std::to_string(b));
}

} // namespace

const std::vector<CommandRule>& commandTable()
{
    using M = Captures;
    using S = TowerState;
    // Built on first use and never changed afterwards; interpretCommand pairs its compiled
    // patterns with these rows by position.
    static const std::vector<CommandRule> table = {
        {"summary",
         [](S& s, const M&) {
             // Answers with every line the state's summary produces.
             return CommandReply{s.summaryLines(), TowerAction::None, {}};
         }},
        {"RENAME MVOL (.+)",
         [](S& s, const M& m) {
             // The new master volume name is stored under NAME, while the echo uses the MVolume
             // label.
             s.setItem("NAME", m[1]);
             return answer("MVolume = " + m[1]);
         }},
        {"MUTE ([0-9]+)", [](S& s, const M& m) { return setBit(s, "Mute", m[1]); }},
        {"LOCK ([0-9]+)", [](S& s, const M& m) { return setBit(s, "Locked", m[1]); }},
        {"sleep", [](S&, const M&) { return answer("OK"); }},
        {"\\?MVOL=(-?[0-9]+)",
         [](S& s, const M& m) {
             s.setFlag("Mute", 0); // turning the volume un-mutes the tower
             // The echo is the normalised number: "?MVOL=-05" stores and answers -5.
             return setNumber(s, "MVOL", m[1]);
         }},
        {"\\?(W[A-E]VOL|A[A-D]VOL|EXVOL|EQ[A-L]VOL|CLAR|SQ[A-E]THRESH)=(-?[0-9]+)",
         [](S& s, const M& m) { return setNumber(s, m[1], m[2]); }},
        {"\\?SETKNOB=(-?[0-9]+)", [](S& s, const M& m) { return setNumber(s, "KNOB", m[1]); }},
        {"\\?AAATack=(-?[0-9]+)", [](S& s, const M& m) { return setNumber(s, "AAATACK", m[1]); }},
        {"\\?AAARelease=(-?[0-9]+)", [](S& s, const M& m) { return setNumber(s, "AAARELEASE", m[1]); }},
        {"\\?AAAMount=(-?[0-9]+)", [](S& s, const M& m) { return setNumber(s, "AAAMOUNT", m[1]); }},
        {"rename a([a-d])vol (.+)",
         [](S& s, const M& m) {
             // The aux letter becomes a number in the item name: "rename abvol Desk" stores
             // AUX2NAME and answers "ABVOL = Desk".
             s.setItem("AUX" + letterIndex(m[1], 'A') + "NAME", m[2]);
             return answer("A" + upper(m[1]) + "VOL = " + m[2]);
         }},
        {"icon a([a-d])vol (.+)",
         [](S& s, const M& m) {
             // Numbered like rename: "icon acvol 4" stores 4 under AUX3ICON.
             s.setItem("AUX" + letterIndex(m[1], 'A') + "ICON", m[2]);
             return answer("ICON = " + m[2]);
         }},
        {"COMCH ([0-9]+)",
         [](S& s, const M& m) {
             // Unlike setBit, the answer is the normalised number itself, so "COMCH 2" answers 2
             // while the flag gets 1.
             s.setFlag("CommandChannel", std::stoll(number(m[1])) != 0);
             return answer(number(m[1]));
         }},
        {"BVX ([0-9]+)", [](S& s, const M& m) { return setBit(s, "Bivox", m[1]); }},
        {"AAA ([0-9]+)", [](S& s, const M& m) { return setBit(s, "TeacherVoicePriOn", m[1]); }},
        {"SetFB([A-E]) ([0-9]+)",
         [](S& s, const M& m) { return setBit(s, "propCh" + upper(m[1]) + "FeedbackControl", m[2]); }},
        {"SENSORYINIT",
         [](S& s, const M&) {
             // Values 8 and 9 get the stalled suffix; any other value the plain one.
             const int f = s.sensoryInitFlags;
             return answer(std::to_string(f) + (f == 8 || f == 9 ? ", Sensory stalled" : ", Sensory"));
         }},
        {"ENABLETRIG",
         [](S& s, const M&) { return answer(std::to_string(s.flag("TriggerMode").value_or(0))); }},
        {"ENABLETRIG ([0-9]+)", [](S& s, const M& m) { return setBit(s, "TriggerMode", m[1]); }},
        {"(RECORD|PAUSE|STOP)",
         [](S& s, const M& m) {
             // Only the latest of RECORD, PAUSE and STOP is kept, upper-cased whatever case was
             // sent.
             s.recordState = upper(m[1]);
             return answer("OK");
         }},
        {"HALTSYSTEM", [](S&, const M&) { return act(TowerAction::Halt); }},
        {"REBOOTSYSTEM", [](S&, const M&) { return act(TowerAction::Reboot); }},
        {"SetDefaults",
         [](S& s, const M&) {
             // The reset happens before the action is returned, so the notices sent for
             // DefaultsRestored follow the reset.
             s.resetToDefaults();
             return act(TowerAction::DefaultsRestored);
         }},
        {"bootra (.+)", [](S&, const M& m) { return act(TowerAction::EnterBootLoader, m[1]); }},
    };
    return table;
}

bool interpretCommand(TowerState& state, const std::string& line, CommandReply& reply)
{
    // Compiled once, in table order, so patterns[i] belongs to commandTable()[i]; anchoring means
    // a pattern must cover the whole line, so "MUTE 1x" matches no row.
    static const std::vector<QRegularExpression> patterns = [] {
        std::vector<QRegularExpression> p;
        for (const CommandRule& rule : commandTable()) {
            p.emplace_back(QRegularExpression::anchoredPattern(QString::fromLatin1(rule.pattern)),
                           QRegularExpression::CaseInsensitiveOption);
        }
        return p;
    }();
    // Latin-1 in both directions maps each byte to one character and back, so captures return byte
    // for byte.
    const QString text = QString::fromLatin1(line.data(), qsizetype(line.size()));
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const QRegularExpressionMatch m = patterns[i].match(text);
        if (!m.hasMatch())
            continue;
        Captures captures;
        // Group 0 is the whole line, followed by each group of the pattern.
        for (int g = 0; g <= m.lastCapturedIndex(); ++g)
            captures.push_back(m.captured(g).toLatin1().toStdString());
        // The first matching row is the only one applied.
        reply = commandTable()[i].apply(state, captures);
        return true;
    }
    // An unknown command leaves an empty reply: no answer lines and no action.
    reply = {};
    return false;
}

} // namespace towersim
