/*
 * Defines the table behind towerctl's `set` command. Each entry pairs a name and synopsis with an
 * argument count, plus a send function that parses the words after the name and, only when they
 * parse, calls one `TTowerManagerCore` setter with the answer callback. It also holds a property
 * function naming the tower property to print once the answer arrives. Small builders cover the
 * common shapes: one number, one switch, or a channel letter plus a number. The table is built
 * once on first use and searched by name without regard to case.
 */
#include "TowerCtlCommands.h"

namespace {

using Callback = TTowerAsyncOperationCallback;
using M = TTowerManagerCore;

// Base 10 only, so "0x10" or "12abc" fail, with the text quoted in the error.
bool parseInt(const QString& text, int& value, QString& error)
{
    bool ok = false;
    value = text.toInt(&ok, 10);
    if (!ok)
        error = QStringLiteral("not a number: \"%1\"").arg(text);
    return ok;
}

bool parseSwitch(const QString& text, bool& value, QString& error)
{
    if (parseTowerCtlSwitch(text, value))
        return true;
    error = QStringLiteral("expected on or off, not \"%1\"").arg(text);
    return false;
}

// Input is upper-cased first, so "b" is accepted for ABCDE, while "AB" fails on its length.
bool parseLetter(const QString& text, const QString& allowed, QString& letter, QString& error)
{
    letter = text.toUpper();
    if (letter.size() == 1 && allowed.contains(letter))
        return true;
    error = QStringLiteral("expected one of %1, not \"%2\"").arg(allowed, text);
    return false;
}

QString fixed(const QString& property)
{
    return property;
}

// With `&&` the setter runs only when parsing succeeded; otherwise the parser's error is left for
// the caller.
TTowerCtlSetting numberSetting(const QString& name, const QString& property,
                               bool (M::*op)(int, const Callback&))
{
    return {name, QStringLiteral("<number>"), 1,
            [op](M& m, const QStringList& a, const Callback& cb, QString& error) {
                int v = 0;
                return parseInt(a[0], v, error) && (m.*op)(v, cb);
            },
            [property](const QStringList&) { return fixed(property); }};
}

TTowerCtlSetting switchSetting(const QString& name, const QString& property,
                               bool (M::*op)(bool, const Callback&))
{
    return {name, QStringLiteral("on|off"), 1,
            [op](M& m, const QStringList& a, const Callback& cb, QString& error) {
                bool v = false;
                return parseSwitch(a[0], v, error) && (m.*op)(v, cb);
            },
            [property](const QStringList&) { return fixed(property); }};
}

TTowerCtlSetting letterSetting(const QString& name, const QString& allowed,
                               bool (M::*op)(const QString&, int, const Callback&),
                               const std::function<QString(const QString&)>& property)
{
    // Splitting on an empty string with empty parts skipped yields single characters, so ABCDE
    // gives the synopsis "<A|B|C|D|E> <number>".
    return {name,
            QStringLiteral("<%1> <number>")
                .arg(allowed.split(QString(), Qt::SkipEmptyParts).join(QLatin1Char('|'))),
            2,
            [op, allowed](M& m, const QStringList& a, const Callback& cb, QString& error) {
                QString letter;
                int v = 0;
                return parseLetter(a[0], allowed, letter, error) && parseInt(a[1], v, error) &&
                       (m.*op)(letter, v, cb);
            },
            [property](const QStringList& a) { return property(a[0].toUpper()); }};
}

// Both bounds are inclusive: for 0 to 11, 11 passes and 12 fails with its value in the message.
bool parseRange(const QString& text, int low, int high, int& value, QString& error)
{
    if (!parseInt(text, value, error))
        return false;
    if (value >= low && value <= high)
        return true;
    error = QStringLiteral("expected %1 to %2, not %3").arg(low).arg(high).arg(value);
    return false;
}

QList<TTowerCtlSetting> buildSettings()
{
    QList<TTowerCtlSetting> s;
    // At least one word, and all words are joined with single spaces, so "set name Room 12" sends
    // "Room 12".
    s.append({QStringLiteral("name"), QStringLiteral("<text>"), -1,
              [](M& m, const QStringList& a, const Callback& cb, QString&) {
                  return m.setTowerName(a.join(QLatin1Char(' ')), cb);
              },
              [](const QStringList&) { return QStringLiteral("NAME"); }});
    s.append(switchSetting(QStringLiteral("mute"), QStringLiteral("Mute"), &M::setMute));
    s.append(switchSetting(QStringLiteral("lock"), QStringLiteral("Locked"), &M::setLocked));
    // No arguments and an empty property, so `runSet` prints no value after the answer.
    s.append({QStringLiteral("sleep"), QString(), 0,
              [](M& m, const QStringList&, const Callback& cb, QString&) { return m.setSleep(cb); },
              [](const QStringList&) { return QString(); }});
    s.append(numberSetting(QStringLiteral("mvol"), QStringLiteral("MVOL"), &M::setMasterVolume));
    // For example, chvol b gives the property WBVOL.
    s.append(letterSetting(QStringLiteral("chvol"), QStringLiteral("ABCDE"), &M::setChannelVolume,
                           [](const QString& l) { return QLatin1Char('W') + l + QStringLiteral("VOL"); }));
    s.append(letterSetting(QStringLiteral("devvol"), QStringLiteral("ABCDE"), &M::setDeviceVolume,
                           [](const QString& l) {
                               // Device E maps to EXVOL; any other device reads A, the letter and
                               // VOL, e.g. C gives ACVOL.
                               return l == QLatin1String("E") ? QStringLiteral("EXVOL")
                                                              : QLatin1Char('A') + l + QStringLiteral("VOL");
                           }));
    s.append(numberSetting(QStringLiteral("exvol"), QStringLiteral("EXVOL"), &M::setEXVolume));
    // Bands 0 to 11 map to the letters A to L, e.g. band 3 reads EQDVOL.
    s.append({QStringLiteral("eq"), QStringLiteral("<band 0-11> <number>"), 2,
              [](M& m, const QStringList& a, const Callback& cb, QString& error) {
                  int band = 0;
                  int v = 0;
                  return parseRange(a[0], 0, 11, band, error) && parseInt(a[1], v, error) &&
                         m.setEQBand(band, v, cb);
              },
              [](const QStringList& a) {
                  return QStringLiteral("EQ") + QChar(char16_t(u'A' + a[0].toInt())) + QStringLiteral("VOL");
              }});
    s.append(numberSetting(QStringLiteral("clar"), QStringLiteral("CLAR"), &M::setClarivoLevel));
    // At least two words: the device number, then a name whose words are joined with spaces.
    s.append({QStringLiteral("auxname"), QStringLiteral("<device 1-4> <text>"), -2,
              [](M& m, const QStringList& a, const Callback& cb, QString& error) {
                  int device = 0;
                  return parseRange(a[0], 1, 4, device, error) &&
                         m.setAuxDeviceName(device, a.mid(1).join(QLatin1Char(' ')), cb);
              },
              [](const QStringList& a) { return QStringLiteral("AUX%1NAME").arg(a[0]); }});
    // The property uses the device word as typed, e.g. "3" gives AUX3ICON.
    s.append({QStringLiteral("auxicon"), QStringLiteral("<device 1-4> <icon>"), 2,
              [](M& m, const QStringList& a, const Callback& cb, QString& error) {
                  int device = 0;
                  return parseRange(a[0], 1, 4, device, error) && m.setAuxDeviceIcon(device, a[1], cb);
              },
              [](const QStringList& a) { return QStringLiteral("AUX%1ICON").arg(a[0]); }});
    s.append(
        numberSetting(QStringLiteral("comch"), QStringLiteral("CommandChannel"), &M::setVoiceCommandChannel));
    s.append(numberSetting(QStringLiteral("knob"), QStringLiteral("KNOB"), &M::setVoiceCommandTolerance));
    s.append(
        letterSetting(QStringLiteral("range"), QStringLiteral("ABCDE"), &M::setRangeExtenderValue,
                      [](const QString& l) { return QStringLiteral("SQ") + l + QStringLiteral("THRESH"); }));
    s.append(switchSetting(QStringLiteral("bivox"), QStringLiteral("Bivox"), &M::setBivox));
    s.append(
        switchSetting(QStringLiteral("voxlead"), QStringLiteral("TeacherVoicePriOn"), &M::setVoxleadEnabled));
    s.append(numberSetting(QStringLiteral("fadedown"), QStringLiteral("AAATACK"), &M::setVoxleadFadeDown));
    s.append(numberSetting(QStringLiteral("fadeup"), QStringLiteral("AAARELEASE"), &M::setVoxleadFadeUp));
    s.append(
        numberSetting(QStringLiteral("dropdown"), QStringLiteral("AAAMOUNT"), &M::setVoxleadDropDownLevel));
    // Channels 1 to 5 map to the letters A to E, e.g. channel 2 reads propChBFeedbackControl.
    s.append({QStringLiteral("feedback"), QStringLiteral("<channel 1-5> on|off"), 2,
              [](M& m, const QStringList& a, const Callback& cb, QString& error) {
                  int channel = 0;
                  bool v = false;
                  return parseRange(a[0], 1, 5, channel, error) && parseSwitch(a[1], v, error) &&
                         m.setFeedbackControl(channel, v, cb);
              },
              [](const QStringList& a) {
                  return QStringLiteral("propCh") + QChar(char16_t(u'A' + a[0].toInt() - 1)) +
                         QStringLiteral("FeedbackControl");
              }});
    return s;
}

} // namespace

// Matching ignores case; unrecognised text returns false and leaves `value` untouched.
bool parseTowerCtlSwitch(const QString& text, bool& value)
{
    const QString t = text.toLower();
    if (t == QLatin1String("on") || t == QLatin1String("1") || t == QLatin1String("true") ||
        t == QLatin1String("yes")) {
        value = true;
        return true;
    }
    if (t == QLatin1String("off") || t == QLatin1String("0") || t == QLatin1String("false") ||
        t == QLatin1String("no")) {
        value = false;
        return true;
    }
    return false;
}

const QList<TTowerCtlSetting>& towerCtlSettings()
{
    // A function-local static is built on the first call only, so the pointers
    // `findTowerCtlSetting` returns stay valid for the rest of the program.
    static const QList<TTowerCtlSetting> settings = buildSettings();
    return settings;
}

const TTowerCtlSetting* findTowerCtlSetting(const QString& name)
{
    // The first case-insensitive match wins; null when no name matches.
    for (const TTowerCtlSetting& s : towerCtlSettings()) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}
