/*
 * Appends the stage name and the monotonic clock in nanoseconds to the file named by the
 * environment variable; does nothing while it is unset.
 */
#include "StartupReport.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <ctime>

void reportStartupStage(const char* stage)
{
    const QByteArray path = qgetenv("PODESKA_STARTUP_REPORT");
    if (path.isEmpty())
        return;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* f = std::fopen(path.constData(), "a")) {
        std::fprintf(f, "%s %lld\n", stage, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(f);
    }
}
