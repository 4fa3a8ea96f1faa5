#include "ProcessInit.h"

#include "AppOptions.h"
#include "Logger.h"

#include <memory>

namespace {
std::unique_ptr<TAppOptions> g_options;
}

void ProcessInit::initialise()
{
    // 1. The log type registry, with the general log type.
    TLogger::registerLogType(GeneralLogging, QStringLiteral("General"), false);
    // 2. USB device monitor: its log types ("USBDeviceConnected", "USBDeviceRemoved") and locks.
    // 3. The action transmission queue thread.
    // 4. The options, read from Options.ini at once. Logging choices for types registered below
    //    are loaded here first and kept by their later registration.
    g_options = std::make_unique<TAppOptions>();
    TAppOptions::setInstance(g_options.get());
    // 5. "LogTypeUpdateSessions" (firmware update sessions).
    // 6. The update manager's lock; "LogTypeUpdateSessions" again.
    // 7. "LogTypeTowerManager", "LogTypeTowerManagerDecode"; the tower manager and its locks.
    // 8. "LogTypeTrelm", "LogTypeTrelmXMLResults"; the recording module manager is made on first use.
}

void ProcessInit::finalise()
{
    // Reverse order; only the logger has work to do. The options are saved by the close
    // sequence, not here.
    TAppOptions::setInstance(nullptr);
    g_options.reset();
    TLogger::close();
}
