#pragma once

#include "USBSerialDeviceInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// The tower's summary answer and its three flag words.

enum class ETowerFlagWord
{
    System,
    Status,
    Battery
};

// One entry of a flag table: a single bit stored as a Boolean, or (battery word) a 3-bit level
// starting at `bit`, stored as an integer.
struct TTowerFlagEntry
{
    int bit;
    QString property;
};

// The entries of a flag word in decoding order.
const QList<TTowerFlagEntry>& towerFlagTable(ETowerFlagWord word);
// The property that holds the raw word: "sysflags", "statflags" or "batstat".
QString towerFlagWordProperty(ETowerFlagWord word);

// Called for each flag property whose value changed, with the value as the debug line shows it
// ("-1" for a set bit, "0" for a clear one, the level for a battery).
using TTowerFlagChange = std::function<void(const QString& property, const QString& shownValue)>;

// Stores every flag of `value` (set-if-changed) and then the raw word itself.
void decodeTowerFlagWord(ETowerFlagWord word, qint32 value, TUSBSerialDeviceInfo& store,
                         const TTowerFlagChange& changed);

// Names of changed properties, kept sorted regardless of case and free of duplicates (also
// duplicates that differ only in case).
class TTowerSortedChangeList
{
public:
    void add(const QString& name);
    const QStringList& names() const { return m_names; }
    bool isEmpty() const { return m_names.isEmpty(); }

private:
    QStringList m_names;
};

// Where the summary's end marker (letters in any case) ends in `buffer`; -1 until it has arrived.
qsizetype towerSummaryEnd(const QString& buffer);

// Decodes every item line of a complete summary into `store`. Changed item names go to
// `changes`; flag changes go through `flagChanged` (which adds them to `changes` as it sees fit).
void decodeTowerSummary(
    const QString& buffer, TUSBSerialDeviceInfo& store, TTowerSortedChangeList& changes,
    const std::function<void(ETowerFlagWord, const QString&, const QString&)>& flagChanged);
