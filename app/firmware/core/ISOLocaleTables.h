#pragma once

#include <array>

// One code and its English name; the tables are sorted by code.
struct TIsoName
{
    const char16_t* code;
    const char16_t* name;
};

namespace IsoLocaleTables {
// ISO 3166-1 alpha-2, upper case (generated, see ISOLocaleCountries.cpp).
extern const std::array<TIsoName, 249> countries;
// ISO 639-1, lower case.
extern const std::array<TIsoName, 96> languages;
} // namespace IsoLocaleTables
