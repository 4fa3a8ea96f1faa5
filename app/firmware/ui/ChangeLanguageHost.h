#pragma once

#include "ChangeLanguage.h"

#include <functional>

class TUpdateManager;

// Changing the device language with the program's own parts: the update manager's images and
// downloads, the tower manager's tower and the update window. `updateCompleting` tells the main
// window that the update is completing.
class TChangeLanguageHost : public IChangeLanguageHost
{
public:
    explicit TChangeLanguageHost(std::function<void()> updateCompleting);
    TChangeLanguageHost(TUpdateManager& manager, std::function<void()> updateCompleting);

    std::vector<TFirmwareUpdateFileDetails> updateList() override;
    QString towerLocale() override;
    bool download(QWidget* parent, const TFirmwareUpdateFileDetails& entry) override;
    bool performUpdate(QWidget* parent, const QString& filename) override;
    void updateCompleting() override;
    QString supportWebPage() override;

private:
    TUpdateManager& m_manager;
    std::function<void()> m_updateCompleting;
};
