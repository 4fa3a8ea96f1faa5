/*
 * Implements the language-change host by forwarding each request to the update manager, the tower
 * manager or the shared update routines.
 */
#include "ChangeLanguageHost.h"

#include "FirmwareDownloadWithProgress.h"
#include "PerformUpdate.h"
#include "TowerManager.h"
#include "UpdateCommands.h"
#include "UpdateManager.h"

// Delegates to the second constructor with the program-wide update manager instance.
TChangeLanguageHost::TChangeLanguageHost(std::function<void()> updateCompleting)
    : TChangeLanguageHost(TUpdateManager::instance(), std::move(updateCompleting))
{
}

TChangeLanguageHost::TChangeLanguageHost(TUpdateManager& manager, std::function<void()> updateCompleting)
    : m_manager(manager), m_updateCompleting(std::move(updateCompleting))
{
}

std::vector<TFirmwareUpdateFileDetails> TChangeLanguageHost::updateList()
{
    return m_manager.updateList();
}

QString TChangeLanguageHost::towerLocale()
{
    return TTowerManager::strValue(QStringLiteral("LOCALE"));
}

bool TChangeLanguageHost::download(QWidget* parent, const TFirmwareUpdateFileDetails& entry)
{
    // Only a complete download counts; any other update result returns false.
    return downloadFirmwareWithProgress(parent, m_manager, entry) == UpdateDownloadComplete;
}

bool TChangeLanguageHost::performUpdate(QWidget* parent, const QString& filename)
{
    return ::performUpdate(parent, TTowerManager::devicePort(), filename);
}

void TChangeLanguageHost::updateCompleting()
{
    // An empty callback is allowed and is simply skipped.
    if (m_updateCompleting)
        m_updateCompleting();
}

QString TChangeLanguageHost::supportWebPage()
{
    return firmwareSupportWebPage();
}
