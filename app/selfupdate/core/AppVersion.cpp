/*
 * Cuts each version into typed parts and walks the two part lists side by side, returning at the
 * first place where they differ; the helpers below each settle only one place. Separators leave no
 * part behind, so "1-0", "1 0" and "1.0" give the same list.
 */
#include "AppVersion.h"

#include <QStringList>

namespace {

struct TPart
{
    bool number = false;
    QString text; // digits without leading zeros (at least one digit), or the word
};

// Each run of digits or of letters becomes one part and every other character is skipped; for
// example "v1.02-rc3" gives v, 1, 2, rc, 3. Digits lose leading zeros but keep one, so "000"
// becomes "0".
QList<TPart> partsOf(const QString& version)
{
    QList<TPart> parts;
    qsizetype i = 0;
    while (i < version.size()) {
        const QChar c = version[i];
        qsizetype end = i;
        if (c.isDigit()) {
            while (end < version.size() && version[end].isDigit())
                ++end;
            QString digits = version.mid(i, end - i);
            while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
                digits.remove(0, 1);
            parts.append({true, digits});
        } else if (c.isLetter()) {
            while (end < version.size() && version[end].isLetter())
                ++end;
            parts.append({false, version.mid(i, end - i)});
        } else {
            end = i + 1; // a separator
        }
        i = end;
    }
    return parts;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Both texts are digits without leading zeros, so the longer is the larger number and equal
// lengths order like their values; this works for numbers too long for any integer type.
int compareNumbers(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return sign(int(a.size() - b.size()));
    return sign(a.compare(b));
}

// A part against the end of the other version: numbers against 0, a word is a pre-release.
int compareWithEnd(const TPart& part)
{
    if (!part.number)
        return -1;
    return part.text == QLatin1String("0") ? 0 : 1;
}

} // namespace

int compareAppVersions(const QString& a, const QString& b)
{
    const QList<TPart> pa = partsOf(a);
    const QList<TPart> pb = partsOf(b);
    // Trace for "1.0" against "1.0b2": places 0 and 1 are equal; at place 2 only the second has a
    // part, the word b, so compareWithEnd gives -1 and the negation makes "1.0" the newer. A
    // trailing "0" gives 0 and the loop goes on.
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        int result = 0;
        if (i >= pa.size())
            result = -compareWithEnd(pb[i]);
        else if (i >= pb.size())
            result = compareWithEnd(pa[i]);
        else if (pa[i].number && pb[i].number)
            result = compareNumbers(pa[i].text, pb[i].text);
        else if (pa[i].number != pb[i].number)
            result = pa[i].number ? 1 : -1;
        else
            result = sign(pa[i].text.compare(pb[i].text, Qt::CaseInsensitive));
        if (result != 0)
            return result;
    }
    return 0;
}
