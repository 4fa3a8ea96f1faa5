#include "MacroList.h"

#include <QCoreApplication>
#include <algorithm>

void VNMacroList::add(const QString& macroName, const QString& macroValue)
{
    m_values.insert(macroName, macroValue);
}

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

QString VNMacroList::expandDelimited(const QString& value) const
{
    QString result = value;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        result.replace(delimited(it.key()), it.value());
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
