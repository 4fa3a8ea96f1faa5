/*
 * Wraps the manager's download in the progress window. The manager's downloadProgress signal
 * drives the bar only while the call runs.
 */
#include "FirmwareDownloadWithProgress.h"

#include "ProgressFrm.h"

#include <QCoreApplication>
#include <QWidget>

EUpdateResult downloadFirmwareWithProgress(QWidget* parent, TUpdateManager& manager,
                                           const TFirmwareUpdateFileDetails& fileDetails)
{
    TProgressForm::open(
        parent, QCoreApplication::translate("TProgressForm", "Downloading update file. Please wait..."),
        false, 1);
    TProgressForm::setBar(fileDetails.filesize);
    QCoreApplication::processEvents(); // lets the window paint before the download starts
    const QMetaObject::Connection progress =
        QObject::connect(&manager, &TUpdateManager::downloadProgress, &manager, &TProgressForm::setValue);
    const EUpdateResult result = manager.downloadFirmwareFile(fileDetails.filename);
    // The connection is removed before closing, so progress from any later download does not reach
    // the progress window.
    QObject::disconnect(progress);
    TProgressForm::close();
    return result;
}
