#pragma once

#include "VersionNumber.h"

#include <QRegularExpression>
#include <QString>

// Debug lines of firmware updates ("Firmware Update").
inline const QString LogTypeUpdateSessions = QStringLiteral("LogTypeUpdateSessions");

// Firmware images are recognised by their names alone, e.g. "8251_A_ES-MX_2_80.bin.qbm": the
// model, the locale (group 1) and the version with "_" between its parts (group 2). Which model
// the connected tower takes follows from its firmware major version. A pattern must match the
// whole name, and a name holds only ASCII letters, digits, ".", "_" and "-": the name goes into
// the boot loader command and names a file, so nothing else may ride along in it.
namespace FirmwareFileNames {
inline const QString Model7314Pattern =
    QStringLiteral("7314_A_([A-Z\\-]{2,}?)_([0-9]+_[0-9]+)(\\.|_)[a-zA-Z\\.]+");
inline const QString Model8251Pattern =
    QStringLiteral("8251_A_([A-Z\\-]{2,}?)_([0-9]+_[0-9]+)(\\.|_)[a-zA-Z\\.]+");

// 1 to 5 when the tower's FWVERSION begins with "1." to "5.", else 0 (unknown).
int firmwareMajorVersion(const QString& fwVersion);
// FWVERSION read as a decimal number with the user's decimal separator, times 100 and rounded
// ("2.76" gives 276); 0 when empty or not a number.
int firmwareVersionX100(const QString& fwVersion);
// The pattern that names the images for a tower of this major version; empty when no name is
// valid (major version unknown outside manufacturing mode).
QString patternInForce(int majorVersion, bool mfgMode);
// Not empty, and only ASCII letters, digits, ".", "_" and "-".
bool isPlainName(const QString& name);
} // namespace FirmwareFileNames

// The name and file checks for one tower, given by its FWVERSION text and the manufacturing
// mode option, so they work without a tower manager. forConnectedTower() reads both.
class TFirmwareFileRules
{
public:
    TFirmwareFileRules(const QString& towerFwVersion, bool mfgMode);
    // The rules for the tower the tower manager has now, with the options' MfgMode.
    static TFirmwareFileRules forConnectedTower();

    int CurrentFirmwareMajorVersion() const { return m_majorVersion; }
    int CurrentFirmwareVersion() const { return m_versionX100; }
    // Empty when no file name is valid.
    QString pattern() const { return m_pattern; }

    // The name is plain (FirmwareFileNames::isPlainName), holds no "..", and the pattern in force
    // matches all of it.
    bool isValidFirmwareFileName(const QString& filename) const;
    // The file's name (its last path component) is valid and the file begins with "oxem".
    bool isValidFirmwareFile(const QString& filePath) const;
    // Group 1 of the match, as written in the name; empty when the name is not valid.
    QString getFirmwareFileLocale(const QString& filename) const;
    // Group 2 of the match read as a dotted version; 0.0 when the name is not valid.
    TVNVersionNumber getFirmwareFileVersion(const QString& filename) const;

private:
    QRegularExpressionMatch match(const QString& filename) const;

    int m_majorVersion = 0;
    int m_versionX100 = 0;
    QString m_pattern;
    QRegularExpression m_regex;
};
