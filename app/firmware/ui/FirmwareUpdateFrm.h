#pragma once

#include "BaseForm.h"
#include "FirmwareUpdateSession.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TKeepAwake;

// What the "Update" window needs besides the image: the session's settings, the USB monitor
// and the serial link the session uses, and what "Start Update" checks first.
struct TFirmwareUpdateFormSettings
{
    TFirmwareUpdateSessionSettings session;
    TUSBSerialDeviceMonitor* monitor = nullptr; // null: the program's monitor
    TCommsModule* link = nullptr;               // null: a link of the session's own
    int lowBatteryPercent = 25;                 // below this, on battery, the user is asked first
    // Whether a lesson recording runs; unset: the recording module manager is asked.
    std::function<bool()> isRecording;
};

// "Update": shows a firmware update session and lets the user start it. Ready (Start Update and
// Cancel) until the user starts; from then on neither button nor Escape closes it, and it closes
// by itself with Accepted (the update succeeded) or AbortResult. While the update runs the tower
// manager lets go of the port and the computer is kept awake.
class TFirmwareUpdateForm : public TBaseForm, private IFirmwareUpdateSessionHost
{
    Q_OBJECT
public:
    // The dialog result of an update that failed or was abandoned (Cancel is Rejected).
    static constexpr int AbortResult = 3;

    TFirmwareUpdateForm(QWidget* parent, int portNumber, const QString& imageFileName,
                        TFirmwareUpdateFormSettings settings);
    ~TFirmwareUpdateForm() override;

    // Shows the window modally and returns its result once it has closed. Use this, not exec():
    // the window hides itself while the power-cycle question is open, which would end exec().
    int execModal();

    TFirmwareUpdateSession* session() const { return m_session.get(); }
    bool keptAwake() const;

    QLabel* titleLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* startBttn = nullptr;
    QPushButton* cancelBttn = nullptr;

protected:
    void reject() override;
    void done(int result) override;

private:
    void startBttnClick();
    // The checks made before the update starts; false (after telling the user) to stay ready.
    bool preflight();

    void updatePhaseChanged(EFirmwareUpdatePhase phase) override;
    void updateTitleChanged(const QString& text) override;
    void updateStatusChanged(const QString& text) override;
    void updateProgressChanged(EFirmwareProgressStyle style, quint32 position, quint32 maximum) override;
    void askCyclePower() override;
    void updateFinished(EFirmwareUpdateResult result, const QString& errorText) override;
    void suspendTowerLink() override;
    void resumeTowerLink() override;

    void releaseResources();
    void resumeTower();

    TFirmwareUpdateFormSettings m_settings;
    int m_portNumber;
    QString m_imageFileName;
    std::unique_ptr<TFirmwareUpdateSession> m_session;
    std::unique_ptr<TKeepAwake> m_keepAwake;
    bool m_started = false;
    bool m_towerSuspended = false;
    QPointer<QWidget> m_powerCycleBox;
};

// Labels show a "\r" of the texts as a line break.
QString textForDisplay(const QString& text);

// Changes the settings performUpdate gives the window, after it has filled them (tests shorten
// the limits and use a USB monitor of their own). An empty function removes the adjuster.
void setFirmwareUpdateSettingsAdjuster(std::function<void(TFirmwareUpdateFormSettings&)> adjust);
