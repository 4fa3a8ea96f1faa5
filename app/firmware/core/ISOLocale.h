#pragma once

#include <QString>
#include <QStringList>

// Readable names of the locales that firmware image names carry ("EN-US", "es-MX").
namespace ISOLocale {
// English name of an ISO 639-1 code, any case; empty when unknown.
QString languageName(const QString& code);
// English name of an ISO 3166-1 alpha-2 code, any case; empty when unknown.
QString countryName(const QString& code);
// "English - United States" for "EN-US"; "Unknown" for text shorter than two characters. Parts
// after the country are appended as written. Unknown codes give empty names, so "xx-YY" reads " - ".
QString localeDisplayName(const QString& locale);
// Every country code of the table, upper case, sorted.
QStringList countryCodes();
} // namespace ISOLocale
