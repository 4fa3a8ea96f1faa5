/*
 * Starts the application, opens the log and shows the main window. SIGTERM and SIGINT are routed
 * into closing all windows from the event loop.
 */
#include "Logger.h"
#include "Utils.h"

#include <QApplication>
#include <QMainWindow>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

// The handler only writes one byte to the socket pair, since a signal handler may not call into
// Qt; the notifier on the other end does the closing inside the event loop.
void onTerminate(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Podeska"));
    QApplication::setApplicationVersion(QStringLiteral(PODESKA_VERSION));

    // SIGTERM and SIGINT end the program through the normal close path.
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QApplication::closeAllWindows(); });
    std::signal(SIGTERM, onTerminate);
    std::signal(SIGINT, onTerminate);

    TLogger::open(PodeskaSubPath);
    TLogger::info(QStringLiteral("Started. v") + QApplication::applicationVersion());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Podeska v") + QApplication::applicationVersion());
    window.resize(900, 600);
    window.show();
    // The log is closed only after the event loop has returned.
    const int rc = app.exec();
    TLogger::close();
    return rc;
}
