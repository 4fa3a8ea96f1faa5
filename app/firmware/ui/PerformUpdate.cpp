/*
 * Fills the update window's settings from the update and tower managers and lets an optional
 * adjuster change them. It then checks that the keyset file can be provided and runs the update
 * window modally, returning whether it closed with Accepted. It also copies image files into the
 * data folder, with mfgName set when the current firmware major version is 0 and MfgMode is on.
 */
#include "PerformUpdate.h"

#include "AppOptions.h"
#include "FirmwareUpdateFrm.h"
#include "Logger.h"
#include "TowerManager.h"
#include "UpdateCommands.h"
#include "UpdateHistory.h"
#include "UpdateManager.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QCoreApplication>
#include <QPointer>
#include <exception>

namespace {

std::function<void(TFirmwareUpdateFormSettings&)>& settingsAdjuster()
{
    // A function-local static holds the adjuster; setFirmwareUpdateSettingsAdjuster sets it and
    // each makeSettings call reads it.
    static std::function<void(TFirmwareUpdateFormSettings&)> adjust;
    return adjust;
}

TFirmwareUpdateFormSettings makeSettings()
{
    TFirmwareUpdateFormSettings settings;
    TFirmwareUpdateSessionSettings& session = settings.session;
    session.appDataFolder = trailingSlash(TUpdateManager::instance().dataFolder());
    session.programFolder = executableFolder();
    session.supportPage = firmwareSupportWebPage();
    session.historyFile = session.appDataFolder + TUpdateHistory::FileName;
    session.towerSerial = TTowerManager::strValue(QStringLiteral("SERIAL")); // as towerctl records it
    session.versionBefore = TTowerManager::strValue(QStringLiteral("FWVERSION"));
    // Without a tower manager the link stays null, and the session makes its own.
    if (TTowerManagerCore* manager = TTowerManager::instance())
        settings.link = manager->commsModule();
    // The adjuster runs last, so it can override any value filled above.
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
    const TFirmwareUpdateFormSettings settings = makeSettings();

    bool keyset = false;
    try {
        // A session with no host, monitor or link is built only to run the keyset check.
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
