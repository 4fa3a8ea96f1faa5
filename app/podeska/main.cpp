#include "FirmwareUpdateSession.h"
#include "HotKeyX11.h"
#include "Logger.h"
#include "MainFrm.h"
#include "ProcessInit.h"
#include "SingleInstance.h"
#include "SystemEnd.h"
#include "TowerManager.h"
#include "Translations.h"
#include "TrelmManager.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QSessionManager>

namespace {
// An end the system asks for must be over within 5 s (a session's end or a service stop waits
// no longer); the close sequence keeps well inside it, this is the last resort.
constexpr int kSystemEndDeadlineMs = 4500;
// Children that have not ended with the close sequence get this long after SIGTERM.
constexpr int kChildGraceMs = 300;
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velunor Podeska"));
    QApplication::setApplicationVersion(QStringLiteral(PODESKA_VERSION));
    // The menu entry's name (packaging/): Wayland desktops match the window to its icon by it.
    QApplication::setDesktopFileName(QStringLiteral("com.velunor.Podeska"));
    // Before the first message: even the single-instance notices speak the user's language.
    const QStringList translations = Translations::install(QLocale::system(), executableFolder());

    // SIGTERM, SIGINT and SIGHUP are honoured from here on: before the main window exists they
    // close a message box that is open; the main window runs its close sequence for them.
    TSystemEndSignals systemEnd;
    QObject::connect(&systemEnd, &TSystemEndSignals::endRequested, &app, [] {
        EndDeadline::arm(kSystemEndDeadlineMs);
        closeOpenDialogs();
    });

    // One instance per computer; a second start never touches the options or the log.
    TSingleInstance instance;
    const TSingleInstance::TResult single = instance.acquire();
    switch (single.outcome) {
    case TSingleInstance::EOutcome::First:
        break;
    case TSingleInstance::EOutcome::BroughtForward:
        return 0;
    case TSingleInstance::EOutcome::OtherUser:
        showErrorBox(TSingleInstance::otherUserMessage(single.otherUser));
        return 0;
    case TSingleInstance::EOutcome::NotFound:
        showErrorBox(QApplication::translate("Podeska", "Podeska is already running!"));
        return 0;
    case TSingleInstance::EOutcome::LockUnsafe:
        showErrorBox(TSingleInstance::unsafeLockMessage(TSingleInstance::lockFilePath()));
        return 1;
    }

    TX11HotKeys::install();
    ProcessInit::initialise();
    // The log types of the tower link, the recording module and firmware updates (the options
    // list them before the first update), and the tower manager; the recording module manager is
    // made on first use.
    TTowerManagerCore::registerLogTypes();
    TTrelmManager::registerLogTypes();
    TFirmwareUpdateSession::registerLogTypes();
    TTowerManager::create();
    int rc = 0;
    {
        TMainForm mainForm;
        // The main window opens the log.
        TLogger::debug(
            GeneralLogging,
            translations.isEmpty()
                ? QStringLiteral("No translation loaded for %1").arg(QLocale::system().name())
                : QStringLiteral("Translations loaded: %1").arg(translations.join(QStringLiteral(", "))));
        QObject::connect(&instance, &TSingleInstance::bringForwardRequested, &mainForm, [&mainForm] {
            TLogger::debug(GeneralLogging, QStringLiteral("A second start brought the main window forward"));
            bringWindowForward(&mainForm);
        });

        // The system's end is never refused: neither the signals nor the session's end.
        QObject::connect(&systemEnd, &TSystemEndSignals::endRequested, &mainForm,
                         [&mainForm](int signalNumber) {
                             TLogger::info(QStringLiteral("Signal ") + QString::number(signalNumber) +
                                           QStringLiteral(" received"));
                             mainForm.closeRequestedBySystem();
                         });
        QObject::connect(&mainForm, &TMainForm::endedBySystem, &app, [] { QCoreApplication::exit(0); });
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &mainForm,
                         [&mainForm](QSessionManager&) { mainForm.commitSessionData(); });

        mainForm.show();
        rc = app.exec();
        // The event loop may also have ended without the close sequence (the session manager
        // quit the program): it runs now, so the options are saved and the module is stopped.
        mainForm.closeNow();
    }
    ChildProcesses::endAll(kChildGraceMs); // the launcher, whether it ended or was ended, is reaped
    TTowerManager::destroy();
    TUSBSerialDeviceMonitor::freeInstance();
    ProcessInit::finalise();
    instance.release();
    EndDeadline::cancel();
    return rc;
}
