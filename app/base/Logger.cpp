#include "Logger.h"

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
        const auto mode = restart ? (QIODevice::WriteOnly | QIODevice::Truncate)
                                  : (QIODevice::WriteOnly | QIODevice::Append);
        if (!m_file.open(mode))
            return;
        if (m_file.pos() == 0 && (m_file.write("\xEF\xBB\xBF", 3) != 3 || !m_file.flush()))
            return;
        m_file.flush();
        m_fileOpen = true;
    }

    QString path() const { return m_path; }

    void enqueue(char kind, const QString& message)
    {
        {
            std::lock_guard lock(m_queueLock);
            // Memory stays bounded while no file is open: when the file could not be opened, or
            // a write failed and logging ended for this run, a line is dropped here instead of
            // being queued for a writer that will never write it. Lines logged before open()
            // never reach a writer at all (logLine drops them).
            if (!m_fileOpen)
                return;
            m_queue.push_back({QDateTime::currentDateTime(), kind, message});
            m_newLogEvent = true;
        }
        m_wake.notify_one();
    }

    void stop()
    {
        {
            std::lock_guard lock(m_queueLock);
            m_stop = true;
            m_newLogEvent = true;
        }
        m_wake.notify_one();
        wait();
    }

protected:
    void run() override
    {
        std::unique_lock lock(m_queueLock);
        while (!m_stop) {
            // Woken at once by enqueue/stop; the 100 ms bound mirrors the event wait's time-out.
            m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_newLogEvent; });
            if (m_stop)
                break;
            const bool wasOpen = m_fileOpen;
            writeQueue();
            m_newLogEvent = false;
            if (wasOpen && !m_fileOpen)
                break; // a write failed: the writer ends, later lines are dropped by enqueue()
        }
        m_newLogEvent = false;
    }

private:
    // Called with m_queueLock held.
    void writeQueue()
    {
        while (m_fileOpen && !m_queue.empty()) {
            const QByteArray line = formatLine(m_queue.front()).toUtf8();
            m_queue.pop_front();
            if (m_file.write(line) != line.size() || !m_file.flush()) {
                // A failed write ends logging for this run.
                m_fileOpen = false;
                m_queue.clear();
            }
        }
    }

    QString m_path;
    QFile m_file;
    bool m_fileOpen = false;
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::deque<LogEntry> m_queue;
    bool m_newLogEvent = false;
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
