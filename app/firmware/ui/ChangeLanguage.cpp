/*
 * Runs a language change: it takes the image list from the host and lets the user pick one in the
 * selection window. If the image is not local it is downloaded first, then loaded into the tower,
 * and the host is told the update is completing. An empty list, a cancel, a failed download or a
 * failed update each end it with false.
 */
#include "ChangeLanguage.h"

#include "SelectLanguageFrm.h"
#include "UtilsGui.h"

#include <QCoreApplication>
#include <QPointer>

bool ChangeLanguage(QWidget* parent, IChangeLanguageHost& host)
{
    const std::vector<TFirmwareUpdateFileDetails> list = host.updateList();
    if (list.empty()) {
        showInfoBox(QCoreApplication::translate("ChangeLanguage",
                                                "There are no other languages available for your device."));
        return false;
    }

    // The QPointer turns null if the parent deletes the window while exec() runs.
    QPointer<TSelectLanguageForm> form = new TSelectLanguageForm(parent);
    form->setItems(list, host.towerLocale());
    const bool chosen = form->exec() == QDialog::Accepted;
    if (!form)
        return false; // the parent went away while the window was open
    const TFirmwareUpdateFileDetails* selected = form->selectedEntry();
    // The entry is copied out before the form is deleted, because selected points into the form.
    const TFirmwareUpdateFileDetails entry = chosen && selected ? *selected : TFirmwareUpdateFileDetails();
    delete form;
    if (!chosen || entry.filename.isEmpty())
        return false;

    // A local image skips the download and goes straight to the update.
    if (!entry.isLocal && !host.download(parent, entry)) {
        showErrorBox(
            QCoreApplication::translate("ChangeLanguage",
                                        "The update server could not be contacted. Ensure that you have an "
                                        "active Internet connection. If the problem persists, visit %1 for "
                                        "support.")
                .arg(host.supportWebPage()));
        return false;
    }
    if (!host.performUpdate(parent, entry.filename))
        return false;
    host.updateCompleting();
    return true;
}
