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
};

// The facts of the running program. On the UI thread (it reads the tower manager's store).
TSupportFacts gatherSupportFacts();

// Program, Qt, kernel (from uname) and distribution (from os-release) versions.
QList<QPair<QString, QString>> versionFacts();

// The text of Options.ini without its "Access" lines (the edit password's digest), in any section
// and any case; every other line unchanged.
QByteArray optionsWithoutAccess(const QByteArray& iniFile);

// "Podeska-support-<yyyyMMdd-HHmmss>.tar.gz".
QString supportBundleFileName(const QDateTime& when);

// Writes the bundle: one gzip-compressed tar file with a folder named after the file, holding
// diagnostic.log, winztl.log, Options.ini (without "Access"), versions.txt, tower-summary.txt,
// serial-ports.txt, recording-module.txt and contents.txt (which says what was missing). The
// target is replaced atomically. On failure returns false with the reason in `errorText`.
bool writeSupportBundle(const QString& targetPath, const TSupportFacts& facts, QString& errorText);
