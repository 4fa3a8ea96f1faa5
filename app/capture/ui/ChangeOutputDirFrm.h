#pragma once

#include "BaseForm.h"

#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Change Output Directory": asks for a new save location after an encoding could not write
// its file. OK accepts only an existing, writable folder with at least 100 MiB free;
// "Cancel Recording" (after a confirmation) closes with Cancel.
class TChangeOutputDirForm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TChangeOutputDirForm(QWidget* parent = nullptr);

    // Shows the dialog with the message; QDialog::Accepted for OK.
    int showModalWith(const QString& message);
    void setMessage(const QString& message);
    void setLocation(const QString& folder);
    // The chosen folder, trimmed.
    QString newLocation() const;

    QLabel* MessageLabel = nullptr;
    QLineEdit* LocationEdit = nullptr;
    QPushButton* BrowseBttn = nullptr;
    QLabel* FreeSpaceLabel = nullptr;
    QPushButton* OKBttn = nullptr;
    QPushButton* CancelRecordingBttn = nullptr;
    QTimer* FreeSpaceTimer = nullptr;

    // Free bytes of a folder's drive; tests replace it to play a nearly full disk.
    std::function<qint64(const QString&)> freeBytesOf;

private:
    void refreshFreeSpace();
    void BrowseBttnClick();
    void OKBttnClick();
    void CancelRecordingBttnClick();
};

// Shows the dialog for a message; true with the chosen folder after OK.
bool askForNewSaveLocation(const QString& message, QString& folder, QWidget* parent = nullptr);
