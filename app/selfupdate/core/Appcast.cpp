/*
 * Turns the bytes of an update feed into a list of releases and picks the newest one this system
 * can take. parseAppcast walks rss, then channel, then each item with a stream reader; readItem
 * gathers the plain and Sparkle-namespaced elements of one item, and readEnclosure takes the
 * download from its enclosure elements. Unknown elements are skipped whole so the reader stays at
 * the right depth. newestApplicableItem then filters the items and compares their versions with
 * compareAppVersions.
 */
#include "Appcast.h"

#include "AppVersion.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace {

struct TTexts
{
    Q_DECLARE_TR_FUNCTIONS(Appcast)
};

const QString kSparkle = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
const QString kThisSystem = QStringLiteral("linux");

// Anything that is not a valid absolute http or https address with a host becomes an empty
// address, so later code only tests for emptiness; surrounding blanks are trimmed first.
QUrl webAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

bool isSparkle(const QXmlStreamReader& xml, const char* name)
{
    return xml.namespaceUri() == kSparkle && xml.name() == QLatin1String(name);
}

// Plain means no namespace at all, so an RSS element placed under a default namespace does not
// match and is skipped.
bool isPlain(const QXmlStreamReader& xml, const char* name)
{
    return xml.namespaceUri().isEmpty() && xml.name() == QLatin1String(name);
}

void readEnclosure(QXmlStreamReader& xml, TAppcastItem& item)
{
    const QXmlStreamAttributes a = xml.attributes();
    const QString os = a.value(kSparkle, QStringLiteral("os")).toString().trimmed().toLower();
    // Nothing stored yet counts as first, so an earlier enclosure whose address was dropped and
    // that named no system is replaced by the next one.
    const bool first = item.downloadUrl.isEmpty() && item.os.isEmpty();
    // Of several enclosures the one for this system wins; otherwise the first one counts.
    if (first || (os == kThisSystem && item.os != kThisSystem)) {
        item.downloadUrl = webAddress(a.value(QStringLiteral("url")).toString());
        item.os = os;
        if (a.hasAttribute(kSparkle, QStringLiteral("version")))
            item.version = a.value(kSparkle, QStringLiteral("version")).toString().trimmed();
        if (a.hasAttribute(kSparkle, QStringLiteral("shortVersionString")))
            item.shortVersionString =
                a.value(kSparkle, QStringLiteral("shortVersionString")).toString().trimmed();
    }
    // The enclosure's content is not used; skipping it leaves the reader after its end tag for the
    // next readNextStartElement.
    xml.skipCurrentElement();
}

TAppcastItem readItem(QXmlStreamReader& xml)
{
    TAppcastItem item;
    QString itemVersion;
    QString itemShortVersion;
    while (xml.readNextStartElement()) {
        if (isPlain(xml, "title")) {
            // IncludeChildElements takes the text of any child elements instead of stopping with
            // an error on them; their tags are dropped.
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (isPlain(xml, "description")) {
            const QString format = xml.attributes().value(kSparkle, QStringLiteral("format")).toString();
            item.releaseNotes = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            // Notes without a '<' count as plain text even with no format attribute, so "Fixes a
            // crash" is shown as typed, while escaped or CDATA markup is shown as HTML.
            item.releaseNotesArePlainText =
                format.compare(QLatin1String("plain-text"), Qt::CaseInsensitive) == 0 ||
                !item.releaseNotes.contains(QLatin1Char('<'));
        } else if (isPlain(xml, "link")) {
            item.link = webAddress(xml.readElementText());
        } else if (isPlain(xml, "enclosure")) {
            readEnclosure(xml, item);
        } else if (isSparkle(xml, "version")) {
            itemVersion = xml.readElementText().trimmed();
        } else if (isSparkle(xml, "shortVersionString")) {
            itemShortVersion = xml.readElementText().trimmed();
        } else if (isSparkle(xml, "releaseNotesLink")) {
            item.releaseNotesLink = webAddress(xml.readElementText());
        } else if (isSparkle(xml, "minimumSystemVersion")) {
            item.minimumSystemVersion = xml.readElementText().trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    // The item's own elements name the version where both it and its enclosure do.
    if (!itemVersion.isEmpty())
        item.version = itemVersion;
    if (!itemShortVersion.isEmpty())
        item.shortVersionString = itemShortVersion;
    return item;
}

} // namespace

QString TAppcastItem::displayVersion() const
{
    return shortVersionString.isEmpty() ? version : shortVersionString;
}

QUrl TAppcastItem::downloadPage() const
{
    return downloadUrl.isEmpty() ? link : downloadUrl;
}

TAppcast parseAppcast(const QByteArray& data)
{
    TAppcast feed;
    QXmlStreamReader xml(data);
    // The root must be an rss element without namespace; an empty or malformed document reports
    // the reader's own error, a well-formed other document the fixed text.
    if (!xml.readNextStartElement() || !isPlain(xml, "rss")) {
        feed.error = xml.hasError() ? xml.errorString() : TTexts::tr("the document is no RSS feed");
        return feed;
    }
    // Only items inside channel elements are read; anything else at either level is skipped whole,
    // and several channels add their items in order.
    while (xml.readNextStartElement()) {
        if (!isPlain(xml, "channel")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (isPlain(xml, "item"))
                feed.items.append(readItem(xml));
            else
                xml.skipCurrentElement();
        }
    }
    // An error stops both loops early, so the items read before it stay in the feed and the error
    // names the line where reading broke off.
    if (xml.hasError())
        feed.error = TTexts::tr("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return feed;
}

std::optional<TAppcastItem> newestApplicableItem(const TAppcast& feed, const QString& systemVersion)
{
    std::optional<TAppcastItem> newest;
    for (const TAppcastItem& item : feed.items) {
        // Items are taken in feed order and one replaces the best so far only when strictly newer,
        // so of equal versions the first in the feed stays.
        if (item.version.isEmpty() || item.downloadPage().isEmpty())
            continue;
        if (!item.os.isEmpty() && item.os != kThisSystem)
            continue;
        // For example, system "6.1.0-generic" against minimum "5.15" compares 6 with 5 and passes;
        // an item with no minimum always passes.
        if (!item.minimumSystemVersion.isEmpty() &&
            compareAppVersions(systemVersion, item.minimumSystemVersion) < 0)
            continue;
        if (!newest || compareAppVersions(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}
