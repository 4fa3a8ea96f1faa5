/*
 * Keeps the update history as a bounded text file of tab-separated lines. formatLine and parseLine
 * convert between entries and lines. append takes a lock file, reads the existing lines, adds one,
 * trims to the newest MaxLines and rewrites the file. entries reads the lines back and skips those
 * parseLine rejects.
 */
#include "UpdateHistory.h"

#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

namespace {

const QString kSucceeded = QStringLiteral("succeeded");
const QString kFailed = QStringLiteral("failed");
const QString kReasonLead = QStringLiteral("failed: ");
constexpr int kLockWaitMs = 5000;
constexpr int kFieldCount = 6;

// Control characters, tabs and line ends included, become blanks, and runs of whitespace collapse,
// so no field can split a line or a record: "a\tb\n" gives "a b".
QString sanitised(QString text)
{
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text.simplified();
}

// The file's non-empty lines without their line ends; empty when there is no file.
QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // Blank lines, such as the empty piece after the final line end, are dropped.
    lines.removeAll(QString());
    return lines;
}

} // namespace

TUpdateHistory::TUpdateHistory(QString filePath) : m_filePath(std::move(filePath)) {}

QString TUpdateHistory::formatLine(const TUpdateHistoryEntry& entry)
{
    QString result = entry.succeeded ? kSucceeded : kFailed;
    const QString reason = sanitised(entry.reason);
    // A failure with a reason is written as "failed: <reason>" instead of plain "failed".
    if (!entry.succeeded && !reason.isEmpty())
        result = kReasonLead + reason;
    // The duration is written in seconds with one decimal and a negative as 0, so 1234 ms becomes
    // "1.2" and reads back as 1200 ms.
    const QStringList fields = {entry.time.toUTC().toString(Qt::ISODate),
                                sanitised(entry.towerSerial),
                                sanitised(entry.versionBefore),
                                sanitised(entry.image),
                                result,
                                QString::number(double(qMax<qint64>(0, entry.durationMs)) / 1000.0, 'f', 1)};
    return fields.join(QLatin1Char('\t'));
}

std::optional<TUpdateHistoryEntry> TUpdateHistory::parseLine(const QString& line)
{
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() != kFieldCount)
        return std::nullopt;
    TUpdateHistoryEntry entry;
    entry.time = QDateTime::fromString(fields[0], Qt::ISODate);
    if (!entry.time.isValid())
        return std::nullopt;
    entry.towerSerial = fields[1];
    entry.versionBefore = fields[2];
    entry.image = fields[3];
    const QString& result = fields[4];
    // The reason prefix is tested before plain "failed", which it never equals, so "failed" alone
    // gives a failure with an empty reason and any other word rejects the line.
    if (result == kSucceeded) {
        entry.succeeded = true;
    } else if (result.startsWith(kReasonLead)) {
        entry.reason = result.mid(kReasonLead.size());
    } else if (result != kFailed) {
        return std::nullopt;
    }
    bool ok = false;
    const double seconds = fields[5].toDouble(&ok);
    // The negated range test also turns away NaN, for which every comparison is false; values up
    // to 1e9 seconds pass.
    if (!ok || !(seconds >= 0 && seconds <= 1e9)) // NaN too
        return std::nullopt;
    entry.durationMs = qRound64(seconds * 1000.0);
    return entry;
}

bool TUpdateHistory::append(const TUpdateHistoryEntry& entry, QString* error) const
{
    const auto failed = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // The folder is made first so that the lock file can be created beside the history file.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    // If another writer holds the lock for more than 5 seconds, the append fails instead of
    // waiting longer.
    if (!lock.tryLock(kLockWaitMs))
        return failed(QStringLiteral("The update history is locked: ") + m_filePath);

    QStringList lines = readLines(m_filePath);
    lines.append(formatLine(entry));
    // With 1000 lines present, the new line makes 1001 and the oldest is dropped, which keeps the
    // newest 1000.
    if (lines.size() > MaxLines)
        lines = lines.mid(lines.size() - MaxLines);

    // Readable by the owner alone, as the settings are.
    QString why;
    if (!writePrivateFile(m_filePath, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), &why))
        return failed(why);
    return true;
}

std::vector<TUpdateHistoryEntry> TUpdateHistory::entries() const
{
    std::vector<TUpdateHistoryEntry> result;
    for (const QString& line : readLines(m_filePath)) {
        if (std::optional<TUpdateHistoryEntry> entry = parseLine(line))
            result.push_back(std::move(*entry));
    }
    return result;
}
