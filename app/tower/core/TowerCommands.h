#pragma once

#include <QRegularExpression>
#include <QString>

// The tower's command table: what each command sends, under which tag, and how its answer is
// recognised in the receive buffer and what it changes.

// Tags of the commands; the answer rule is chosen by the low 8 bits of the tag.
namespace TowerTag {
constexpr int Summary = 0;
constexpr int SetTowerName = 1;
constexpr int SetMute = 2;
constexpr int SetLocked = 3;
constexpr int Sleep = 4;
constexpr int SetMasterVolume = 5;
constexpr int SetChannelVolume = 6;
constexpr int SetDeviceVolume = 7;
constexpr int SetEXVolume = 8;
constexpr int SetEQBand = 9;
constexpr int SetClarivoLevel = 10;
constexpr int SetAuxDeviceName = 12;
constexpr int SetAuxDeviceIcon = 13;
constexpr int SetVoiceCommandChannel = 14;
constexpr int SetVoiceCommandTolerance = 15;
constexpr int SetRangeExtenderValue = 16;
constexpr int SetBivox = 17;
constexpr int SetVoxleadEnabled = 19;
constexpr int SetVoxleadFadeDown = 20;
constexpr int SetVoxleadFadeUp = 21;
constexpr int SetVoxleadDropDownLevel = 22;
constexpr int SetFeedbackControl = 23;
constexpr int GetSensoryInitFlags = 24;
constexpr int HaltSystem = 25;
constexpr int RebootSystem = 26;
constexpr int GetTriggerMode = 27;
constexpr int SetTriggerMode = 28;
constexpr int Record = 29;
constexpr int PauseRecord = 30;
constexpr int StopRecord = 31;
constexpr int None = -1;
} // namespace TowerTag

// One command ready to send: the text (with its carriage return), its tag, and for the commands
// whose answer writes a property named from an argument, that property's name.
struct TTowerCommand
{
    QString text;
    int tag = TowerTag::None;
    QString pendingPropertyId;
};

// Builders, one per row of the table. Arguments are not range-checked; line ends inside names
// are dropped so that one call always sends exactly one command.
namespace TowerCommands {
TTowerCommand summary();
TTowerCommand setTowerName(const QString& newName);
TTowerCommand setMute(bool state);
TTowerCommand setLocked(bool state);
TTowerCommand setSleep();
TTowerCommand setMasterVolume(int volume);
TTowerCommand setChannelVolume(const QString& channel, int volume);
TTowerCommand setDeviceVolume(const QString& channel, int volume);
TTowerCommand setEXVolume(int volume);
TTowerCommand setEQBand(int band, int volume);
TTowerCommand setClarivoLevel(int value);
TTowerCommand setAuxDeviceName(int deviceNum, const QString& devName);
TTowerCommand setAuxDeviceIcon(int deviceNum, const QString& iconName);
TTowerCommand setVoiceCommandChannel(int value);
TTowerCommand setVoiceCommandTolerance(int value);
TTowerCommand setRangeExtenderValue(const QString& channel, int value);
TTowerCommand setBivox(bool value);
TTowerCommand setVoxleadEnabled(bool value);
TTowerCommand setVoxleadFadeDown(int value);
TTowerCommand setVoxleadFadeUp(int value);
TTowerCommand setVoxleadDropDownLevel(int value);
TTowerCommand setFeedbackControl(int channel, bool value);
TTowerCommand getSensoryInitFlags();
TTowerCommand haltSystem();
TTowerCommand rebootSystem();
TTowerCommand getTriggerMode();
TTowerCommand setTriggerMode(bool state);
TTowerCommand sendRecordCommand();
TTowerCommand sendPauseRecordCommand();
TTowerCommand sendStopRecordCommand();
TTowerCommand resetToDefaults();
} // namespace TowerCommands

enum class ETowerAnswerKind
{
    None,          // no answer expected: received data is dropped
    AnyChunk,      // any received chunk is the answer
    Summary,       // the summary, complete once "#SUMMARYEOT#" has arrived
    SensoryFlags,  // "8, Sensory stalled", "9, Sensory stalled" or "n, Sensory"
    IntegerAnswer, // `pattern` captures a number that is stored
    TextAnswer,    // `pattern` captures a text that is stored
};

struct TTowerAnswerRule
{
    ETowerAnswerKind kind = ETowerAnswerKind::None;
    QRegularExpression pattern;
    // The pattern ends in "$": it is applied to complete lines only (see towerCompleteLines).
    bool needsLineEnd = false;
    // Property the captured value goes to; empty means the command's pendingPropertyId.
    QString property;
    // Listeners hear of this property's change at once.
    bool notifyChange = false;
    // The master volume answer also clears "Mute".
    bool clearsMute = false;
    // Debug line; the captured value is appended when `debugWithValue` is set.
    QString debugLine;
    bool debugWithValue = false;
};

// The rule for a tag (by its low 8 bits); a rule of kind None for tags without a row.
const TTowerAnswerRule& towerAnswerRule(int tag);

// A pattern with the protocol's options: letters in any case, "^" and "$" at every line start
// and end, where CR, LF and CR LF all end a line.
QRegularExpression towerPattern(const QString& pattern);

// The part of `buffer` up to and including its last line end. Anchored answer rules look only
// at complete lines, so a number whose last digit is still on the way is not taken early.
QString towerCompleteLines(const QString& buffer);
