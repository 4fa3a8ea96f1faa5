#pragma once

#include <QString>

// Small platform helpers shared by the whole program (no windows here; see UtilsGui.h).

// Per-user application data folder for a sub-path such as "Velunor\\VNPodeska"
// ($XDG_DATA_HOME/Velunor/VNPodeska/ here), created if missing, ending with "/". When the folder
// cannot be made, the executable's folder (with "/") is returned instead.
QString appDataFolder(const QString& subPath);
// The same folder, ending with "/", without making it: for those who only read what is there.
// The executable's folder when there is no per-user data location.
QString appDataFolderPath(const QString& subPath);

// The sub-path of every file the program keeps.
inline const QString PodeskaSubPath = QStringLiteral("Velunor\\VNPodeska");

// Folder of the running executable, without a trailing separator.
QString executableFolder();
// The user's desktop folder with a trailing "/", or empty.
QString desktopFolder();
// The user's videos folder, else documents, else the executable's folder; no trailing "/".
// With `create`, a missing videos or documents folder is made; without, nothing is made and the
// first of them that has a place is named, whether it exists or not.
QString defaultRecordingFolder(bool create = true);
// Kernel "major.minor", e.g. "6.1".
QString osVersionText();
// The user's full name from the password database, else the login name; trimmed; may be empty.
QString currentUserDisplayName();
// Creates "check.tmp" in the folder with create-new semantics and removes it again.
// An existing "check.tmp" makes the answer false.
bool canWriteToFolder(const QString& folder);
// Size in bytes, or -1 when the file cannot be examined.
qint64 fileSize(const QString& path);
// The program version as four numbers "a.b.c.d" (missing parts are 0).
QString fileVersionText();
// The four numbers of the program version.
void fileVersionNumbers(int& major, int& minor, int& release, int& build);
// Free bytes for the user on the path's file system / 1 048 576, "0.00 MB"; -1 bytes if unknown.
QString freeSpaceTextMB(const QString& path);
// Same in gigabytes (/ 1 073 741 824), "0.00 GB".
QString freeSpaceTextGB(const QString& path);
// A number of bytes as those texts show it: "12636.16 MB", "12.34 GB".
QString megabytesText(qint64 bytes);
QString gigabytesText(qint64 bytes);
qint64 freeBytes(const QString& path);
// ISO 639 language and ISO 3166 country joined by "-"; just the language without a country;
// "en" without a language.
QString localeText();
// The text with "/" appended unless it already ends with one.
QString trailingSlash(const QString& text);
// SHA-1 of the text's UTF-16 little-endian bytes as 40 lower-case hex digits.
QString sha1Hex(const QString& text);
// Running processes of any user whose executable file name equals `fileName` ignoring case.
int countProcessesNamed(const QString& fileName);
// The account (user name) that runs the process; false when it cannot be found out.
bool processUserName(qint64 pid, QString& userName);
// The user name of an account id; empty when unknown.
QString userNameOfUid(uint uid);
