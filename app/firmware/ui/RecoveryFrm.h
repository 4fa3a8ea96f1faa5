#pragma once

#include "BaseForm.h"
#include "TowerListeners.h"

class QLabel;
class QPushButton;
class TUpdateManager;

// "Tower Update": shown modally by the main window when the attached tower runs only its boot
// loader. Offers the newest image known for the tower's locale ("Update Now"), an image file of
// the user's ("Update from File") or leaving the program ("Exit Application", also Escape).
//
// Ends with Accepted when an update succeeded or the tower went away, and with Rejected when the
// user chose to exit or a second tower was attached. Listens to the tower manager from its
// creation until it closes.
class TRecoveryForm : public TBaseForm, public ITowerEventListener
{
    Q_OBJECT
public:
    explicit TRecoveryForm(QWidget* parent = nullptr);
    TRecoveryForm(TUpdateManager& manager, QWidget* parent);
    ~TRecoveryForm() override;

    // "Update Now" enabled exactly when any image is known for the tower's locale.
    void refreshDownloadButton();
    void FormShow();
    void downloadBttnClick();
    void updateFileBttnClick();

    void towerConnected() override;
    // A second tower is reported this way: it is never opened.
    void towerConnectedWithError() override;
    void towerDisconnected() override;
    void towerDetailsChanged(const QStringList&) override {}

    QLabel* titleLabel = nullptr;
    QLabel* textLabel = nullptr;
    QPushButton* downloadBttn = nullptr;
    QPushButton* updateFileBttn = nullptr;
    QPushButton* exitBttn = nullptr;

signals:
    // An update started here has succeeded: the firmware update is completing. Emitted before
    // the window closes; receivers connect queued.
    void updateCompleting();

public slots:
    void done(int result) override;

protected:
    void customEvent(QEvent* event) override;

private:
    void startUpdate(const QString& imageFileName);
    void stopListening();

    TUpdateManager& m_manager;
    bool m_listening = false;
    bool m_updating = false; // the update window is open over this one
};
