/*
 * Builds the text of every tower command and the table of answer rules that tells the receive side
 * how each answer looks and where its value goes. Each builder pairs the command text, ended by
 * one CR, with a tag, and the tag's low 8 bits pick the rule row. A builder whose property name
 * depends on its argument passes that name along as pendingPropertyId, for rules whose own
 * property is empty. The rules are built once, on the first lookup, and only read after that.
 */
#include "TowerCommands.h"

#include <array>

namespace {

// make appends this to every command, so each command ends in a CR alone.
const QString CR = QStringLiteral("\r");

QString bit(bool b)
{
    // Booleans go out as the digits "1" and "0".
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Names, icons and letters are inserted into command text; a line end inside one would end the
// command early and start another.
QString oneLine(QString text)
{
    // The argument is taken by value, so the caller's text is untouched; "Room\r\n4" becomes
    // "Room4".
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QChar letterFrom(QChar first, int index)
{
    // Adds index to the code unit without bounds: 'A' with 2 gives 'C', but index -1 gives '@'.
    return QChar(char16_t(first.unicode() + index));
}

// Channel numbers 1 to 4 are A to D; every other number is E.
QChar feedbackChannelLetter(int channel)
{
    // Example: 2 gives 'B', while 0 and 5 both give 'E'.
    return (channel >= 1 && channel <= 4) ? letterFrom(QLatin1Char('A'), channel - 1) : QLatin1Char('E');
}

TTowerCommand make(const QString& text, int tag, const QString& pendingPropertyId = QString())
{
    // pendingPropertyId stays empty unless given, so the rule's own property is used.
    return {text + CR, tag, pendingPropertyId};
}

TTowerCommand setValue(const QString& property, int value, int tag, bool pending)
{
    // "MVOL" and 40 give "?MVOL=40\r"; with pending set, the property name itself becomes
    // pendingPropertyId.
    return make(QLatin1Char('?') + property + QLatin1Char('=') + QString::number(value), tag,
                pending ? property : QString());
}

TTowerAnswerRule numberRule(const QString& property, const QString& debugName, bool signedValue = false)
{
    TTowerAnswerRule rule;
    rule.kind = ETowerAnswerKind::IntegerAnswer;
    // The whole line must be digits, with one leading minus only for signed values, so the line
    // "40" matches but "MVOL=40" does not.
    rule.pattern = towerPattern(signedValue ? QStringLiteral("^(-?[0-9]+)$") : QStringLiteral("^([0-9]+)$"));
    // Matching only complete lines keeps "4" from being taken while "40" is still arriving.
    rule.needsLineEnd = true;
    rule.property = property;
    rule.debugLine = QStringLiteral("Tower: ") + debugName + QStringLiteral(" Resp: ");
    // The debug line ends in " Resp: " and the captured value is added after it.
    rule.debugWithValue = true;
    return rule;
}

TTowerAnswerRule textRule(const QString& pattern, const QString& property, const QString& debugName)
{
    TTowerAnswerRule rule;
    rule.kind = ETowerAnswerKind::TextAnswer;
    // The first capture group of the caller's pattern becomes the stored text.
    rule.pattern = towerPattern(pattern);
    rule.needsLineEnd = true;
    rule.property = property;
    rule.debugLine = QStringLiteral("Tower: ") + debugName + QStringLiteral(" Resp: ");
    rule.debugWithValue = true;
    return rule;
}

TTowerAnswerRule anyChunkRule(const QString& debugLine)
{
    TTowerAnswerRule rule;
    // No pattern or property: the first line of whatever arrives completes the command and nothing
    // is stored.
    rule.kind = ETowerAnswerKind::AnyChunk;
    rule.debugLine = debugLine;
    return rule;
}

TTowerAnswerRule triggerRule(const QString& debugLine, bool withValue)
{
    TTowerAnswerRule rule;
    rule.kind = ETowerAnswerKind::IntegerAnswer;
    // Unanchored and without needsLineEnd, so the first run of 0 and 1 digits anywhere in the
    // buffer is taken at once, even before its line ends.
    rule.pattern = towerPattern(QStringLiteral("([0-1]+)"));
    rule.property = QStringLiteral("TriggerMode");
    // The value goes to TriggerMode, and listeners are told at once.
    rule.notifyChange = true;
    rule.debugLine = debugLine;
    rule.debugWithValue = withValue;
    return rule;
}

std::array<TTowerAnswerRule, 256> buildRules()
{
    // Rows no builder fills keep the default kind None: tags 11 and 18, HaltSystem, RebootSystem
    // and every row from 32 to 255.
    std::array<TTowerAnswerRule, 256> rules;

    TTowerAnswerRule& summary = rules[TowerTag::Summary];
    summary.kind = ETowerAnswerKind::Summary;
    // findTowerAnswer finds a summary through towerSummaryEnd and does not read this pattern.
    summary.pattern = towerPattern(QStringLiteral("#SUMMARYEOT#"));
    summary.debugLine = QStringLiteral("Tower: Summary Resp: OK");

    // The answer line reads "MVolume = <name>"; the name is stored under NAME and listeners are
    // told at once.
    rules[TowerTag::SetTowerName] =
        textRule(QStringLiteral("^MVolume\\ =\\ (.+)$"), QStringLiteral("NAME"), QStringLiteral("SetName"));
    rules[TowerTag::SetTowerName].notifyChange = true;
    rules[TowerTag::SetMute] = numberRule(QStringLiteral("Mute"), QStringLiteral("SetMute"));
    rules[TowerTag::SetLocked] = numberRule(QStringLiteral("Locked"), QStringLiteral("SetLocked"));
    rules[TowerTag::Sleep] = anyChunkRule(QStringLiteral("Tower: Sleep Resp"));
    rules[TowerTag::SetMasterVolume] = numberRule(QStringLiteral("MVOL"), QStringLiteral("SetMasterVolume"));
    // A confirmed master volume also clears Mute.
    rules[TowerTag::SetMasterVolume].clearsMute = true;
    // An empty property means the value is stored under the command's pendingPropertyId, here
    // "W<channel>VOL".
    rules[TowerTag::SetChannelVolume] = numberRule(QString(), QStringLiteral("SetChannelVolume"));
    rules[TowerTag::SetDeviceVolume] = numberRule(QString(), QStringLiteral("SetDeviceVolume"));
    rules[TowerTag::SetEXVolume] = numberRule(QStringLiteral("EXVOL"), QStringLiteral("SetEXVolume"));
    // Signed, so an answer carrying a minus sign still matches.
    rules[TowerTag::SetEQBand] = numberRule(QString(), QStringLiteral("SetEQBand"), true);
    rules[TowerTag::SetClarivoLevel] = numberRule(QStringLiteral("CLAR"), QStringLiteral("SetClarivoLevel"));
    // Aux names come back as "AAVOL = <name>" through "AEVOL = <name>"; the property is the
    // command's "AUX<n>NAME".
    rules[TowerTag::SetAuxDeviceName] =
        textRule(QStringLiteral("^A[A-E]VOL\\ =\\ (.+)$"), QString(), QStringLiteral("SetAuxDeviceName"));
    rules[TowerTag::SetAuxDeviceIcon] =
        textRule(QStringLiteral("^ICON\\ =\\ (.+)$"), QString(), QStringLiteral("SetAuxDeviceIcon"));
    // Stored under CommandChannel, although the command is sent as "COMCH".
    rules[TowerTag::SetVoiceCommandChannel] =
        numberRule(QStringLiteral("CommandChannel"), QStringLiteral("SetVoiceCommandChannel"));
    rules[TowerTag::SetVoiceCommandTolerance] =
        numberRule(QStringLiteral("KNOB"), QStringLiteral("SetVoiceCommandTolerance"));
    rules[TowerTag::SetRangeExtenderValue] = numberRule(QString(), QStringLiteral("SetRangeExtenderValue"));
    rules[TowerTag::SetBivox] = numberRule(QStringLiteral("Bivox"), QStringLiteral("SetBivox"));
    rules[TowerTag::SetVoxleadEnabled] =
        numberRule(QStringLiteral("TeacherVoicePriOn"), QStringLiteral("SetVoxleadEnabled"));
    rules[TowerTag::SetVoxleadFadeDown] =
        numberRule(QStringLiteral("AAATACK"), QStringLiteral("SetVoxleadFadeDown"));
    rules[TowerTag::SetVoxleadFadeUp] =
        numberRule(QStringLiteral("AAARELEASE"), QStringLiteral("SetVoxleadFadeUp"));
    rules[TowerTag::SetVoxleadDropDownLevel] =
        numberRule(QStringLiteral("AAAMOUNT"), QStringLiteral("SetVoxleadDropDownLevel"));
    rules[TowerTag::SetFeedbackControl] = numberRule(QString(), QStringLiteral("SetFeedbackControl"));

    TTowerAnswerRule& sensory = rules[TowerTag::GetSensoryInitFlags];
    sensory.kind = ETowerAnswerKind::SensoryFlags;
    // Answers look like "3, Sensory"; the flags are stored under SensoryInitFlags, and listeners
    // are told at once.
    sensory.pattern = towerPattern(QStringLiteral("([0-65535]+), Sensory"));
    sensory.property = QStringLiteral("SensoryInitFlags");
    sensory.notifyChange = true;
    sensory.debugLine = QStringLiteral("Tower: Get Sensory Init Flags Resp: OK");

    // Both trigger rows store into TriggerMode; only the set row appends the value to its debug
    // line.
    rules[TowerTag::GetTriggerMode] = triggerRule(QStringLiteral("Tower: Get Trigger Mode Resp: OK"), false);
    rules[TowerTag::SetTriggerMode] = triggerRule(QStringLiteral("Tower: Set Trigger Mode Resp: "), true);
    // The recording commands are done on any reply and store nothing.
    rules[TowerTag::Record] = anyChunkRule(QStringLiteral("Tower: Record Resp: OK"));
    rules[TowerTag::PauseRecord] = anyChunkRule(QStringLiteral("Tower: Pause Record Resp: OK"));
    rules[TowerTag::StopRecord] = anyChunkRule(QStringLiteral("Tower: Stop Record Resp: OK"));
    return rules;
}

} // namespace

QRegularExpression towerPattern(const QString& pattern)
{
    // (*ANYCRLF) makes CR, LF and CR LF all count as line ends for "^" and "$".
    return QRegularExpression(QStringLiteral("(*ANYCRLF)") + pattern,
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::MultilineOption);
}

QString towerCompleteLines(const QString& buffer)
{
    // Scans backwards for the last CR or LF: "12\r4" gives "12\r", and a buffer with no line end
    // gives an empty string, which no anchored rule matches.
    for (qsizetype i = buffer.size(); i > 0; --i) {
        const QChar c = buffer.at(i - 1);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return buffer.left(i);
    }
    return QString();
}

const TTowerAnswerRule& towerAnswerRule(int tag)
{
    // Built on the first call; C++ runs this static's initialisation once, even when several
    // threads call.
    static const std::array<TTowerAnswerRule, 256> rules = buildRules();
    // Only the low 8 bits choose the row: TowerTag::None (-1) lands on row 255, and a tag of 256
    // lands on Summary's row 0.
    return rules[static_cast<unsigned>(tag) & 0xFFu];
}

namespace TowerCommands {

TTowerCommand summary()
{
    // Sends "summary\r"; the answer is complete once the summary's end is in the buffer.
    return make(QStringLiteral("summary"), TowerTag::Summary);
}

TTowerCommand setTowerName(const QString& newName)
{
    // The name "Room 4" gives "RENAME MVOL Room 4\r".
    return make(QStringLiteral("RENAME MVOL ") + oneLine(newName), TowerTag::SetTowerName);
}

TTowerCommand setMute(bool state)
{
    return make(QStringLiteral("MUTE ") + bit(state), TowerTag::SetMute);
}

TTowerCommand setLocked(bool state)
{
    return make(QStringLiteral("LOCK ") + bit(state), TowerTag::SetLocked);
}

TTowerCommand setSleep()
{
    return make(QStringLiteral("sleep"), TowerTag::Sleep);
}

TTowerCommand setMasterVolume(int volume)
{
    // No pending name: the MVOL rule carries the property itself.
    return setValue(QStringLiteral("MVOL"), volume, TowerTag::SetMasterVolume, false);
}

TTowerCommand setChannelVolume(const QString& channel, int volume)
{
    // Channel "B" and 30 give "?WBVOL=30\r", with WBVOL as the property the answer goes to.
    return setValue(QLatin1Char('W') + oneLine(channel) + QStringLiteral("VOL"), volume,
                    TowerTag::SetChannelVolume, true);
}

TTowerCommand setDeviceVolume(const QString& channel, int volume)
{
    // Channel "E" uses EXVOL; any other channel c gives "A<c>VOL", so "B" gives ABVOL.
    const QString property = channel == QLatin1String("E")
                                 ? QStringLiteral("EXVOL")
                                 : QLatin1Char('A') + oneLine(channel) + QStringLiteral("VOL");
    return setValue(property, volume, TowerTag::SetDeviceVolume, true);
}

TTowerCommand setEXVolume(int volume)
{
    return setValue(QStringLiteral("EXVOL"), volume, TowerTag::SetEXVolume, false);
}

TTowerCommand setEQBand(int band, int volume)
{
    // band counts from 0: band 0 is EQAVOL and band 2 is EQCVOL.
    return setValue(QStringLiteral("EQ") + letterFrom(QLatin1Char('A'), band) + QStringLiteral("VOL"), volume,
                    TowerTag::SetEQBand, true);
}

TTowerCommand setClarivoLevel(int value)
{
    return setValue(QStringLiteral("CLAR"), value, TowerTag::SetClarivoLevel, false);
}

TTowerCommand setAuxDeviceName(int deviceNum, const QString& devName)
{
    // deviceNum counts from 1: device 2 named "TV" sends "rename abvol TV\r", and the answer is
    // stored under AUX2NAME.
    return make(QStringLiteral("rename a") + letterFrom(QLatin1Char('A'), deviceNum - 1) +
                    QStringLiteral("vol ") + oneLine(devName),
                TowerTag::SetAuxDeviceName, QStringLiteral("AUX%1NAME").arg(deviceNum));
}

TTowerCommand setAuxDeviceIcon(int deviceNum, const QString& iconName)
{
    // Same letter scheme as the name; the answer goes to AUX<n>ICON.
    return make(QStringLiteral("icon a") + letterFrom(QLatin1Char('A'), deviceNum - 1) +
                    QStringLiteral("vol ") + oneLine(iconName),
                TowerTag::SetAuxDeviceIcon, QStringLiteral("AUX%1ICON").arg(deviceNum));
}

TTowerCommand setVoiceCommandChannel(int value)
{
    // Sent as "COMCH <n>" rather than in the "?" form; the answer is stored under CommandChannel.
    return make(QStringLiteral("COMCH ") + QString::number(value), TowerTag::SetVoiceCommandChannel);
}

TTowerCommand setVoiceCommandTolerance(int value)
{
    // Sent as SETKNOB; the answer is stored under KNOB.
    return setValue(QStringLiteral("SETKNOB"), value, TowerTag::SetVoiceCommandTolerance, false);
}

TTowerCommand setRangeExtenderValue(const QString& channel, int value)
{
    // Channel "A" gives "?SQATHRESH=<value>\r", and the answer goes to SQATHRESH.
    return setValue(QStringLiteral("SQ") + oneLine(channel) + QStringLiteral("THRESH"), value,
                    TowerTag::SetRangeExtenderValue, true);
}

TTowerCommand setBivox(bool value)
{
    return make(QStringLiteral("BVX ") + bit(value), TowerTag::SetBivox);
}

TTowerCommand setVoxleadEnabled(bool value)
{
    // Sent as "AAA 1" or "AAA 0"; the answer is stored under TeacherVoicePriOn.
    return make(QStringLiteral("AAA ") + bit(value), TowerTag::SetVoxleadEnabled);
}

TTowerCommand setVoxleadFadeDown(int value)
{
    // Not pending: the answer goes to the rule's AAATACK, whatever the spelling sent here.
    return setValue(QStringLiteral("AAATack"), value, TowerTag::SetVoxleadFadeDown, false);
}

TTowerCommand setVoxleadFadeUp(int value)
{
    return setValue(QStringLiteral("AAARelease"), value, TowerTag::SetVoxleadFadeUp, false);
}

TTowerCommand setVoxleadDropDownLevel(int value)
{
    return setValue(QStringLiteral("AAAMount"), value, TowerTag::SetVoxleadDropDownLevel, false);
}

TTowerCommand setFeedbackControl(int channel, bool value)
{
    const QChar letter = feedbackChannelLetter(channel);
    // Channel 2 switched on gives "SetFBB 1\r", and the answer goes to propChBFeedbackControl.
    return make(QStringLiteral("SetFB") + letter + QLatin1Char(' ') + bit(value),
                TowerTag::SetFeedbackControl,
                QStringLiteral("propCh") + letter + QStringLiteral("FeedbackControl"));
}

TTowerCommand getSensoryInitFlags()
{
    return make(QStringLiteral("SENSORYINIT"), TowerTag::GetSensoryInitFlags);
}

TTowerCommand haltSystem()
{
    // No rule row is filled for this tag, so it selects a rule of kind None.
    return make(QStringLiteral("HALTSYSTEM"), TowerTag::HaltSystem);
}

TTowerCommand rebootSystem()
{
    // Same as halting: the tag's row is a rule of kind None.
    return make(QStringLiteral("REBOOTSYSTEM"), TowerTag::RebootSystem);
}

TTowerCommand getTriggerMode()
{
    // The same word as setTriggerMode, sent without an argument, reads the mode.
    return make(QStringLiteral("ENABLETRIG"), TowerTag::GetTriggerMode);
}

TTowerCommand setTriggerMode(bool state)
{
    return make(QStringLiteral("ENABLETRIG ") + bit(state), TowerTag::SetTriggerMode);
}

TTowerCommand sendRecordCommand()
{
    return make(QStringLiteral("RECORD"), TowerTag::Record);
}

TTowerCommand sendPauseRecordCommand()
{
    return make(QStringLiteral("PAUSE"), TowerTag::PauseRecord);
}

TTowerCommand sendStopRecordCommand()
{
    return make(QStringLiteral("STOP"), TowerTag::StopRecord);
}

TTowerCommand resetToDefaults()
{
    // Tag None (-1) maps to row 255, which holds a rule of kind None.
    return make(QStringLiteral("SetDefaults"), TowerTag::None);
}

} // namespace TowerCommands
