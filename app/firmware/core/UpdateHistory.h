#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// One firmware update attempt.
struct TUpdateHistoryEntry
{
    QDateTime time; // when the attempt started
    QString towerSerial;
    QString versionBefore;
    QString image; // file name without folder
    bool succeeded = false;
    QString reason; // why it failed; empty when it succeeded or no reason was given
    qint64 durationMs = 0;
};

// The update history: one tab-separated line per attempt, oldest first, in a UTF-8 file:
//   time (UTC, ISO 8601) TAB tower serial TAB version before TAB image TAB result TAB seconds
// where the result is "succeeded", "failed" or "failed: <reason>". The program and towerctl
// append to the same file; a lock file beside it keeps two writers from losing a line.
class TUpdateHistory
{
public:
    static inline const QString FileName = QStringLiteral("update-history.txt");
    static constexpr int MaxLines = 1000;

    explicit TUpdateHistory(QString filePath);

    // Adds the entry and rewrites the file atomically with the newest MaxLines lines. Lines already
    // there are kept as they are. False with `error` set when the file could not be written.
    bool append(const TUpdateHistoryEntry& entry, QString* error = nullptr) const;
    // The readable entries, oldest first; malformed lines are skipped.
    std::vector<TUpdateHistoryEntry> entries() const;

    // Tabs, line ends and other control characters become blanks.
    static QString formatLine(const TUpdateHistoryEntry& entry);
    static std::optional<TUpdateHistoryEntry> parseLine(const QString& line);

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
};
