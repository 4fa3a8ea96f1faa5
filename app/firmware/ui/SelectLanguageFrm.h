#pragma once

#include "BaseForm.h"
#include "FirmwareUpdateFileDetails.h"

#include <QString>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

// "Select Language": the firmware images of other locales than the tower's, one line each
// ("German - Germany   (v1.50)"); OK takes the selected one. Modal.
class TSelectLanguageForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TSelectLanguageForm(QWidget* parent = nullptr);

    // Offers every entry whose locale differs, exactly, from `currentLocale`, in list order.
    void setItems(const std::vector<TFirmwareUpdateFileDetails>& fileList, const QString& currentLocale);
    // The entries offered, line by line.
    const std::vector<TFirmwareUpdateFileDetails>& offered() const { return m_offered; }
    // The entry of the selected line; nullptr when none is selected.
    const TFirmwareUpdateFileDetails* selectedEntry() const;

    QLabel* infoLabel = nullptr;
    QListWidget* langListbox = nullptr;
    QPushButton* okBttn = nullptr;
    QPushButton* cancelBttn = nullptr;

    void okBttnClick();

private:
    std::vector<TFirmwareUpdateFileDetails> m_offered;
};
