// The firmware a simulated tower runs after an update, read from the image's file name.
#include "ImageName.h"

#include <gtest/gtest.h>

using towersim::parseImageName;

TEST(TowerSimImageName, VersionAndLocaleFromTheName)
{
    struct Case
    {
        const char* name;
        const char* version; // nullptr: the name gives none
        const char* locale;
    };
    const Case cases[] = {
        {"8251_A_ES-MX_2_80_x.qbm", "2.80", "es-MX"},
        {"8251_A_EN-US_2_76.bin.qbm", "2.76", "en-US"},
        {"7314_a_fr-ca_1_50.BIN.QBM", "1.50", "fr-CA"},
        {"prefix-8251_A_DE_3_1.qbm", "3.1", "de"},
        {"8251_A_EN_US_2_80.qbm", nullptr, nullptr}, // a locale holds no "_"
        {"8251_A_E_2_80.qbm", nullptr, nullptr},     // one letter is no locale
        {"8251_A_EN-US_2.qbm", nullptr, nullptr},    // no minor version
        {"8251_A_EN-US_2_80", nullptr, nullptr},     // nothing after the version
        {"8251_A_EN-US_2_80.7", nullptr, nullptr},   // a digit after the separator
        {"9999_A_EN-US_2_80.qbm", nullptr, nullptr}, // another model
        {"fw.qbm", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto info = parseImageName(c.name);
        if (!c.version) {
            EXPECT_FALSE(info) << c.name;
            continue;
        }
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(info->version, c.version) << c.name;
        EXPECT_EQ(info->locale, c.locale) << c.name;
    }
}
