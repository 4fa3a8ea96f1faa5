/*
 * Turns a tower's FWVERSION text into a major version, a version times 100 and the file-name
 * pattern in force. The rules then check names and files against that pattern and read the locale
 * and version out of valid names. Every name check goes through match(), which refuses non-plain
 * names and names holding ".." before the regular expression runs.
 */
#include "FirmwareFileRules.h"

#include "Logger.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>
#include <limits>

namespace FirmwareFileNames {

int firmwareMajorVersion(const QString& fwVersion)
{
    for (int major = 1; major <= 5; ++major) {
        // "2.76" gives 2, while "10.1" gives 0 because it does not start with "1.".
        if (fwVersion.startsWith(QString::number(major) + QLatin1Char('.')))
            return major;
    }
    return 0;
}

int firmwareVersionX100(const QString& fwVersion)
{
    QLocale locale; // the user's, unless the program set another default
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(fwVersion.trimmed(), &ok);
    if (!ok)
        return 0;
    // The value is rounded, not truncated: 2.76 × 100 comes out a hair under 276 in binary
    // floating point, and a plain cast would give 275.
    const double scaled = std::round(value * 100.0);
    // Values too large for an int, infinities and NaN give 0, the same as unreadable text.
    if (!std::isfinite(scaled) || std::fabs(scaled) > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(scaled);
}

QString patternInForce(int majorVersion, bool mfgMode)
{
    switch (majorVersion) {
    case 1:
        return Model7314Pattern;
    case 2:
    case 3:
    case 4:
    case 5:
        return Model8251Pattern;
    default:
        // Unknown major versions, 0 included, get the 8251 pattern only in manufacturing mode.
        return mfgMode ? Model8251Pattern : QString();
    }
}

bool isPlainName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                           u == u'.' || u == u'_' || u == u'-';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace FirmwareFileNames

// The initializer of m_pattern reads m_majorVersion, which works because the header declares
// m_majorVersion first.
TFirmwareFileRules::TFirmwareFileRules(const QString& towerFwVersion, bool mfgMode)
    : m_majorVersion(FirmwareFileNames::firmwareMajorVersion(towerFwVersion)),
      m_versionX100(FirmwareFileNames::firmwareVersionX100(towerFwVersion)),
      m_pattern(FirmwareFileNames::patternInForce(m_majorVersion, mfgMode))
{
    // With no pattern the regex stays default-constructed, and match() returns before it is used.
    if (!m_pattern.isEmpty())
        m_regex = QRegularExpression(QRegularExpression::anchoredPattern(m_pattern),
                                     QRegularExpression::CaseInsensitiveOption);
}

QRegularExpressionMatch TFirmwareFileRules::match(const QString& filename) const
{
    // Case-insensitive matching would take the Kelvin sign for a "k": the plain check comes first.
    if (m_pattern.isEmpty() || !FirmwareFileNames::isPlainName(filename) ||
        filename.contains(QLatin1String("..")))
        return {};
    return m_regex.match(filename);
}

bool TFirmwareFileRules::isValidFirmwareFileName(const QString& filename) const
{
    return match(filename).hasMatch();
}

bool TFirmwareFileRules::isValidFirmwareFile(const QString& filePath) const
{
    if (!isValidFirmwareFileName(QFileInfo(filePath).fileName()))
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        TLogger::debug(LogTypeUpdateSessions,
                       QStringLiteral("Exception isValidFirmwareFile: ") + file.errorString());
        return false;
    }
    return file.read(4) == QByteArrayLiteral("oxem");
}

QString TFirmwareFileRules::getFirmwareFileLocale(const QString& filename) const
{
    const QRegularExpressionMatch found = match(filename);
    return found.hasMatch() ? found.captured(1) : QString();
}

TVNVersionNumber TFirmwareFileRules::getFirmwareFileVersion(const QString& filename) const
{
    const QRegularExpressionMatch found = match(filename);
    if (!found.hasMatch())
        return {};
    // For "8251_A_ES-MX_2_80.bin.qbm", group 2 is "2_80", which is read as the version "2.80".
    return TVNVersionNumber(found.captured(2).replace(QLatin1Char('_'), QLatin1Char('.')));
}
