/*
 * Parses dotted version text into the four fields, orders versions field by field, and formats
 * them back as dotted text.
 */
#include "VersionNumber.h"

#include <QStringList>
#include <tuple>

TVNVersionNumber::TVNVersionNumber(int major, int minor, int bugfix, int build)
    : major(major), minor(minor), bugfix(bugfix), build(build)
{
}

TVNVersionNumber::TVNVersionNumber(const QString& verStr)
{
    const QString text = verStr.trimmed();
    // Blank or whitespace-only text leaves every field at its default 0.
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char('.'));
    int* fields[] = {&major, &minor, &bugfix, &build};
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        bool ok = false;
        const int value = parts[i].toInt(&ok, 10);
        *fields[i] = ok ? value : 0;
    }
}

bool TVNVersionNumber::higherThan(const TVNVersionNumber& otherVersion) const
{
    return std::tie(major, minor, bugfix, build) >
           std::tie(otherVersion.major, otherVersion.minor, otherVersion.bugfix, otherVersion.build);
}

bool TVNVersionNumber::equalTo(const TVNVersionNumber& otherVersion) const
{
    return major == otherVersion.major && minor == otherVersion.minor && bugfix == otherVersion.bugfix &&
           build == otherVersion.build;
}

QString TVNVersionNumber::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(bugfix).arg(build);
}

QString TVNVersionNumber::toShortString() const
{
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}
