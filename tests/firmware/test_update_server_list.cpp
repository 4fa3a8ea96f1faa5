/*
 * Tests parseServerFirmwareList against a table of server replies. Each case compares the parsed
 * entries, flattened by namesOf, and whether an error text was set. The cases expect the
 * following: only file elements inside an updates/filelist are read; names are trimmed; a missing,
 * non-numeric or negative size becomes 0; unknown children are ignored; empty, non-XML, cut-off or
 * trailing input sets an error while keeping the entries completed before the fault. The second
 * test checks that a description keeps its line ends and tabs, decodes entities and drops inner
 * tags but keeps their text.
 */
#include "ServerFirmwareList.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Joins the entries as "filename:filesize" separated by spaces, so a single string comparison
// checks order, names and sizes together; an empty list gives an empty string.
QString namesOf(const TServerFirmwareList& list)
{
    QStringList names;
    for (const TServerFirmwareEntry& e : list.entries)
        names << e.filename + QLatin1Char(':') + QString::number(e.filesize);
    return names.join(QLatin1Char(' '));
}

TEST(ServerFirmwareListTest, ReadsFileElementsAndSkipsTheRest)
{
    // One row per reply: the raw XML, the expected namesOf string, and whether a non-empty error
    // text is expected.
    const struct
    {
        const char* xml;
        const char* entries;
        bool error;
    } cases[] = {
        {"<updates><filelist><file><filename> a.qbm </filename><filesize>12</filesize></file>"
         "<file><filename>b.qbm</filename></file></filelist></updates>",
         "a.qbm:12 b.qbm:0", false},
        // not "file", a file without child elements, a size that is no number, an unknown child
        {"<updates><filelist><image><filename>x</filename></image><file>text only</file>"
         "<file><filename>c.qbm</filename><filesize>12kB</filesize><extra/></file></filelist></updates>",
         "c.qbm:0", false},
        {"<updates><other><file><filename>x</filename></file></other>"
         "<filelist><file><filename>d.qbm</filename><filesize>-5</filesize></file></filelist></updates>",
         "d.qbm:0", false},
        {"<list><filelist><file><filename>x</filename></file></filelist></list>", "", false},
        {"", "", true},
        {"Service unavailable", "", true},
        // broken off: the complete entry before the fault is kept, the one it cuts is not
        {"<updates><filelist><file><filename>e.qbm</filename></file><file><filename>f.qbm</filen", "e.qbm:0",
         true},
        {"<updates><filelist><file><filename>g.qbm</filename></file></filelist></updates><trailing/>",
         "g.qbm:0", true},
    };
    for (const auto& c : cases) {
        const TServerFirmwareList list = parseServerFirmwareList(QByteArray(c.xml));
        EXPECT_EQ(namesOf(list).toStdString(), c.entries) << c.xml;
        // The error is judged only by whether the text is non-empty; on a mismatch the message
        // itself is printed to help diagnose the case.
        EXPECT_EQ(!list.error.isEmpty(), c.error) << c.xml << " -> " << list.error.toStdString();
    }
}

TEST(ServerFirmwareListTest, DescriptionKeepsItsLinesAndMarkup)
{
    const TServerFirmwareList list = parseServerFirmwareList(
        "<updates><filelist><file><filename>a.qbm</filename>"
        "<description>Fixes:\n\tone &amp; two <b>bold</b></description></file></filelist></updates>");
    ASSERT_EQ(list.entries.size(), 1u);
    // "&amp;" must come back as "&", the <b> tag must vanish while "bold" stays, and "\n\t" must
    // pass through unchanged.
    EXPECT_EQ(list.entries[0].description, QStringLiteral("Fixes:\n\tone & two bold"));
}

} // namespace
