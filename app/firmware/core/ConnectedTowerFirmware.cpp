/*
 * Builds the file rules from the connected tower's FWVERSION text and the options' manufacturing
 * mode.
 */
#include "AppOptions.h"
#include "FirmwareFileRules.h"
#include "TowerManager.h"

TFirmwareFileRules TFirmwareFileRules::forConnectedTower()
{
    return TFirmwareFileRules(TTowerManager::strValue(QStringLiteral("FWVERSION")),
                              TAppOptions::instance().MfgMode);
}
