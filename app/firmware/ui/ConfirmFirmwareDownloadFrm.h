#pragma once

#include "BaseForm.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TFirmwareUpdateFileDetails;

// "Confirm Firmware Download": the new version and its release notes, and whether to download it.
class TConfirmFirmwareDownloadForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TConfirmFirmwareDownloadForm(const TFirmwareUpdateFileDetails& fileDetails,
                                          QWidget* parent = nullptr);

    // Shows the window modally; true when the user answers Yes.
    static bool confirmDownloadOfFirmware(QWidget* parent, const TFirmwareUpdateFileDetails& fileDetails);

    QLabel* versionLabel = nullptr;
    QPlainTextEdit* detailsMemo = nullptr;
    QPushButton* YesBttn = nullptr;
    QPushButton* NoBttn = nullptr;
};
