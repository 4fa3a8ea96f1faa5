/*
 * Provides what the update-starting windows share: error texts translated under the UpdateCommands
 * context, an update-file chooser whose dialog can be replaced through a hook, and wrappers around
 * download and copy. Each wrapper shows its own error box and returns a plain result.
 */
#include "UpdateCommands.h"

#include "AppOptions.h"
#include "FirmwareDownloadWithProgress.h"
#include "PerformUpdate.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// A function-local static is built on first use; the default, empty std::function means the system
// dialog is used.
TUpdateFileDialog& fileDialogHook()
{
    static TUpdateFileDialog hook;
    return hook;
}

// The texts of this file, under the context the translations know them by.
struct TTexts
{
    // Gives a static tr whose context is "UpdateCommands", whoever the caller is.
    Q_DECLARE_TR_FUNCTIONS(UpdateCommands)
};

} // namespace

QString firmwareSupportWebPage()
{
    // The support page named in error texts is the configured update server address.
    return TAppOptions::instance().velunorServerURL;
}

QString updateServerErrorText()
{
    return TTexts::tr("The update server could not be contacted. Ensure that you have an active Internet "
                      "connection. If the problem persists, visit %1 for support.")
        .arg(firmwareSupportWebPage());
}

QString invalidFirmwareFileText()
{
    return TTexts::tr("The file you selected is not a valid Velunor device firmware file.");
}

void setUpdateFileDialog(TUpdateFileDialog dialog)
{
    fileDialogHook() = std::move(dialog);
}

QString chooseUpdateFile(QWidget* parent)
{
    // Checking exists lets the chooser work before the options object exists; the desktop folder
    // is then the start.
    const QString last = TAppOptions::exists() ? TAppOptions::instance().lastUpdateFileName : QString();
    const QString startPath = last.isEmpty() ? desktopFolder() : last;
    const QString title = TTexts::tr("Select Update File");
    const QString filter = TTexts::tr("Update Files (*.qbm)");
    // A non-empty hook replaces the dialog entirely, and its result is returned as it is.
    if (fileDialogHook())
        return fileDialogHook()(parent, title, startPath, filter);
    // getOpenFileName accepts existing files only.
    return QFileDialog::getOpenFileName(parent, title, startPath, filter);
}

bool downloadFirmwareOrTell(QWidget* parent, TUpdateManager& manager,
                            const TFirmwareUpdateFileDetails& details)
{
    if (downloadFirmwareWithProgress(parent, manager, details) == UpdateDownloadComplete)
        return true;
    showErrorBox(updateServerErrorText());
    return false;
}

QString placeImageOrTell(const QString& chosen)
{
    QString destination;
    QString error;
    if (!copyFileToAppDataFolder(chosen, destination, error)) {
        showErrorBox(error);
        return {};
    }
    // Only the file name is returned, because performUpdate takes a name inside the data folder.
    return QFileInfo(destination).fileName();
}
