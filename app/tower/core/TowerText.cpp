/*
 * Parses decimal protocol numbers, returning the given fallback when parsing fails, and trims
 * characters up to 0x20 from both ends.
 */
#include "TowerText.h"

qint32 towerWordValue(const QString& text, qint32 fallback)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Example: "4294967295" fits in 64 bits, keeps its low 32 bits and becomes -1.
    return ok ? static_cast<qint32>(static_cast<quint32>(static_cast<qulonglong>(value))) : fallback;
}

int towerIntValue(const QString& text, int fallback)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : fallback;
}

QString towerTrimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}
