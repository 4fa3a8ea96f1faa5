/*
 * Decodes the tower's summary text into the connected device's property store. Each line holding
 * sysflags, statflags or batflags is a packed number spread over one property per table entry; any
 * other "#name=value#" line becomes a property of that name. Changes are reported flag by flag
 * through the caller's callback and item by item into a case-insensitively sorted name list.
 * towerSummaryEnd finds where a complete summary ends.
 */
#include "TowerSummary.h"

#include "Logger.h"
#include "TowerText.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QString DecodeLogging = QStringLiteral("LogTypeTowerManagerDecode");

QRegularExpression itemPattern(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// Each entry pairs a bit of the 32-bit word with the boolean property it sets; entries run in
// table order, not bit order, which is the order their changes are reported.
QList<TTowerFlagEntry> systemFlags()
{
    return {{1, QStringLiteral("Locked")},
            {5, QStringLiteral("TeacherVoicePriOn")},
            {2, QStringLiteral("Mute")},
            {3, QStringLiteral("CommandChannel")},
            {4, QStringLiteral("Bivox")},
            {6, QStringLiteral("Chimes")},
            {16, QStringLiteral("ChannelAActive")},
            {17, QStringLiteral("ChannelBActive")},
            {18, QStringLiteral("ChannelCActive")},
            {19, QStringLiteral("ChannelDActive")},
            {20, QStringLiteral("ChannelEActive")},
            {22, QStringLiteral("Aux1Active")},
            {23, QStringLiteral("Aux2Active")},
            {24, QStringLiteral("Aux3Active")},
            {25, QStringLiteral("Aux4Active")}};
}

QList<TTowerFlagEntry> statusFlags()
{
    return {
        {5, QStringLiteral("ExternaPASpeakerPresent")}, {6, QStringLiteral("PageOverrideModulePresent")},
        {7, QStringLiteral("CommsModulePresent")},      {8, QStringLiteral("TriggerMode")},
        {9, QStringLiteral("TorvikBoxPresent")},        {26, QStringLiteral("ThreeChannelReceiverPresent")},
        {16, QStringLiteral("propChAFeedbackControl")}, {17, QStringLiteral("propChBFeedbackControl")},
        {18, QStringLiteral("propChCFeedbackControl")}, {19, QStringLiteral("propChDFeedbackControl")},
        {20, QStringLiteral("propChEFeedbackControl")}};
}

// Here the number is the lowest bit of a three-bit level, one field every five bits.
QList<TTowerFlagEntry> batteryLevels()
{
    return {{0, QStringLiteral("ChannelABattery")},
            {5, QStringLiteral("ChannelBBattery")},
            {10, QStringLiteral("ChannelCBattery")},
            {15, QStringLiteral("ChannelDBattery")},
            {20, QStringLiteral("ChannelEBattery")}};
}

} // namespace

const QList<TTowerFlagEntry>& towerFlagTable(ETowerFlagWord word)
{
    static const QList<TTowerFlagEntry> system = systemFlags();
    static const QList<TTowerFlagEntry> status = statusFlags();
    static const QList<TTowerFlagEntry> battery = batteryLevels();
    // Battery, and any value outside the enum, falls through to the battery table;
    // towerFlagWordProperty does the same.
    switch (word) {
    case ETowerFlagWord::System:
        return system;
    case ETowerFlagWord::Status:
        return status;
    case ETowerFlagWord::Battery:
        break;
    }
    return battery;
}

QString towerFlagWordProperty(ETowerFlagWord word)
{
    switch (word) {
    case ETowerFlagWord::System:
        return QStringLiteral("sysflags");
    case ETowerFlagWord::Status:
        return QStringLiteral("statflags");
    case ETowerFlagWord::Battery:
        break;
    }
    return QStringLiteral("batstat");
}

void decodeTowerFlagWord(ETowerFlagWord word, qint32 value, TUSBSerialDeviceInfo& store,
                         const TTowerFlagChange& changed)
{
    const auto bits = static_cast<quint32>(value);
    for (const TTowerFlagEntry& entry : towerFlagTable(word)) {
        if (word == ETowerFlagWord::Battery) {
            // Example: value 160 gives ChannelABattery 160 & 7 = 0 and ChannelBBattery (160 >> 5)
            // & 7 = 5.
            const int level = int((bits >> entry.bit) & 7u);
            if (store.setPropertyIfChanged(entry.property, level) && changed)
                changed(entry.property, QString::number(level));
        } else {
            const bool set = (bits >> entry.bit) & 1u;
            // The callback fires only when the stored value changed, with -1 for a set bit and 0
            // for a clear one.
            if (store.setPropertyIfChanged(entry.property, set) && changed)
                changed(entry.property, set ? QStringLiteral("-1") : QStringLiteral("0"));
        }
    }
    // The raw word is stored under its own name every time and is never reported as a change.
    store.setProperty(towerFlagWordProperty(word), int(value));
}

// A binary search in case-insensitive order keeps the list sorted; a name equal up to case to one
// present is dropped, keeping the first spelling.
void TTowerSortedChangeList::add(const QString& name)
{
    const auto less = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    const auto it = std::lower_bound(m_names.begin(), m_names.end(), name, less);
    if (it != m_names.end() && it->compare(name, Qt::CaseInsensitive) == 0)
        return;
    m_names.insert(it, name);
}

// Returns the index just past the marker, found in any case: a marker at 40 gives 52; -1 when no
// marker has arrived yet.
qsizetype towerSummaryEnd(const QString& buffer)
{
    static const QLatin1String marker("#SUMMARYEOT#");
    const qsizetype at = buffer.indexOf(marker, 0, Qt::CaseInsensitive);
    return at < 0 ? -1 : at + marker.size();
}

void decodeTowerSummary(
    const QString& buffer, TUSBSerialDeviceInfo& store, TTowerSortedChangeList& changes,
    const std::function<void(ETowerFlagWord, const QString&, const QString&)>& flagChanged)
{
    static const QRegularExpression sysflags = itemPattern(QStringLiteral("#sysflags=([0-9]+)#"));
    static const QRegularExpression statflags = itemPattern(QStringLiteral("#statflags=([0-9]+)#"));
    static const QRegularExpression batflags = itemPattern(QStringLiteral("#batflags=([0-9]+)#"));
    // The value part is greedy, so "#Name=a#b#" stores "a#b" under Name.
    static const QRegularExpression item = itemPattern(QStringLiteral("#([A-Za-z0-9]+)=(.+)#"));
    const std::pair<const QRegularExpression*, ETowerFlagWord> flagWords[] = {
        {&sysflags, ETowerFlagWord::System},
        {&statflags, ETowerFlagWord::Status},
        {&batflags, ETowerFlagWord::Battery},
    };

    const QStringList pieces = buffer.split(QLatin1Char('\n'));
    for (const QString& piece : pieces) {
        const QString line = towerTrimmed(piece);
        if (line.isEmpty())
            continue;
        TLogger::debug(DecodeLogging, QStringLiteral("Tower: Item: ") + line);

        bool decoded = false;
        // The first flag pattern that matches decides the line, which then is not also stored as a
        // plain item.
        for (const auto& [pattern, word] : flagWords) {
            const QRegularExpressionMatch m = pattern->match(line);
            if (!m.hasMatch())
                continue;
            // A named copy lets the lambda capture the kind, as a structured binding cannot be
            // captured before C++20.
            const ETowerFlagWord kind = word;
            decodeTowerFlagWord(kind, towerWordValue(m.captured(1), 0), store,
                                [&](const QString& property, const QString& shown) {
                                    if (flagChanged)
                                        flagChanged(kind, property, shown);
                                });
            decoded = true;
            break;
        }
        if (decoded)
            continue;
        const QRegularExpressionMatch m = item.match(line);
        // The name goes into the change list as the line spells it, and only when its stored value
        // changed.
        if (m.hasMatch() && store.setPropertyIfChanged(m.captured(1), m.captured(2)))
            changes.add(m.captured(1));
    }
}
