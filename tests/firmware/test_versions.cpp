/*
 * Checks TVNVersionNumber: dotted text parsed into four integer fields, comparison field by field
 * as integers, and building, copying and printing values.
 */
#include "VersionNumber.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionNumberTest, DottedTextPartByPart)
{
    const struct
    {
        const char* text;
        TVNVersionNumber expected;
    } cases[] = {
        {"", {0, 0, 0, 0}},
        {"   ", {0, 0, 0, 0}},
        {"3", {3, 0, 0, 0}},
        {"2.76", {2, 76, 0, 0}},
        {"1.2.3.4.5", {1, 2, 3, 4}},
        {"x.5", {0, 5, 0, 0}},
        {"2.08", {2, 8, 0, 0}}, // decimal, not octal
        {"1..3", {1, 0, 3, 0}}, // an empty part still counts
        {" 2.5 ", {2, 5, 0, 0}},
        {"-1.7", {-1, 7, 0, 0}},
        {"9999999999.1", {0, 1, 0, 0}}, // out of range reads as 0
    };
    for (const auto& c : cases) {
        const TVNVersionNumber v(QString::fromLatin1(c.text));
        // Comparing via toString checks all four fields at once.
        EXPECT_EQ(v.toString(), c.expected.toString()) << c.text;
    }
}

TEST(VersionNumberTest, ComparesFieldsAsIntegers)
{
    const auto v = [](const char* text) { return TVNVersionNumber(QString::fromLatin1(text)); };
    // 80 is greater than 8, so trailing zeros matter: fields are integers, not decimal fractions.
    EXPECT_TRUE(v("2.80").higherThan(v("2.8")));
    EXPECT_FALSE(v("2.8").higherThan(v("2.80")));
    EXPECT_TRUE(v("2.76").higherThan(v("2.8")));
    EXPECT_TRUE(v("3.0").higherThan(v("2.99")));
    EXPECT_TRUE(v("2.08").equalTo(v("2.8")));
    EXPECT_FALSE(v("2.8").higherThan(v("2.08")));
    EXPECT_TRUE(v("1.2.3.5").higherThan(v("1.2.3.4")));
    // The third field decides (4 against 3) before the fourth is looked at.
    EXPECT_TRUE(v("1.2.4").higherThan(v("1.2.3.9")));
    EXPECT_FALSE(v("1.2.3.4").equalTo(v("1.2.3.5")));
}

TEST(VersionNumberTest, ConstructionCopyAndText)
{
    const TVNVersionNumber full(1, 2, 3, 4);
    EXPECT_EQ(full.toString(), QStringLiteral("1.2.3.4"));
    // The short form keeps only the first two fields.
    EXPECT_EQ(full.toShortString(), QStringLiteral("1.2"));
    EXPECT_EQ(TVNVersionNumber(2, 76).toString(), QStringLiteral("2.76.0.0"));
    EXPECT_EQ(TVNVersionNumber().toString(), QStringLiteral("0.0.0.0"));
    TVNVersionNumber copy;
    copy.Assign(full);
    EXPECT_TRUE(copy.equalTo(full));
    EXPECT_EQ(copy.build, 4);
}

} // namespace
