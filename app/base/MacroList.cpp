/*
 * Keeps the global settings in a name-ordered map and expands "[[name]]" references found in a
 * text. Adding, renaming, removing and looking up are single map operations. expandDelimited scans
 * the text once, keeping one "]]" position as it goes, and writes into a result capped at a length
 * limit. The static name and value checks give the message to show for input that the settings
 * file cannot store.
 */
#include "MacroList.h"

#include <QCoreApplication>
#include <QSet>
#include <algorithm>

void VNMacroList::add(const QString& macroName, const QString& macroValue)
{
    m_values.insert(macroName, macroValue);
}

// The loop always ends because the map is finite. With "New 1" and "New 2" taken, it returns "New
// 3". The prefix is translated, so the names depend on the language in use.
QString VNMacroList::addUnique()
{
    const QString prefix = QCoreApplication::translate("VNMacroList", "New") + QLatin1Char(' ');
    for (int i = 1;; ++i) {
        const QString name = prefix + QString::number(i);
        if (!exists(name)) {
            add(name, QString());
            return name;
        }
    }
}

QString VNMacroList::delimited(const QString& macroName)
{
    return QStringLiteral("[[") + macroName + QStringLiteral("]]");
}

bool VNMacroList::exists(const QString& macroName) const
{
    return m_values.contains(macroName);
}

void VNMacroList::remove(const QString& macroName)
{
    m_values.remove(macroName);
}

// When newName already exists, its value is overwritten. When oldName equals newName, the value
// survives because it is read before the remove.
void VNMacroList::replaceMacro(const QString& oldName, const QString& newName)
{
    const QString value = m_values.value(oldName);
    m_values.remove(oldName);
    m_values.insert(newName, value);
}

QString VNMacroList::expand(const QString& macroName) const
{
    return m_values.value(macroName);
}

QString VNMacroList::expandDelimited(const QString& value, qsizetype maxLength, bool* complete) const
{
    // Only a candidate whose length is that of some name is looked up, so a long run of "[[" with
    // one far "]]" costs no more than its length.
    QSet<qsizetype> nameLengths;
    // Holds the distinct name lengths; a candidate of any other length is passed over without
    // building a string or searching the map.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        nameLengths.insert(it.key().size());
    const QLatin1StringView open("[["), close("]]");
    QString result;
    bool whole = true;
    // Appends as much of the piece as fits under maxLength. If it does not all fit, it marks the
    // result incomplete and returns false, so every caller stops scanning.
    auto append = [&](QStringView piece) {
        if (result.size() + piece.size() > maxLength) {
            result += piece.left(std::max<qsizetype>(0, maxLength - result.size()));
            whole = false;
            return false;
        }
        result += piece;
        return true;
    };
    const QStringView text(value);
    qsizetype pos = 0;
    qsizetype closing = -1; // the first "]]" at or after the reference being looked at
    while (pos < text.size()) {
        const qsizetype start = text.indexOf(open, pos);
        if (start < 0)
            break;
        if (!append(text.sliced(pos, start - pos)))
            break;
        // A "]]" found earlier is reused while it still lies after the current "[[", so each "]]"
        // is searched for only once. Example: in "x[[[A]]y" with a setting "A", the "]]" at index
        // 5 first gives the length 2 from index 1, which is no name length. It is then reused from
        // index 2, giving length 1 and the name "A".
        if (closing < start + 2)
            closing = text.indexOf(close, start + 2);
        if (closing < 0) {
            // With no "]]" left, nothing further can be a reference, so the rest from this "[[" on
            // is copied unchanged below.
            pos = start;
            break;
        }
        const qsizetype nameLength = closing - start - 2;
        if (nameLengths.contains(nameLength)) {
            const auto it = m_values.constFind(text.sliced(start + 2, nameLength).toString());
            if (it != m_values.cend()) {
                if (!append(it.value()))
                    break;
                pos = closing + 2;
                continue;
            }
        }
        // Not a setting: the first "[" stays, and the search goes on from the next character.
        if (!append(text.sliced(start, 1)))
            break;
        pos = start + 1;
    }
    // Skipped after truncation, so the tail is not added once the limit is reached.
    if (whole && pos < text.size())
        append(text.sliced(pos));
    if (complete)
        *complete = whole;
    return result;
}

QStringList VNMacroList::names() const
{
    return m_values.keys();
}

int VNMacroList::count() const
{
    return int(m_values.size());
}

void VNMacroList::clear()
{
    m_values.clear();
}

bool VNMacroList::hasControlChar(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The checks run in order and the first failure wins, so a name with both a control character and
// "=" gets the control-character message. A name of only blanks is reported as blank, not as
// having leading blanks.
QString VNMacroList::nameProblem(const QString& macroName)
{
    if (macroName.trimmed().isEmpty())
        return QCoreApplication::translate("VNMacroList", "The Global Setting name cannot be blank.");
    if (macroName.trimmed() != macroName)
        return QCoreApplication::translate("VNMacroList",
                                           "A Global Setting name cannot begin or end with a blank.");
    if (hasControlChar(macroName))
        return QCoreApplication::translate(
            "VNMacroList", "A Global Setting name cannot hold a line break or another control character.");
    for (const QChar c : macroName) {
        if (c == QLatin1Char('=') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return QCoreApplication::translate(
                "VNMacroList", "A Global Setting name cannot hold \"=\", \"[\", \"]\" or a line break.");
    }
    if (macroName.startsWith(QLatin1Char(';')) || macroName.startsWith(QLatin1Char('#')))
        return QCoreApplication::translate("VNMacroList",
                                           "A Global Setting name cannot begin with \";\" or \"#\".");
    return QString();
}

QString VNMacroList::valueProblem(const QString& macroValue)
{
    if (hasControlChar(macroValue))
        return QCoreApplication::translate(
            "VNMacroList",
            "A Global Setting value cannot hold a line break, a tab or another control character.");
    return QString();
}
