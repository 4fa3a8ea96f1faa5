/*
 * Window-free rules the main window applies: log names for states, enabled commands per state,
 * toolbar and panel places, parsing of firmware-update status lines, and the counters that pace
 * reboot and recovery handling. The counter functions read and advance a variable passed by
 * reference, so each event must pass the same one.
 */
#include "MainState.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

QString appStateName(EAppState state)
{
    switch (state) {
    case EAppState::Startup:
        return QStringLiteral("Startup");
    case EAppState::CommsError:
        return QStringLiteral("CommsError");
    case EAppState::MultipleTowers:
        return QStringLiteral("Multiple Towers");
    case EAppState::Controlling:
        return QStringLiteral("Controlling");
    case EAppState::Countdown:
        return QStringLiteral("Countdown");
    case EAppState::UpdatingAndRestarting:
        return QStringLiteral("UpdatingAndRestarting");
    case EAppState::Repower:
        return QStringLiteral("Repower");
    }
    return QString();
}

TDeviceCommandState deviceCommandState(EAppState state, int towersAttached, bool recording,
                                       bool micToolInstalled)
{
    TDeviceCommandState s;
    if (state == EAppState::Startup || state == EAppState::UpdatingAndRestarting) {
        s.startupLike = true;
        return s;
    }
    s.deviceReady = towersAttached == 1 && state == EAppState::Controlling;
    s.vaduMenu = true;
    s.welcome = true;
    s.control = true;
    s.configureMic = micToolInstalled;
    s.updateFromFile = towersAttached == 1 && !recording;
    return s;
}

TToolbarLayout toolbarLayout(int webLinkRight, bool controlVisible, int buttonWidth)
{
    TToolbarLayout l;
    if (controlVisible) {
        // Buttons follow the web link with 8-pixel gaps up to the mixer and 2-pixel gaps after it;
        // with right edge 100 and width 40 this gives control 108, mixer 156, lock 198, mics 240.
        l.control = webLinkRight + 8;
        l.mixer = l.control + buttonWidth + 8;
    } else {
        l.mixer = webLinkRight + 8;
    }
    l.lock = l.mixer + buttonWidth + 2;
    l.mics = l.lock + buttonWidth + 2;
    return l;
}

TPanelPlace capturePanelPlace(bool towerAvailable, int pageWidth, int panelWidth)
{
    if (towerAvailable)
        return {196, 88};
    // Without a tower the panel is centred by integer halves: page 800 and panel 300 give left
    // 250.
    return {pageWidth / 2 - panelWidth / 2, 60};
}

TDspStatus classifyDspStatus(const QString& message)
{
    TDspStatus status;
    // COMPLETE is matched after trimming, REBOOT only as the whole untrimmed text; both ignore
    // case.
    if (message.trimmed().toUpper() == QLatin1String("COMPLETE")) {
        status.kind = TDspStatus::Complete;
        return status;
    }
    if (message.toUpper() == QLatin1String("REBOOT")) {
        status.kind = TDspStatus::Reboot;
        return status;
    }
    static const QRegularExpression progress(QStringLiteral("^(Block->)?(\\d+)/(\\d+)"));
    const QRegularExpressionMatch m = progress.match(message);
    if (m.hasMatch()) {
        bool okPos = false, okMax = false;
        const int pos = m.captured(2).toInt(&okPos);
        const int max = m.captured(3).toInt(&okMax);
        // Digits too long for an int fail the conversion and leave hasNumbers false; the kind
        // stays Progress either way.
        if (okPos && okMax) {
            status.hasNumbers = true;
            status.position = pos;
            status.maximum = max;
        }
    }
    return status;
}

ERebootAction nextRebootStep(int& dspUpdateState, int firmwareVersion, bool torvikBoxPresent)
{
    // Unknown version: the first REBOOT asks for a summary, the next 29999 only count up, and the
    // one after those, with the counter at kRebootPatience, repowers and resets it.
    if (firmwareVersion == 0) {
        if (dspUpdateState == 0) {
            dspUpdateState = 1;
            return ERebootAction::RequestSummary;
        }
        if (dspUpdateState == kRebootPatience) {
            dspUpdateState = 0;
            return ERebootAction::Repower;
        }
        ++dspUpdateState;
        return ERebootAction::None;
    }
    // The counter runs negative here: halt on the first REBOOT, then count down to
    // -kRebootPatience before repowering.
    if (firmwareVersion > 275 && torvikBoxPresent) {
        if (dspUpdateState >= 0) {
            dspUpdateState = -1;
            return ERebootAction::HaltAndWaitForRestart;
        }
        if (dspUpdateState == -kRebootPatience) {
            dspUpdateState = 0;
            return ERebootAction::Repower;
        }
        --dspUpdateState;
        return ERebootAction::None;
    }
    dspUpdateState = 0;
    return ERebootAction::Repower;
}

QString sensoryErrorCaption(int flags)
{
    // Flags print as at least two uppercase hex digits, so 10 reads 0x0A.
    return QCoreApplication::translate("MainState", "Sensory Initialization Error 0x%1")
        .arg(QStringLiteral("%1").arg(flags, 2, 16, QLatin1Char('0')).toUpper());
}

QString sensoryErrorText()
{
    return QCoreApplication::translate(
        "MainState", "An error has been detected in your system.\r\nVoice commands may not function "
                     "properly.\r\n\nRestart the device to clear the error.\r\nIf the error persists, please "
                     "contact Velunor.");
}

ERecoveryStep recoveryStep(int firmwareMajorVersion, bool mfgMode, bool timerRunning, bool& marked)
{
    // For major version 0 outside manufacturing mode, the first call marks and starts the timer,
    // calls while it runs wait, and the next call after it stops proceeds and clears the mark.
    if (firmwareMajorVersion != 0 || mfgMode) {
        marked = false;
        return ERecoveryStep::Proceed;
    }
    if (timerRunning)
        return ERecoveryStep::Wait;
    if (!marked) {
        marked = true;
        return ERecoveryStep::StartTimer;
    }
    marked = false;
    return ERecoveryStep::Proceed;
}

bool recoveryCheckDue(int firmwareMajorVersion, bool mfgMode)
{
    return firmwareMajorVersion > 0 || (firmwareMajorVersion == 0 && mfgMode);
}

QString micConfigToolPath(const QString& configuredTool)
{
    if (configuredTool.isEmpty())
        return QString();
    const QFileInfo info(configuredTool);
    // A directory or missing path yields empty; a relative name resolves against the current
    // directory.
    return info.isFile() ? info.absoluteFilePath() : QString();
}
