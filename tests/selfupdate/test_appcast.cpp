/*
 * Unit tests for the version order and the update feed reader. Each version pair is checked in
 * both argument orders. The feed tests read a fixed feed and a few documents that are no feed. The
 * newest-item tests run hand-built item lists against one system version, 6.1.
 */
#include "AppVersion.h"
#include "Appcast.h"

#include <gtest/gtest.h>

namespace {

TEST(AppVersion, Order)
{
    // One ordered pair and the exact result expected from compareAppVersions(a, b). Results are
    // compared with EXPECT_EQ, so the function must return -1, 0 or 1 here, not just any sign.
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.0.0.0", "1.0", 0}, // missing numbers are 0
        {"1.01", "1.1", 0},    // leading zeros
        {"1.10", "1.9", 1},    // by value, not by text
        {"2.0", "10.0", -1},
        {"1.0.0.1", "1.0", 1},
        {"1.0b2", "1.0", -1}, // a word where the other has ended: pre-release
        {"1.0.0b1", "1.0", -1},
        {"1.0b2", "1.0b10", -1},
        {"1.0B1", "1.0b1", 0},                                   // words without regard to case
        {"1.0.1", "1.0b1", 1},                                   // a number above a word
        {"1.0-rc1", "1.0-beta2", 1},                             // words in alphabetical order
        {"99999999999999999999.1", "99999999999999999999.0", 1}, // longer than any integer
        {"", "0", 0},
        {"", "0.1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        // Each case runs in both orders. The swapped call must give the negated result, which is
        // how every row also checks antisymmetry.
        EXPECT_EQ(compareAppVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.expected);
        EXPECT_EQ(compareAppVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.expected);
    }
}

// Item one has two enclosures that differ only in sparkle:os. Item two takes its version from its
// enclosure, which points at a file address, and has a separate link. Item three has no version at
// all, yet it still counts as an item.
const char kFeed[] = R"xml(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"
     xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel>
    <title>Podeska</title>
    <item>
      <title>Version 2.1</title>
      <sparkle:version>2.1.0.7</sparkle:version>
      <sparkle:shortVersionString>2.1</sparkle:shortVersionString>
      <description><![CDATA[<h1>New</h1><p>Faster start</p>]]></description>
      <sparkle:minimumSystemVersion>5.10</sparkle:minimumSystemVersion>
      <enclosure url="https://example.test/podeska-2.1.exe" sparkle:os="windows" length="100"/>
      <enclosure url="https://example.test/podeska-2.1.tar.gz" sparkle:os="linux" length="90"/>
    </item>
    <item>
      <title>Version 2.0</title>
      <description sparkle:format="plain-text">Fixes &lt;b&gt; in names</description>
      <sparkle:releaseNotesLink>https://example.test/notes/2.0.html</sparkle:releaseNotesLink>
      <link>https://example.test/download</link>
      <enclosure url="file:///usr/bin/xterm" sparkle:version="2.0" sparkle:shortVersionString="2.0 (build 5)"/>
      <dc:creator>someone</dc:creator>
    </item>
    <item>
      <title>No version</title>
      <enclosure url="https://example.test/x.tar.gz"/>
    </item>
  </channel>
</rss>)xml";

TEST(Appcast, ReadsItemsWithTheirEnclosures)
{
    const TAppcast feed = parseAppcast(QByteArray(kFeed));
    ASSERT_TRUE(feed.error.isEmpty()) << feed.error.toStdString();
    // All three items are kept, including the one without a version; filtering happens later, in
    // newestApplicableItem.
    ASSERT_EQ(feed.items.size(), 3);

    const TAppcastItem& a = feed.items[0];
    EXPECT_EQ(a.title, QStringLiteral("Version 2.1"));
    EXPECT_EQ(a.version, QStringLiteral("2.1.0.7"));
    EXPECT_EQ(a.displayVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(a.releaseNotes, QStringLiteral("<h1>New</h1><p>Faster start</p>"));
    EXPECT_FALSE(a.releaseNotesArePlainText);
    EXPECT_EQ(a.minimumSystemVersion, QStringLiteral("5.10"));
    EXPECT_EQ(a.downloadUrl,
              QUrl(QStringLiteral("https://example.test/podeska-2.1.tar.gz"))); // this system's
    EXPECT_EQ(a.os, QStringLiteral("linux"));

    // Version on the enclosure; a file address is dropped, so the web page is the download page.
    const TAppcastItem& b = feed.items[1];
    EXPECT_EQ(b.version, QStringLiteral("2.0"));
    EXPECT_EQ(b.displayVersion(), QStringLiteral("2.0 (build 5)"));
    // The escaped &lt;b&gt; comes back as literal text, because sparkle:format="plain-text" marks
    // these notes as plain.
    EXPECT_EQ(b.releaseNotes, QStringLiteral("Fixes <b> in names"));
    EXPECT_TRUE(b.releaseNotesArePlainText);
    EXPECT_EQ(b.releaseNotesLink, QUrl(QStringLiteral("https://example.test/notes/2.0.html")));
    EXPECT_TRUE(b.downloadUrl.isEmpty());
    EXPECT_EQ(b.downloadPage(), QUrl(QStringLiteral("https://example.test/download")));
}

TEST(Appcast, DocumentsThatAreNoFeed)
{
    // Each of these texts must produce an error: an empty one, HTML with no rss root, non-XML
    // text, and a feed that stops mid-item.
    for (const char* text : {"", "<html><body>Not here</body></html>", "not XML at all",
                             "<rss version=\"2.0\"><channel><item><title>cut"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseAppcast(QByteArray(text)).error.isEmpty());
    }
    // A well-formed feed with a channel but no items is no error; it just yields an empty list.
    const TAppcast empty = parseAppcast("<rss version=\"2.0\"><channel><title>t</title></channel></rss>");
    EXPECT_TRUE(empty.error.isEmpty());
    EXPECT_TRUE(empty.items.isEmpty());
}

// Builds an item that is applicable by default: no os, no minimum system version, and a web
// download address. Passing "" as url leaves both the address and the link empty, so the item has
// no download page.
TAppcastItem item(const char* version, const char* os = "", const char* minimumSystem = "",
                  const char* url = "https://example.test/d")
{
    TAppcastItem i;
    i.version = QString::fromLatin1(version);
    i.os = QString::fromLatin1(os);
    i.minimumSystemVersion = QString::fromLatin1(minimumSystem);
    i.downloadUrl = QUrl(QString::fromLatin1(url));
    return i;
}

TEST(Appcast, NewestApplicableItem)
{
    struct Case
    {
        const char* name;
        QList<TAppcastItem> items;
        const char* expected; // "" for none
    };
    const Case cases[] = {
        {"highest wins whatever the order", {item("1.2"), item("1.10"), item("1.9")}, "1.10"},
        {"another system's release is skipped", {item("3.0", "windows"), item("2.0", "linux")}, "2.0"},
        {"system too old", {item("3.0", "", "6.2"), item("2.0", "", "6.1")}, "2.0"},
        {"system new enough", {item("3.0", "", "6.1.0")}, "3.0"},
        {"without a download page", {item("3.0", "", "", ""), item("2.0")}, "2.0"},
        {"without a version", {item(""), item("0.1")}, "0.1"},
        {"nothing fits", {item("3.0", "windows")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAppcast feed;
        feed.items = c.items;
        // Every case uses system version 6.1, so only the minimum versions in the rows decide
        // applicability.
        const std::optional<TAppcastItem> newest = newestApplicableItem(feed, QStringLiteral("6.1"));
        // When no item is returned, the comparison is against an empty QString, which matches the
        // "" rows.
        EXPECT_EQ(newest ? newest->version : QString(), QString::fromLatin1(c.expected));
    }
}

} // namespace
