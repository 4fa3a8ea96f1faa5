/*
 * Builds, for one test, a private copy of the recorder launcher inside a temporary folder, with
 * links to the runtime and module archives from the tests' own folder, and hands back settings
 * that point a manager at it. available() reports whether those source files exist; the
 * constructor itself checks none of its copies or links. The constructor also switches the
 * launcher's module to its synthetic backend through the environment.
 */
#include "LauncherSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

QStringList archives()
{
    // Returns bare file names, not paths, matching Main-1.*.jar in the tests' folder.
    return QDir(LauncherSandbox::binFolder()).entryList({QStringLiteral("Main-1.*.jar")}, QDir::Files);
}

} // namespace

QString LauncherSandbox::binFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool LauncherSandbox::available()
{
    return QFileInfo(binFolder() + QStringLiteral("/VelunorRecorder")).isExecutable() &&
           QFileInfo(binFolder() + QStringLiteral("/jre")).exists() && !archives().isEmpty();
}

LauncherSandbox::LauncherSandbox(bool withRuntime)
{
    QFile::copy(binFolder() + QStringLiteral("/VelunorRecorder"), launcherPath());
    // Adds owner execute permission to the copied launcher.
    QFile::setPermissions(launcherPath(), QFile::permissions(launcherPath()) | QFile::ExeOwner);
    if (withRuntime)
        QFile::link(QFileInfo(binFolder() + QStringLiteral("/jre")).canonicalFilePath(),
                    folder() + QStringLiteral("/jre"));
    for (const QString& jar : archives())
        QFile::link(binFolder() + QLatin1Char('/') + jar, folder() + QLatin1Char('/') + jar);
    QDir(folder()).mkpath(QStringLiteral("temp"));
    // The launcher inherits the test's environment: its module records numbered frames, not
    // the screen, and its behaviour follows the control file's knobs.
    qputenv("RECMODULE_BACKEND", "synthetic");
}

QString LauncherSandbox::launcherPath() const
{
    // A name of its own (the process table is searched by file name), unique per sandbox.
    static const QString name = QStringLiteral("VelunorRecorder-%1").arg(QCoreApplication::applicationPid());
    // The static part is computed once per process from the pid; each sandbox adds the last six
    // characters of its temporary folder's name, giving names like VelunorRecorder-4242- followed
    // by six characters.
    return folder() + QLatin1Char('/') + name + QLatin1Char('-') + QFileInfo(folder()).fileName().right(6);
}

QString LauncherSandbox::tempFolder() const
{
    return folder() + QStringLiteral("/temp");
}

TTrelmSettings LauncherSandbox::settings() const
{
    TTrelmSettings s;
    s.launcherPath = launcherPath();
    s.workingFolder = folder();
    s.port = m_port.port();
    s.tempPath = tempFolder();
    // Short polls and waits keep tests quick; only the shutdown grace is long, at 3000.
    s.pollIntervalMs = 300;
    s.loopSleepMs = 50;
    s.respondRetryMs = 200;
    s.startSettleMs = 50;
    s.processGoneWaitMs = 50;
    s.shutdownGraceMs = 3000;
    return s;
}
