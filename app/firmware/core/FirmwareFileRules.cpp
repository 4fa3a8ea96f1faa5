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
    const double scaled = std::round(value * 100.0);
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
        return mfgMode ? Model8251Pattern : QString();
    }
}

} // namespace FirmwareFileNames

TFirmwareFileRules::TFirmwareFileRules(const QString& towerFwVersion, bool mfgMode)
    : m_majorVersion(FirmwareFileNames::firmwareMajorVersion(towerFwVersion)),
      m_versionX100(FirmwareFileNames::firmwareVersionX100(towerFwVersion)),
      m_pattern(FirmwareFileNames::patternInForce(m_majorVersion, mfgMode))
{
    if (!m_pattern.isEmpty())
        m_regex = QRegularExpression(m_pattern, QRegularExpression::CaseInsensitiveOption);
}

QRegularExpressionMatch TFirmwareFileRules::firstMatch(const QString& filename) const
{
    if (m_pattern.isEmpty())
        return {};
    return m_regex.match(filename);
}

bool TFirmwareFileRules::isValidFirmwareFileName(const QString& filename) const
{
    if (m_pattern.isEmpty() || filename.contains(QLatin1Char('/')) || filename.contains(QLatin1Char('\\')) ||
        filename.contains(QLatin1String("..")))
        return false;
    int matches = 0;
    for (auto it = m_regex.globalMatch(filename); it.hasNext() && matches < 2; it.next())
        ++matches;
    return matches == 1;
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
    const QRegularExpressionMatch match = firstMatch(filename);
    return match.hasMatch() ? match.captured(1) : QString();
}

TVNVersionNumber TFirmwareFileRules::getFirmwareFileVersion(const QString& filename) const
{
    const QRegularExpressionMatch match = firstMatch(filename);
    if (!match.hasMatch())
        return {};
    return TVNVersionNumber(match.captured(2).replace(QLatin1Char('_'), QLatin1Char('.')));
}
