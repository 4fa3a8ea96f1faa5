#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What a support bundle holds: the files it copies and the program's state as text. An IT admin
// sends the bundle to the maker; it never holds the edit password's digest nor a key file.
struct TSupportFacts
{
    QString programLogPath; // diagnostic.log
    QString libraryLogPath; // the firmware library's winztl.log
    QString optionsFilePath;
    QList<QPair<QString, QString>> versions; // program, Qt, kernel, distribution
    bool towerConnected = false;
    QList<QPair<QString, QString>> towerSummary; // property names and values, by name
    QStringList serialPorts;                     // one line per serial port the system lists
    QStringList recordingModule;                 // status lines of the recording module
    // The values of the control panel's global settings (device addresses, which may hold
    // credentials) go into the bundle only when the user asks for them.
    bool includeAvSettings = false;
};

// The facts of the running program. On the UI thread (it reads the tower manager's store).
TSupportFacts gatherSupportFacts();

// Program, Qt, kernel (from uname) and distribution (from os-release) versions.
QList<QPair<QString, QString>> versionFacts();

// The text of Options.ini as the bundle holds it: without its "Access" lines (the edit
// password's digest), in any section and any case, and, unless `includeAvSettings`, with the
// values of the global settings ("Macros" section) left out, their names kept. Lines are split as
// the settings reader splits them (CR LF, CR or LF); every other line is kept as it is.
QByteArray optionsForSupport(const QByteArray& iniFile, bool includeAvSettings);

// "Podeska-support-<yyyyMMdd-HHmmss>.tar.gz".
QString supportBundleFileName(const QDateTime& when);

// Writes the bundle: one gzip-compressed tar file with a folder named after the file, holding
// diagnostic.log, winztl.log, Options.ini (see optionsForSupport), versions.txt, tower-summary.txt,
// serial-ports.txt, recording-module.txt and contents.txt (which says what was missing). The
// target is replaced atomically and readable by its owner alone. On failure returns false with the reason in
// `errorText`.
bool writeSupportBundle(const QString& targetPath, const TSupportFacts& facts, QString& errorText);
