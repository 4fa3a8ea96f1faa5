/*
 * Checks how ISOLocale turns language and country codes into display names, and the tables behind
 * it. localeDisplayName splits the code at "-" and looks up each part in any letter case. It joins
 * the names it finds with " - " and falls back to "Unknown" when nothing usable is given.
 */
#include "ISOLocale.h"

#include <gtest/gtest.h>

namespace {

// Traced from the table: "de-" and "de- " give only the language. Unknown codes give empty names
// but keep the " - " between them. A third part is appended as " - x " with a trailing blank, and
// "e" or "" gives "Unknown".
TEST(LocaleNameTest, DisplayNames)
{
    const struct
    {
        const char* locale;
        const char* expected;
    } cases[] = {
        {"EN-US", "English - United States"},
        {"es-MX", "Spanish / Castilian - Mexico"},
        {"en", "English"},
        {"e", "Unknown"},
        {"", "Unknown"},
        {"de-", "German"},  // an empty country adds nothing
        {"de- ", "German"}, // nor a blank one
        {"pt-BR-x", "Portuguese - Brazil - x "},
        {"pt-BR--", "Portuguese - Brazil"}, // further parts that are all empty add nothing
        {"xx-YY", " - "},                   // unknown codes give empty names, the separator stays
        {"fr-zz", "French - "},
        {"-US", " - United States"},
        {"nb-NO", "Norwegian (Bokm\u00e5l) - Norway"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ISOLocale::localeDisplayName(QString::fromUtf8(c.locale)), QString::fromUtf8(c.expected))
            << c.locale;
}

TEST(LocaleNameTest, CountryTableHoldsTheTwentyTwelveNames)
{
    QStringList codes = ISOLocale::countryCodes();
    // removeDuplicates returns how many entries it removed, so 0 means no code appears twice among
    // the 249.
    EXPECT_EQ(codes.size(), 249);
    EXPECT_EQ(codes.removeDuplicates(), 0);
    for (const QString& code : codes) {
        EXPECT_EQ(code, code.toUpper());
        EXPECT_FALSE(ISOLocale::countryName(code).isEmpty()) << code.toStdString();
    }
    const struct
    {
        const char* code;
        const char* name;
    } names[] = {
        {"BO", "Bolivia, Plurinational State of"},
        {"CD", "Congo, the Democratic Republic of the"},
        {"KR", "Korea, Republic of"},
        {"MK", "Macedonia, the former Yugoslav Republic of"},
        {"SZ", "Swaziland"},
        {"TW", "Taiwan, Province of China"},
        {"VN", "Viet Nam"},
        {"VI", "Virgin Islands, U.S."},
        {"AX", "\u00c5land Islands"},
        {"SS", "South Sudan"},
        {"CW", "Cura\u00e7ao"},
        {"SX", "Sint Maarten (Dutch part)"},
        {"BQ", "Bonaire, Sint Eustatius and Saba"},
        {"CZ", "Czech Republic"},
        {"CV", "Cape Verde"},
        {"TR", "Turkey"},
        {"us", "United States"}, // any case
    };
    for (const auto& n : names)
        EXPECT_EQ(ISOLocale::countryName(QString::fromLatin1(n.code)), QString::fromUtf8(n.name)) << n.code;
    // A code missing from the table and a three-letter code both give an empty name, not a
    // fallback text.
    EXPECT_TRUE(ISOLocale::countryName(QStringLiteral("XK")).isEmpty());
    EXPECT_TRUE(ISOLocale::countryName(QStringLiteral("USA")).isEmpty());
}

TEST(LocaleNameTest, LanguageTable)
{
    const struct
    {
        const char* code;
        const char* name;
    } names[] = {
        {"ab", "Abkhazian"},    {"zh", "Chinese"},
        {"EN", "English"},      {"oc", "Occitan (post 1500); Proven\u00e7al"},
        {"vo", "Volap\u00fck"}, {"mo", "Moldavian"},
    };
    for (const auto& n : names)
        EXPECT_EQ(ISOLocale::languageName(QString::fromLatin1(n.code)), QString::fromUtf8(n.name)) << n.code;
    // Only two-letter codes found in the table give a name. A trailing "-" is not stripped, so
    // "ja-" is empty.
    for (const char* unknown : {"", "e", "xx", "eng", "ja-"})
        EXPECT_TRUE(ISOLocale::languageName(QString::fromLatin1(unknown)).isEmpty()) << unknown;
}

} // namespace
