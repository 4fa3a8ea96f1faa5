/*
 * Turns an action's text fields into request values: integers with a fallback, a clamped wait
 * time, decoded "$" escapes and 7-bit bytes.
 */
#include "ActionRequest.h"

#include "IniFile.h"

#include <QRegularExpression>
#include <algorithm>

// Any text parseIniInteger rejects gives the fallback; for example, "abc" with 7262 gives 7262.
int decimalOr(const QString& text, int fallback)
{
    int value = 0;
    if (!parseIniInteger(text, value))
        return fallback;
    return value;
}

int actionWaitMs(const QString& text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    // Examples: "400" gives 400, "-5" gives 0, "25000" gives 10000.
    if (ok)
        return int(std::clamp<qlonglong>(value, 0, kMaxActionWaitMs));
    // A number too large even for that is a long wait (or a negative one) all the same.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    // Reached only by digit strings too long for qlonglong; other text such as "" or "4s" gets the
    // default of 400.
    if (digits.match(trimmed).hasMatch())
        return trimmed.startsWith(QLatin1Char('-')) ? 0 : kMaxActionWaitMs;
    return kDefaultActionWaitMs;
}

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return 0;
}

} // namespace

QString decodeDollarEscapes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('$')) {
            out += c;
            ++i;
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('$')) {
            out += QLatin1Char('$');
            i += 2;
        } else if (i + 2 < text.size()) {
            // Example: "$0A" gives 0*16+10 = 10, a line feed.
            out += QChar(char16_t(hexDigit(text.at(i + 1)) * 16 + hexDigit(text.at(i + 2))));
            i += 3;
        } else {
            ++i; // a "$" too near the end is dropped
        }
    }
    return out;
}

QByteArray toSevenBitAscii(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes += c.unicode() < 128 ? char(c.unicode()) : '?';
    return bytes;
}
