/*
 * Turns ISO language and country codes into English names by binary search over the sorted tables,
 * and joins them into a display name for a dash-separated locale. Each lookup first changes the
 * code's case to match its table.
 */
#include "ISOLocale.h"

#include "ISOLocaleTables.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

template <std::size_t N> QString lookUp(const std::array<TIsoName, N>& table, const QString& code)
{
    // lower_bound needs each table sorted in the same order as this QStringView comparison.
    const auto it =
        std::lower_bound(table.begin(), table.end(), code, [](const TIsoName& entry, const QString& key) {
            return QStringView(entry.code) < key;
        });
    // A code that is not in the table gives an empty string, not an error.
    if (it == table.end() || QStringView(it->code) != code)
        return {};
    return QString::fromUtf16(it->name);
}

} // namespace

namespace ISOLocale {

QString languageName(const QString& code)
{
    return lookUp(IsoLocaleTables::languages, code.toLower());
}

QString countryName(const QString& code)
{
    return lookUp(IsoLocaleTables::countries, code.toUpper());
}

QString localeDisplayName(const QString& locale)
{
    if (locale.size() < 2)
        return QCoreApplication::translate("ISOLocale", "Unknown");
    const QStringList parts = locale.split(QLatin1Char('-'));
    QString result = languageName(parts[0]);
    if (parts.size() > 1 && !parts[1].trimmed().isEmpty())
        result += QStringLiteral(" - ") + countryName(parts[1]);
    QString rest;
    // For "en-US-x-y", rest becomes "x y " and the result ends "United States - x y ", trailing
    // space kept.
    for (qsizetype i = 2; i < parts.size(); ++i)
        rest += parts[i] + QLatin1Char(' ');
    if (!rest.trimmed().isEmpty())
        result += QStringLiteral(" - ") + rest;
    return result;
}

QStringList countryCodes()
{
    QStringList codes;
    for (const TIsoName& entry : IsoLocaleTables::countries)
        codes << QString::fromUtf16(entry.code);
    return codes;
}

} // namespace ISOLocale
