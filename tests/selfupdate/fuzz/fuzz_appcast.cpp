// Fuzz target: the update feed reader and the version order. Besides crashes and undefined
// behaviour it checks that the feed keeps only web addresses, that the version order is
// antisymmetric and transitive on the versions the input names (those of the feed's items, and the
// input's lines as well, so that the order is exercised even by input that is no feed), and that the
// newest applicable item is newer than or equal to every other applicable item.
#include "AppVersion.h"
#include "Appcast.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what, const QString& a = {}, const QString& b = {},
           const QString& c = {})
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_appcast: %s [%s] [%s] [%s]\n", what, qPrintable(a), qPrintable(b),
                     qPrintable(c));
        std::abort();
    }
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

bool isWebAddress(const QUrl& url)
{
    return url.isEmpty() || url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Every pair and every triple of the versions; a few dozen versions at most.
void checkOrder(const QList<QString>& versions)
{
    const qsizetype n = versions.size();
    QList<QList<int>> order(n, QList<int>(n));
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < n; ++j)
            order[i][j] = sign(compareAppVersions(versions[i], versions[j]));
    for (qsizetype i = 0; i < n; ++i) {
        check(order[i][i] == 0, "a version differs from itself", versions[i]);
        for (qsizetype j = 0; j < n; ++j)
            check(order[i][j] == -order[j][i], "not antisymmetric", versions[i], versions[j]);
    }
    for (qsizetype i = 0; i < n; ++i)
        for (qsizetype j = 0; j < n; ++j) {
            if (order[i][j] > 0)
                continue;
            for (qsizetype k = 0; k < n; ++k) {
                if (order[j][k] > 0)
                    continue;
                // a <= b and b <= c: a <= c, and a < c unless both were equal.
                const int expected = order[i][j] == 0 && order[j][k] == 0 ? 0 : -1;
                check(order[i][k] == expected, "not transitive", versions[i], versions[j], versions[k]);
            }
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const TAppcast feed = parseAppcast(bytes);

    constexpr qsizetype kMaxVersions = 24;
    QList<QString> versions;
    for (const TAppcastItem& item : feed.items) {
        check(isWebAddress(item.downloadUrl) && isWebAddress(item.link) &&
                  isWebAddress(item.releaseNotesLink),
              "an address that is no web address", item.downloadUrl.toString(), item.link.toString(),
              item.releaseNotesLink.toString());
        for (const QString& v : {item.version, item.shortVersionString, item.minimumSystemVersion})
            if (!v.isEmpty() && versions.size() < kMaxVersions)
                versions.append(v);
    }
    for (const QByteArray& line : bytes.split('\n')) {
        if (versions.size() >= kMaxVersions)
            break;
        versions.append(QString::fromUtf8(line.left(64)));
    }
    checkOrder(versions);

    // The newest applicable item for a system version taken from the input.
    const QString system = versions.isEmpty() ? QString() : versions.constLast();
    if (const auto newest = newestApplicableItem(feed, system)) {
        check(!newest->version.isEmpty() && !newest->downloadPage().isEmpty(), "newest item cannot be taken");
        for (const TAppcastItem& item : feed.items) {
            const bool applicable = !item.version.isEmpty() && !item.downloadPage().isEmpty() &&
                                    (item.os.isEmpty() || item.os == QLatin1String("linux")) &&
                                    (item.minimumSystemVersion.isEmpty() ||
                                     compareAppVersions(system, item.minimumSystemVersion) >= 0);
            if (applicable)
                check(compareAppVersions(newest->version, item.version) >= 0, "an applicable item is newer",
                      newest->version, item.version);
        }
    }
    return 0;
}
