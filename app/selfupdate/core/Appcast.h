#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// One release of an update feed (an appcast: RSS 2.0 with the Sparkle namespace). Web addresses
// other than http and https are dropped when the feed is read, so nothing a feed names can make
// the desktop open a local file or run a program.
struct TAppcastItem
{
    QString title;
    QString version;                       // sparkle:version of the item or its enclosure: what is compared
    QString shortVersionString;            // the version as people read it, where the feed gives one
    QString releaseNotes;                  // the description
    bool releaseNotesArePlainText = false; // sparkle:format="plain-text", or no markup in them
    QUrl releaseNotesLink;
    QUrl downloadUrl; // the enclosure's url
    QUrl link;        // the item's web page
    QString minimumSystemVersion;
    QString os; // the enclosure's sparkle:os; empty: any system

    // The short version string, else the version.
    QString displayVersion() const;
    // The download, else the item's web page.
    QUrl downloadPage() const;
};

struct TAppcast
{
    QList<TAppcastItem> items; // in feed order
    QString error;             // empty when the feed was read to its end
};

// Reads an appcast. A document that is no RSS feed, or XML that breaks off, gives an error and
// the items read before it.
TAppcast parseAppcast(const QByteArray& xml);

// The newest item that this program could take: it has a version and a download page, its
// enclosure is for this system ("linux" or none named) and `systemVersion` is at least its
// minimum system version. Nothing when no item qualifies.
std::optional<TAppcastItem> newestApplicableItem(const TAppcast& feed, const QString& systemVersion);
