/*
 * Tests VNMacroList, the store of named settings. The tests cover how new entries are named, how
 * [[Name]] references expand in a single pass under a length limit, how renaming works, which
 * names and values can be kept in an INI file, and a round trip through an options file read by
 * TAppOptions. Each test builds its own list. The last test writes its file into a temporary
 * directory under a scoped data home.
 */
#include "AppOptions.h"
#include "MacroList.h"
#include "TestUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// addUnique takes the lowest "New N" number not in use, so renaming "New 1" away makes 1 free
// again.
TEST(MacroListTest, NewNamesReuseTheFirstFreeNumber)
{
    VNMacroList m;
    EXPECT_EQ(m.addUnique(), QStringLiteral("New 1"));
    EXPECT_EQ(m.addUnique(), QStringLiteral("New 2"));
    m.replaceMacro(QStringLiteral("New 1"), QStringLiteral("Projector"));
    EXPECT_EQ(m.addUnique(), QStringLiteral("New 1"));
    // names() comes back sorted, so "Projector" follows both "New" entries whatever order they
    // were added in.
    EXPECT_EQ(m.names(), (QStringList{"New 1", "New 2", "Projector"}));
}

// A missing name expands to a null QString. References match exact case only, and an unknown or
// differently cased reference is left as text.
TEST(MacroListTest, ExpandAndReferences)
{
    VNMacroList m;
    m.add(QStringLiteral("Room"), QStringLiteral("12"));
    m.add(QStringLiteral("Host"), QStringLiteral("10.0.0.9"));
    EXPECT_EQ(m.expand(QStringLiteral("Missing")), QString());
    EXPECT_EQ(m.expandDelimited(QStringLiteral("http://host/x?r=[[Room]]")),
              QStringLiteral("http://host/x?r=12"));
    EXPECT_EQ(m.expandDelimited(QStringLiteral("[[Host]]/[[Room]]/[[Room]]/[[room]]/[[Nope]]")),
              QStringLiteral("10.0.0.9/12/12/[[room]]/[[Nope]]"));
}

// One pass over the text: a value goes in as it stands, so settings that name each other cannot
// multiply the text (24 settings each naming the next twice made 16 Mi characters before).
TEST(MacroListTest, ExpansionIsOnePassOverTheText)
{
    VNMacroList m;
    m.add(QStringLiteral("Room"), QStringLiteral("12"));
    m.add(QStringLiteral("A"), QStringLiteral("[[Room]]"));
    m.add(QStringLiteral("Open"), QStringLiteral("[["));
    // Builds S00 to S23, each naming the next one twice. For example, S00 holds "[[S01]][[S01]]",
    // which expanded once stays 14 characters long.
    for (int i = 0; i < 24; ++i)
        m.add(QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')),
              QStringLiteral("[[S%1]][[S%1]]").arg(i + 1, 2, 10, QLatin1Char('0')));
    // Each case is a text and its expected one-pass result. "[[[Room]]" gives "[12" because the
    // reference begins at the last "[[" before "]]". Surplus closers, an unclosed "[[Room]" and an
    // empty "[[]]" stay as text.
    const struct
    {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"[[A]]", "[[Room]]"}, // a reference inside a value stays text
        {"[[S00]]", "[[S01]][[S01]]"},  {"[[[Room]]", "[12"},
        {"[[Room]]]]", "12]]"},         {"[[Room]", "[[Room]"},
        {"[[Open]]Room]]", "[[Room]]"}, // nor does a value join the text after it into a reference
        {"[[]][[Room]]", "[[]]12"},     {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m.expandDelimited(QString::fromLatin1(c.text)), QString::fromLatin1(c.expanded)) << c.text;

    // The result stops at its limit, and says so.
    m.add(QStringLiteral("Kilo"), QString(1000, QLatin1Char('k')));
    bool complete = true;
    // 100 references of 1000 characters each make 100000 characters. The result stops at exactly
    // 65536 and complete is set to false.
    const QString big = m.expandDelimited(QStringLiteral("[[Kilo]]").repeated(100), 65536, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(big.size(), 65536);
    // 3 × 1000 is exactly 3000, the limit, so the result is not cut and complete comes back true.
    EXPECT_EQ(m.expandDelimited(QStringLiteral("[[Kilo]]").repeated(3), 3000, &complete).size(), 3000);
    EXPECT_TRUE(complete);
}

// replaceMacro on a missing name ("none") still adds the new name "B" with an empty value, which
// is why the count ends at 2 and not 1.
TEST(MacroListTest, RenameIsCaseSensitiveAndKeepsTheValue)
{
    VNMacroList m;
    m.add(QStringLiteral("a"), QStringLiteral("1"));
    m.replaceMacro(QStringLiteral("a"), QStringLiteral("A"));
    EXPECT_FALSE(m.exists(QStringLiteral("a")));
    EXPECT_EQ(m.expand(QStringLiteral("A")), QStringLiteral("1"));
    m.replaceMacro(QStringLiteral("none"), QStringLiteral("B"));
    EXPECT_TRUE(m.exists(QStringLiteral("B")));
    EXPECT_EQ(m.expand(QStringLiteral("B")), QString());
    EXPECT_EQ(m.count(), 2);
}

// nameProblem and valueProblem return an empty string when the text can be stored, and a message
// otherwise. ";" and "#" are refused only at the start of a name, so "a;b#c" passes.
TEST(MacroListTest, NamesThatCannotBeIniKeys)
{
    for (const char* bad : {"", "  ", " lead", "trail ", "a=b", "a[b", "a]b", "line\nend", "cr\rx", "tab\tx",
                            "nul\x01x", "del\x7fx", ";note", "#note"})
        EXPECT_FALSE(VNMacroList::nameProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char* good : {"Projector", "Room 12", "Amp-2 (left)", "Écran", "a;b#c"})
        EXPECT_TRUE(VNMacroList::nameProblem(QString::fromUtf8(good)).isEmpty()) << good;
    // Values refuse line breaks, tabs and other control characters such as ESC and DEL.
    // Surrounding spaces, brackets, ";", "#" and U+2028 are kept.
    for (const char* bad : {"a\r\nb", "a\nb", "a\rb", "a\tb", "\x1b[2J", "del\x7f"})
        EXPECT_FALSE(VNMacroList::valueProblem(QString::fromUtf8(bad)).isEmpty()) << bad;
    for (const char* good : {"", " 10.0.0.5 ", "http://a/?b=[c]&d=1;#e", "Écran \u2028"})
        EXPECT_TRUE(VNMacroList::valueProblem(QString::fromUtf8(good)).isEmpty()) << good;
}

// Writes a CRLF INI file by hand with its settings in a [Macros] section, loads it, edits it,
// saves it and loads it again.
TEST(MacroListTest, OptionsFileRoundTrip)
{
    ScopedDataHome home;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Options.ini"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Macros]\r\nZed=last\r\nProjector=10.0.0.5\r\nEmpty=\r\nUrl=http://h/a=b?c=[[Zed]]\r\n");
    f.close();
    TAppOptions o(path);
    // The names come back sorted, unlike the file's order of Zed, Projector, Empty, Url. "Empty="
    // gives an entry with no value.
    EXPECT_EQ(o.macros.names(), (QStringList{"Empty", "Projector", "Url", "Zed"}));
    // Only the first "=" splits key from value, so the later "=" and the [[Zed]] reference are
    // kept verbatim. Nothing is expanded on load.
    EXPECT_EQ(o.macros.expand(QStringLiteral("Url")), QStringLiteral("http://h/a=b?c=[[Zed]]"));
    o.macros.remove(QStringLiteral("Zed"));
    o.macros.add(QStringLiteral("Screen"), QStringLiteral("10.0.0.6"));
    ASSERT_TRUE(o.save());
    const TAppOptions again(path);
    // The whole list is compared with operator==, names and values together.
    EXPECT_EQ(again.macros, o.macros);
}

} // namespace
