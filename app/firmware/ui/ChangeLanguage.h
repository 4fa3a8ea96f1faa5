#pragma once

#include "FirmwareUpdateFileDetails.h"

#include <QString>
#include <vector>

class QWidget;

// What changing the device language needs from the rest of the program: the update manager's
// list of images, the tower's locale, a download with its progress window, and the update
// session.
class IChangeLanguageHost
{
public:
    virtual ~IChangeLanguageHost() = default;
    virtual std::vector<TFirmwareUpdateFileDetails> updateList() = 0;
    // The tower's LOCALE property.
    virtual QString towerLocale() = 0;
    // Downloads the image into the data folder with the progress window ("Downloading update
    // file. Please wait...", the entry's size) open over `parent`; true when the download
    // completed, after which the image is listed as local.
    virtual bool download(QWidget* parent, const TFirmwareUpdateFileDetails& entry) = 0;
    // Loads the image into the tower; true when the update succeeded.
    virtual bool performUpdate(QWidget* parent, const QString& filename) = 0;
    // Tells the main window that a firmware update is completing.
    virtual void updateCompleting() = 0;
    virtual QString supportWebPage() = 0;
};

// Lets the user pick an image of another locale than the tower's and loads it; no download
// confirmation is asked. True when an update with another locale was started and succeeded.
bool ChangeLanguage(QWidget* parent, IChangeLanguageHost& host);
