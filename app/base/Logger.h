#pragma once

#include <QString>
#include <exception>
#include <map>

// The program's single diagnostic log, "diagnostic.log" in the per-user data folder.
// Every operation is class-level and thread-safe; lines are written by a background thread
// ("LogWriter"), so callers never wait for the disk. While the writer falls behind, a few MB of
// lines wait for it; further lines are dropped, and once it catches up it writes one line saying
// how many ("<n> log lines dropped ..."). close() writes every line still waiting.
class TLogger
{
public:
    struct TRegisteredLogType
    {
        QString name;
        QString description;
        bool enabled = false;
    };
    using TRegisteredLogTypeList = std::map<QString, TRegisteredLogType>;

    TLogger() = delete;

    // Starts the writer on "diagnostic.log" in appDataFolder(subPath); a second call does nothing.
    static void open(const QString& subPath);
    // Opens the log at an explicit folder (tests and tools).
    static void openInFolder(const QString& folder);
    // Writes the lines still waiting and stops the writer; lines queued afterwards are dropped.
    static void close();

    static void registerLogType(const QString& typeName, const QString& typeDescription,
                                bool enabledByDefault);
    // A copy of the registry, for the diagnostics window and the options.
    static TRegisteredLogTypeList registeredLogTypes();
    static bool isEnabled(const QString& loggingType);
    static void enable(const QString& loggingType, bool state);

    static void info(const QString& str);
    static void error(const QString& str);
    static void error(const QString& str, const std::exception& ex);
    static void debug(const QString& loggingType, const QString& str);
    static void debugWithControlChars(const QString& loggingType, const QString& str);
    // Queues a line of the given kind ('D', 'I' or 'E') as it is; for callers that test
    // isEnabled themselves. Dropped when no log is open.
    static void logLine(char kind, const QString& message);

    static QString logFilePath();

    // Control characters as "<0xNN>", everything else unchanged.
    static QString escapeControlChars(const QString& str);
};

inline const QString GeneralLogging = QStringLiteral("GeneralLogging");
