/*
 * Hosts a firmware update session in a dialog that is also the session's host. The constructor
 * builds the labels, bar and buttons and creates the session. Start Update runs the preflight
 * checks and then starts the session, which reports back through the host callbacks for text,
 * progress, the power-cycle question and the end. The tower link is suspended when the session
 * asks, and it is resumed with keep-awake switched off when the window closes or is destroyed.
 */
#include "FirmwareUpdateFrm.h"

#include "BatteryState.h"
#include "KeepAwake.h"
#include "Logger.h"
#include "TowerManager.h"
#include "TrelmManager.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <limits>

// CRLF is replaced first so it becomes one break, then each lone CR, so "a\r\nb\rc" becomes
// "a\nb\nc".
QString textForDisplay(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

TFirmwareUpdateForm::TFirmwareUpdateForm(QWidget* parent, int portNumber, const QString& imageFileName,
                                         TFirmwareUpdateFormSettings settings)
    : TBaseForm(parent), m_settings(std::move(settings)), m_portNumber(portNumber),
      m_imageFileName(imageFileName)
{
    setObjectName(QStringLiteral("FirmwareUpdateForm"));
    setWindowTitle(tr("Update"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint); // no close box

    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setWordWrap(true);
    titleLabel->setMinimumWidth(380);
    titleLabel->setAccessibleName(tr("Update state"));
    // The initial title goes through the same path as session texts, so its \r\n pairs become line
    // breaks.
    updateTitleChanged(tr("Ready to update your device.\r\n\r\nClick Start Update to begin."));
    statusLabel = new QLabel(this);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    statusLabel->setAccessibleName(tr("Update status"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setAccessibleName(tr("Update progress"));
    progressBar->setTextVisible(false);
    // The bar starts in its disabled, paused look.
    updateProgressChanged(EFirmwareProgressStyle::Disabled, 0, 0);

    startBttn = new QPushButton(tr("Start Update"), this);
    startBttn->setObjectName(QStringLiteral("startBttn"));
    startBttn->setAccessibleName(tr("Start Update"));
    startBttn->setDefault(true);
    startBttn->setAutoDefault(true);
    cancelBttn = new QPushButton(tr("Cancel"), this);
    cancelBttn->setObjectName(QStringLiteral("cancelBttn"));
    cancelBttn->setAccessibleName(tr("Cancel"));
    connect(startBttn, &QPushButton::clicked, this, &TFirmwareUpdateForm::startBttnClick);
    connect(cancelBttn, &QPushButton::clicked, this, &TFirmwareUpdateForm::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(startBttn);
    buttons->addWidget(cancelBttn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel);
    layout->addWidget(statusLabel);
    layout->addWidget(progressBar);
    layout->addLayout(buttons);
    setTabOrder(startBttn, cancelBttn);
    startBttn->setFocus();

    // Uses the monitor from the settings, or the program-wide one when none was given.
    TUSBSerialDeviceMonitor* monitor =
        m_settings.monitor ? m_settings.monitor : TUSBSerialDeviceMonitor::instance();
    IFirmwareUpdateSessionHost* host = this; // a private base, reachable from inside the class
    // The session exists from construction on and reports back to this window through its host
    // interface.
    m_session = std::make_unique<TFirmwareUpdateSession>(host, monitor, m_settings.link, m_settings.session);
}

TFirmwareUpdateForm::~TFirmwareUpdateForm()
{
    // The power-cycle box is parented to the parent widget, not this window, so it is deleted
    // here; the QPointer makes this do nothing once the box is gone.
    delete m_powerCycleBox;
    m_session.reset(); // stops a running update without reporting
    // Repeating this after done() has no further tower effect, because resumeTower acts only while
    // the suspended flag is set.
    releaseResources();
}

bool TFirmwareUpdateForm::keptAwake() const
{
    return m_keepAwake && m_keepAwake->wanted();
}

// A local event loop ends with the dialog result when finished is emitted, or with Rejected if the
// window is destroyed first; hiding the window does not end it.
int TFirmwareUpdateForm::execModal()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::exit);
    connect(this, &QObject::destroyed, &loop, [&loop] { loop.exit(QDialog::Rejected); });
    show();
    return loop.exec();
}

void TFirmwareUpdateForm::reject()
{
    if (m_started)
        return; // neither Cancel nor Escape leaves a started update
    QDialog::reject();
}

void TFirmwareUpdateForm::done(int result)
{
    // Resources are released before the dialog closes, and the queued end handler calls this only
    // after any final error box, so the tower manager takes the link back after that message.
    releaseResources();
    QDialog::done(result);
}

void TFirmwareUpdateForm::releaseResources()
{
    if (m_keepAwake)
        m_keepAwake->setAwake(false);
    resumeTower();
}

bool TFirmwareUpdateForm::preflight()
{
    // Exactly one tower must be attached; zero towers and several towers get different messages.
    const int towers = m_session->towerCount();
    if (towers != 1) {
        TLogger::info(QStringLiteral("Firmware update not started: %1 towers attached").arg(towers));
        showErrorBox(towers == 0
                         ? tr("No device is connected. Connect the device you want to update to your "
                              "computer with the USB cable, then click Start Update again.")
                         : tr("More than one device is connected. Connect only the device you want to "
                              "update, disconnect the others, then click Start Update again."));
        return false;
    }
    // An injected check takes precedence; without one the recording module manager decides.
    const bool recording = m_settings.isRecording ? m_settings.isRecording() : TTrelmManager::isRecording();
    if (recording) {
        TLogger::info(QStringLiteral("Firmware update not started: a recording is running"));
        showErrorBox(tr("A lesson is being recorded. Stop the recording, then click Start Update again."));
        return false;
    }
    const TBatteryState battery = readBatteryState();
    // A low battery only asks; answering Yes still starts the update, and either choice is logged.
    if (isBatteryLow(battery, m_settings.lowBatteryPercent)) {
        const bool goOn =
            askYesNo(tr("Your computer is running on battery power with %1% left. If it shuts down during "
                        "the update, the device may be left unusable. Connect the computer to power "
                        "before you go on.\n\nStart the update anyway?")
                         .arg(battery.percent));
        TLogger::info(QStringLiteral("Firmware update on battery at %1%: %2")
                          .arg(battery.percent)
                          .arg(goOn ? QStringLiteral("started anyway") : QStringLiteral("not started")));
        if (!goOn)
            return false;
    }
    return true;
}

void TFirmwareUpdateForm::startBttnClick()
{
    // m_started blocks a second start, and a failed preflight leaves the window ready to try
    // again.
    if (m_started || !preflight())
        return;
    m_started = true;
    startBttn->setEnabled(false);
    cancelBttn->setEnabled(false);
    // The keep-awake object is made on the first start and kept until the window is destroyed.
    if (!m_keepAwake)
        m_keepAwake = std::make_unique<TKeepAwake>(tr("A firmware update of the tower is running"));
    m_keepAwake->setAwake(true);
    m_session->start(m_portNumber, m_imageFileName);
}

// Phase changes need no display in this window.
void TFirmwareUpdateForm::updatePhaseChanged(EFirmwareUpdatePhase) {}

void TFirmwareUpdateForm::updateTitleChanged(const QString& text)
{
    titleLabel->setText(textForDisplay(text));
}

void TFirmwareUpdateForm::updateStatusChanged(const QString& text)
{
    statusLabel->setText(textForDisplay(text));
}

void TFirmwareUpdateForm::updateProgressChanged(EFirmwareProgressStyle style, quint32 position,
                                                quint32 maximum)
{
    // The dynamic "paused" property marks a disabled bar for styling.
    progressBar->setProperty("paused", style == EFirmwareProgressStyle::Disabled);
    switch (style) {
    case EFirmwareProgressStyle::Disabled:
        progressBar->setEnabled(false);
        break;
    case EFirmwareProgressStyle::Marquee:
        progressBar->setEnabled(true);
        // A 0..0 range makes the bar show a busy indicator instead of a position.
        progressBar->setRange(0, 0);
        break;
    case EFirmwareProgressStyle::Normal: {
        progressBar->setEnabled(true);
        constexpr quint32 top = quint32(std::numeric_limits<int>::max());
        // Large images are scaled into the bar's int range.
        const quint32 scale = maximum > top ? maximum / top + 1 : 1;
        // Example: maximum 5,000,000,000 exceeds 2,147,483,647, so scale is 2 + 1 = 3 and the
        // range is 0..1,666,666,666; the position is clamped to maximum before scaling.
        progressBar->setRange(0, int(maximum / scale));
        progressBar->setValue(int(qMin(position, maximum) / scale));
        break;
    }
    }
}

void TFirmwareUpdateForm::askCyclePower()
{
    // The window hides while the question is open; the box is parented to the parent widget, so it
    // stays visible.
    hide();
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Reboot Torvik Device"),
                                tr("Cycle the power on your Torvik Device.\rThen click OK."),
                                QMessageBox::Ok | QMessageBox::Cancel, parentWidget());
    box->setObjectName(QStringLiteral("cyclePowerBox"));
    box->setText(textForDisplay(box->text()));
    box->setDefaultButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    // The box deletes itself on close, and the QPointer then turns null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_powerCycleBox = box;
    connect(box, &QMessageBox::finished, this, [this, box](int answer) {
        // An answer from a box that updateFinished has already withdrawn is ignored.
        if (m_powerCycleBox != box)
            return;
        m_powerCycleBox = nullptr;
        show();
        m_session->answerCyclePower(answer == QMessageBox::Ok);
    });
    box->show();
}

void TFirmwareUpdateForm::updateFinished(EFirmwareUpdateResult result, const QString& errorText)
{
    // A power-cycle question that is still open is withdrawn, and the window is shown again.
    if (QWidget* box = m_powerCycleBox) {
        m_powerCycleBox = nullptr; // withdrawn: its answer no longer counts
        box->close();
        show();
    }
    // Shown and closed after the session has returned from its report.
    QMetaObject::invokeMethod(
        this,
        [this, result, errorText] {
            if (!errorText.isEmpty())
                showErrorBox(textForDisplay(errorText));
            // Any result other than Ok closes with AbortResult; when there is error text, its box
            // comes first.
            done(result == EFirmwareUpdateResult::Ok ? QDialog::Accepted : AbortResult);
        },
        Qt::QueuedConnection);
}

void TFirmwareUpdateForm::suspendTowerLink()
{
    // Suspends at most once, so resumeTower undoes it exactly once.
    if (m_towerSuspended)
        return;
    m_towerSuspended = true;
    TTowerManager::suspend();
}

// The session gives the link back when it ends; the window lets the tower manager take it
// when it closes, after the final message.
void TFirmwareUpdateForm::resumeTowerLink() {}

void TFirmwareUpdateForm::resumeTower()
{
    if (!m_towerSuspended)
        return;
    m_towerSuspended = false;
    TTowerManager::resume();
}
