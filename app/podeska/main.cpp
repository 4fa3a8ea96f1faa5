#include "FirmwareUpdateSession.h"
#include "HotKeyX11.h"
#include "Logger.h"
#include "MainFrm.h"
#include "ProcessInit.h"
#include "SingleInstance.h"
#include "TowerManager.h"
#include "Translations.h"
#include "TrelmManager.h"
#include "Utils.h"
#include "UtilsGui.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}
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

        // SIGTERM and SIGINT end the program through the normal close sequence.
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe);
        QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(&notifier, &QSocketNotifier::activated, &mainForm, [&mainForm] {
            char buf[16];
            [[maybe_unused]] auto n = ::read(g_signalPipe[0], buf, sizeof(buf));
            mainForm.closeRequestedBySystem();
        });
        std::signal(SIGTERM, onTerminate);
        std::signal(SIGINT, onTerminate);

        mainForm.show();
        rc = app.exec();
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
    TTowerManager::destroy();
    TUSBSerialDeviceMonitor::freeInstance();
    ProcessInit::finalise();
    return rc;
}
