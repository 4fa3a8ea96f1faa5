#include "Logger.h"

#include "PrivateFile.h"
#include "Utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace {

constexpr qint64 kRestartSize = 10'240'000;

struct LogEntry
{
    QDateTime date;
    char kind;
    QString message;
};

// "ddmmmyyyy hh:nn:ss.zzz K message" with the locale's short month name and CR LF.
QString formatLine(const LogEntry& e)
{
    const QDate d = e.date.date();
    const QTime t = e.date.time();
    QString line;
    line.reserve(e.message.size() + 32);
    line += QString::number(d.day()).rightJustified(2, QLatin1Char('0'));
    line += QLocale::system().monthName(d.month(), QLocale::ShortFormat);
    line += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
    line += QLatin1Char(' ');
    line += t.toString(QStringLiteral("hh:mm:ss.zzz"));
    line += QLatin1Char(' ');
    line += QLatin1Char(e.kind);
    line += QLatin1Char(' ');
    line += e.message;
    line += QStringLiteral("\r\n");
    return line;
}

// Lines waiting for the writer are capped by size, so that a stalled disk cannot make the queue grow
// without limit. The heaviest debug output (the recording module's XML answers, polled four times a
// second, and raw serial traffic at 9600 baud) comes to some tens of KB a second, so 4 MiB rides out a
// stall of a minute or more at a memory cost that is small next to the program's own.
constexpr qsizetype kMaxQueuedBytes = 4 * 1024 * 1024;

qsizetype queuedSize(const QString& message)
{
    return qsizetype(sizeof(LogEntry)) + message.size() * qsizetype(sizeof(QChar));
}

// The note that stands in for lines dropped while the queue was full.
LogEntry droppedNote(const QDateTime& firstDrop, qint64 count)
{
    return {firstDrop, 'E', QStringLiteral("%1 log lines dropped (the log writer fell behind)").arg(count)};
}

class LogWriter : public QThread
{
public:
    explicit LogWriter(const QString& folder)
    {
        setObjectName(QStringLiteral("LogWriter"));
        QDir().mkpath(folder);
        m_path = QDir(folder).filePath(QStringLiteral("diagnostic.log"));
        m_file.setFileName(m_path);
        const bool restart = !m_file.exists() || m_file.size() >= kRestartSize;
        // Unbuffered: every line goes to the file in one write of its own, and after a failed
        // write nothing is left in a buffer for closing the file to try again.
        const auto mode = restart ? (QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)
                                  : (QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        // Readable by the owner alone: the log names recordings and their folders.
        if (!openPrivateFile(m_file, mode))
            return;
        if (m_file.pos() == 0 && m_file.write("\xEF\xBB\xBF", 3) != 3)
            return;
        m_fileOpen = true;
    }

    QString path() const { return m_path; }

    // Thread-safe. Never waits for the disk: the lock is held only to append the line.
    void enqueue(char kind, const QString& message)
    {
        const qsizetype size = queuedSize(message);
        {
            std::lock_guard lock(m_queueLock);
            // Stamped under the lock, so that the times in the file never go backwards.
            const QDateTime now = QDateTime::currentDateTime();
            // Memory stays bounded while no file is open: when the file could not be opened, or
            // a write failed and logging ended for this run, a line is dropped here instead of
            // being queued for a writer that will never write it. Lines logged before open()
            // never reach a writer at all (logLine drops them).
            if (!m_fileOpen)
                return;
            // Once lines are dropped, every line is, until the writer takes the queue: a shorter
            // line that would still fit must not land before the note about the lines dropped.
            if (m_dropped > 0 || m_queuedBytes + size > kMaxQueuedBytes) {
                if (m_dropped++ == 0)
                    m_firstDrop = now;
            } else {
                m_queue.push_back({now, kind, message});
                m_queuedBytes += size;
            }
        }
        m_wake.notify_one();
    }

    // Writes what is still queued, then ends the thread and waits for it.
    void stop()
    {
        {
            std::lock_guard lock(m_queueLock);
            m_stop = true;
        }
        m_wake.notify_one();
        wait();
    }

protected:
    void run() override
    {
        for (;;) {
            std::deque<LogEntry> batch;
            qint64 dropped = 0;
            QDateTime firstDrop;
            bool stopping = false;
            {
                // No time-out: enqueue() and stop() wake the thread, it sleeps otherwise.
                std::unique_lock lock(m_queueLock);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty() || m_dropped > 0; });
                batch.swap(m_queue);
                m_queuedBytes = 0;
                dropped = std::exchange(m_dropped, 0);
                firstDrop = m_firstDrop;
                stopping = m_stop;
            }
            // The lines dropped came after every line of this batch and before any line queued
            // from now on, so the note goes at the end of the batch.
            if (dropped > 0)
                batch.push_back(droppedNote(firstDrop, dropped));
            if (!writeBatch(batch)) {
                // A failed write ends logging for this run.
                std::lock_guard lock(m_queueLock);
                m_fileOpen = false;
                m_queue.clear();
                m_queuedBytes = 0;
                m_dropped = 0;
                return;
            }
            // close() has stopped all logging before it asks the writer to stop, so this batch
            // held the last lines.
            if (stopping)
                return;
        }
    }

private:
    // Runs without the lock: only this thread touches the file once it has started.
    bool writeBatch(const std::deque<LogEntry>& batch)
    {
        for (const LogEntry& entry : batch) {
            const QByteArray line = formatLine(entry).toUtf8();
            if (m_file.write(line) != line.size())
                return false;
        }
        return true;
    }

    QString m_path;
    QFile m_file;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    // Guarded by m_queueLock (m_fileOpen is set before the thread starts).
    bool m_fileOpen = false;
    std::deque<LogEntry> m_queue;
    qsizetype m_queuedBytes = 0;
    qint64 m_dropped = 0;
    QDateTime m_firstDrop;
    bool m_stop = false;
};

struct LoggerState
{
    ~LoggerState()
    {
        // Normally close() has run already; a writer left running would outlive its QThread.
        if (writer)
            writer->stop();
    }

    // The registry is changed during start-up and on the main thread but read from every thread.
    std::shared_mutex registryLock;
    TLogger::TRegisteredLogTypeList registry{
        {GeneralLogging, {GeneralLogging, QStringLiteral("General"), false}}};
    std::mutex writerLock;
    std::unique_ptr<LogWriter> writer;
    QString logFilePath;
};

LoggerState& state()
{
    static LoggerState s;
    return s;
}

} // namespace

void TLogger::logLine(char kind, const QString& message)
{
    auto& s = state();
    std::lock_guard lock(s.writerLock);
    if (s.writer)
        s.writer->enqueue(kind, message);
}

void TLogger::open(const QString& subPath)
{
    openInFolder(appDataFolder(subPath));
}

void TLogger::openInFolder(const QString& folder)
{
    auto& s = state();
    std::lock_guard lock(s.writerLock);
    if (s.writer)
        return;
    s.writer = std::make_unique<LogWriter>(folder);
    s.logFilePath = s.writer->path();
    s.writer->start(QThread::IdlePriority);
}

void TLogger::close()
{
    auto& s = state();
    std::unique_ptr<LogWriter> writer;
    {
        std::lock_guard lock(s.writerLock);
        writer = std::move(s.writer);
        s.logFilePath.clear();
    }
    if (writer)
        writer->stop();
}

void TLogger::registerLogType(const QString& typeName, const QString& typeDescription, bool enabledByDefault)
{
    auto& s = state();
    std::unique_lock lock(s.registryLock);
    auto it = s.registry.find(typeName);
    if (it != s.registry.end())
        it->second.description = typeDescription;
    else
        s.registry.emplace(typeName, TRegisteredLogType{typeName, typeDescription, enabledByDefault});
}

TLogger::TRegisteredLogTypeList TLogger::registeredLogTypes()
{
    auto& s = state();
    std::shared_lock lock(s.registryLock);
    return s.registry;
}

bool TLogger::isEnabled(const QString& loggingType)
{
    auto& s = state();
    std::shared_lock lock(s.registryLock);
    auto it = s.registry.find(loggingType);
    return it != s.registry.end() && it->second.enabled;
}

void TLogger::enable(const QString& loggingType, bool state_)
{
    auto& s = state();
    std::unique_lock lock(s.registryLock);
    auto it = s.registry.find(loggingType);
    if (it != s.registry.end())
        it->second.enabled = state_;
    else
        s.registry.emplace(loggingType, TRegisteredLogType{loggingType, QString(), state_});
}

void TLogger::info(const QString& str)
{
    TLogger::logLine('I', str);
}

void TLogger::error(const QString& str)
{
    TLogger::logLine('E', str);
}

void TLogger::error(const QString& str, const std::exception& ex)
{
    TLogger::logLine('E', str + QString::fromLocal8Bit(ex.what()));
}

void TLogger::debug(const QString& loggingType, const QString& str)
{
    if (isEnabled(loggingType))
        TLogger::logLine('D', str);
}

void TLogger::debugWithControlChars(const QString& loggingType, const QString& str)
{
    if (isEnabled(loggingType))
        TLogger::logLine('D', escapeControlChars(str));
}

QString TLogger::logFilePath()
{
    auto& s = state();
    std::lock_guard lock(s.writerLock);
    return s.logFilePath;
}

QString TLogger::escapeControlChars(const QString& str)
{
    QString out;
    out.reserve(str.size());
    for (const QChar c : str) {
        if (c.category() == QChar::Other_Control)
            out += QStringLiteral("<0x%1>").arg(
                QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0')));
        else
            out += c;
    }
    return out;
}
