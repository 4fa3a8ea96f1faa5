#include "ProcessInit.h"

#include "AppOptions.h"
#include "Logger.h"

#include <memory>

namespace {
std::unique_ptr<TAppOptions> g_options;
}

void ProcessInit::initialise()
{
    // The log type registry with the general log type, then the options, read from Options.ini
    // at once. Logging choices for types that register afterwards (the tower link's, the
    // recording module's) are loaded here and kept by their registration.
    TLogger::registerLogType(GeneralLogging, QStringLiteral(QT_TRANSLATE_NOOP("LogTypes", "General")), false);
    g_options = std::make_unique<TAppOptions>();
    TAppOptions::setInstance(g_options.get());
}

void ProcessInit::finalise()
{
    // Reverse order; only the logger has work to do. The options are saved by the close
    // sequence, not here.
    TAppOptions::setInstance(nullptr);
    g_options.reset();
    TLogger::close();
}
