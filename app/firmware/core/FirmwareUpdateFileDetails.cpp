/*
 * Fills an image's locale and version from its name through the given rules; the size and other
 * fields stay at their defaults.
 */
#include "FirmwareUpdateFileDetails.h"

#include "FirmwareFileRules.h"

TFirmwareUpdateFileDetails::TFirmwareUpdateFileDetails(const QString& filename,
                                                       const TFirmwareFileRules& rules)
    : filename(filename), locale(rules.getFirmwareFileLocale(filename)),
      version(rules.getFirmwareFileVersion(filename))
{
}
