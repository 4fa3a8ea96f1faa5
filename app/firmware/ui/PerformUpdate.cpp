#include "PerformUpdate.h"

#include "AppOptions.h"
#include "FirmwareUpdateFrm.h"
#include "Logger.h"
#include "PortNames.h"
#include "SysfsSerialPorts.h"
#include "TowerManager.h"
#include "UpdateCommands.h"
#include "UpdateManager.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <exception>

namespace {

std::function<void(TFirmwareUpdateFormSettings&)>& settingsAdjuster()
{
    static std::function<void(TFirmwareUpdateFormSettings&)> adjust;
    return adjust;
}

// The USB serial number of the device on COM `portNumber`, as the kernel reports it; empty when
// the port or its serial number is unknown.
QString usbSerialNumber(int portNumber)
{
    for (const TSysfsSerialPort& port : listSysfsSerialPorts()) {
        if (podeska::comPortNumberForTty(port.ttyName.toStdString()) != portNumber)
            continue;
        const QStringList parts = port.identity.split(QLatin1Char('\\'));
        // "USB\VID_x&PID_y\<serial>"; without a serial number the last part is a USB port path.
        static const QRegularExpression usbPath(QStringLiteral("^\\d+-\\d+(\\.\\d+)*$"));
        if (parts.size() == 3 && !usbPath.match(parts[2]).hasMatch())
            return parts[2];
        return {};
    }
    return {};
}

TFirmwareUpdateFormSettings makeSettings(int portNumber)
{
    TFirmwareUpdateFormSettings settings;
    TFirmwareUpdateSessionSettings& session = settings.session;
    session.appDataFolder = trailingSlash(TUpdateManager::instance().dataFolder());
    session.programFolder = executableFolder();
    session.supportPage = firmwareSupportWebPage();
    session.historyFile = session.appDataFolder + QStringLiteral("update-history.txt");
    session.towerSerial = usbSerialNumber(portNumber);
    session.versionBefore = TTowerManager::strValue(QStringLiteral("FWVERSION"));
    if (TTowerManagerCore* manager = TTowerManager::instance())
        settings.link = manager->commsModule();
    if (settingsAdjuster())
        settingsAdjuster()(settings);
    return settings;
}

} // namespace

void setFirmwareUpdateSettingsAdjuster(std::function<void(TFirmwareUpdateFormSettings&)> adjust)
{
    settingsAdjuster() = std::move(adjust);
}

bool copyFileToAppDataFolder(const QString& source, QString& destination, QString& error)
{
    const TUpdateManager& manager = TUpdateManager::instance();
    const bool mfgName = manager.CurrentFirmwareMajorVersion() == 0 && TAppOptions::instance().MfgMode;
    return TFirmwareUpdateSession::copyFileToAppDataFolder(
        trailingSlash(manager.dataFolder()), source, mfgName, firmwareSupportWebPage(), destination, error);
}

bool performUpdate(QWidget* parent, int portNumber, const QString& imageFileName)
{
    const TFirmwareUpdateFormSettings settings = makeSettings(portNumber);

    bool keyset = false;
    try {
        TFirmwareUpdateSession keysetCheck(nullptr, nullptr, nullptr, settings.session);
        keyset = keysetCheck.ensureKeysetFile();
    } catch (const std::exception& ex) {
        TLogger::debug(TFirmwareUpdateSession::LogTypeUpdateSessions,
                       QStringLiteral("Exception copyKeySetFile: ") + QString::fromLocal8Bit(ex.what()));
    }
    if (!keyset) {
        showErrorBox(QCoreApplication::translate("PerformUpdate",
                                                 "The update could not be completed. Please visit %1 for "
                                                 "support.")
                         .arg(settings.session.supportPage));
        return false;
    }

    QPointer<TFirmwareUpdateForm> form = new TFirmwareUpdateForm(parent, portNumber, imageFileName, settings);
    const int result = form->execModal();
    delete form; // null when the parent went away meanwhile
    return result == QDialog::Accepted;
}
