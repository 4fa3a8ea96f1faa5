#include "Logger.h"
#include "TestUtils.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Readable failure messages for QString comparisons.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens the log in a private folder, runs `body`, waits for `marker` to reach the file, closes.
QByteArray logAround(const QString& folder, const std::function<void()>& body, const char* marker)
{
    TLogger::openInFolder(folder);
    body();
    TLogger::info(QString::fromLatin1(marker));
    const QString path = TLogger::logFilePath();
    EXPECT_TRUE(waitUntil([&] { return readAll(path).contains(marker); }));
    TLogger::close();
    return readAll(path);
}

const QByteArray kBom("\xEF\xBB\xBF");

TEST(Logger, NewFileStartsWithBomAndLinesHaveTheDatedFormat)
{
    QTemporaryDir dir;
    TLogger::info(QStringLiteral("before open"));
    const QByteArray content = logAround(
        dir.path(), [] { TLogger::error(QStringLiteral("E line")); }, "--last line--");
    ASSERT_TRUE(content.startsWith(kBom));
    EXPECT_FALSE(content.contains("before open"));
    EXPECT_EQ(content.count(kBom), 1);

    const QString text = QString::fromUtf8(content.mid(3));
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const QDate today = QDate::currentDate();
    const QString datePart = QString::number(today.day()).rightJustified(2, QLatin1Char('0')) +
                             QLocale::system().monthName(today.month(), QLocale::ShortFormat) +
                             QString::number(today.year());
    const QRegularExpression shape(QStringLiteral("^(\\S+) \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ([DIE]) (.*)$"));
    const auto m = shape.match(lines[0]);
    ASSERT_TRUE(m.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(m.captured(1), datePart);
    EXPECT_EQ(m.captured(2), QStringLiteral("E"));
    EXPECT_EQ(m.captured(3), QStringLiteral("E line"));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" I --last line--\r\n")));
}

TEST(Logger, ExistingFileIsAppendedBelowTheLimitAndRestartedAtIt)
{
    struct Case
    {
        qint64 size;
        bool restarted;
    };
    const Case cases[] = {{0, true}, {3, false}, {10'239'999, false}, {10'240'000, true}, {10'240'001, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnostic.log"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            QByteArray old = c.size >= 3 ? kBom : QByteArray();
            old.append(QByteArray(c.size - old.size(), 'x'));
            f.write(old);
        }
        const QByteArray content = logAround(
            dir.path(), [] {}, "appended");
        EXPECT_EQ(content.count(kBom), 1);
        if (c.restarted) {
            EXPECT_TRUE(content.startsWith(kBom));
            EXPECT_LT(content.size(), 100);
        } else {
            EXPECT_GT(content.size(), c.size);
            EXPECT_EQ(content.left(c.size).count('x'), c.size - 3);
        }
    }
}

// The log names recordings and their folders: only its owner may read it, whatever the umask,
// and an older log that others could read is tightened before a line is added.
TEST(Logger, OnlyTheOwnerCanReadTheLog)
{
    const ScopedUmask open(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("diagnostic.log"));
    logAround(
        dir.path(), [] {}, "new file");
    EXPECT_EQ(filePermissions(path), 0600);

    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
    const QByteArray content = logAround(
        dir.path(), [] {}, "appended");
    EXPECT_TRUE(content.contains("new file"));
    EXPECT_EQ(content.count(kBom), 1);
    EXPECT_EQ(filePermissions(path), 0600);
}

TEST(Logger, LogTypeEnabledBeforeRegistrationKeepsItsState)
{
    QTemporaryDir dir;
    const QString type = QStringLiteral("LogTypeLaterRegistered");
    const QByteArray content = logAround(
        dir.path(),
        [&] {
            TLogger::debug(type, QStringLiteral("unknown type"));
            TLogger::enable(type, true);
            TLogger::debug(type, QStringLiteral("enabled by name"));
            TLogger::registerLogType(type, QStringLiteral("Later"), false);
            TLogger::debug(type, QStringLiteral("after register"));
            TLogger::debug(QStringLiteral("GeneralLogging"), QStringLiteral("general is off by default"));
        },
        "--last line--");
    EXPECT_FALSE(content.contains("unknown type"));
    EXPECT_TRUE(content.contains(" D enabled by name\r\n"));
    EXPECT_TRUE(content.contains(" D after register\r\n"));
    EXPECT_FALSE(content.contains("general is off"));
    const auto types = TLogger::registeredLogTypes();
    ASSERT_EQ(types.count(type), 1u);
    EXPECT_TRUE(types.at(type).enabled);
    EXPECT_EQ(types.at(type).description, QStringLiteral("Later"));
    EXPECT_EQ(types.at(QStringLiteral("GeneralLogging")).description, QStringLiteral("General"));
    EXPECT_FALSE(TLogger::isEnabled(QStringLiteral("loglaterregistered")));
}

TEST(Logger, ExceptionTextAndControlCharactersAndLinesAfterClose)
{
    QTemporaryDir dir;
    const QString type = QStringLiteral("LogTypeRawSerial");
    TLogger::registerLogType(type, QStringLiteral("Raw"), true);
    const QByteArray content = logAround(
        dir.path(),
        [&] {
            TLogger::error(QStringLiteral("Could not start capturing: "), std::runtime_error("port busy"));
            TLogger::debugWithControlChars(type, QStringLiteral("summary\r"));
            TLogger::debugWithControlChars(type, QStringLiteral("a\x01\x7f\tb"));
            TLogger::debugWithControlChars(type, QStringLiteral("plain text"));
            TLogger::info(QStringLiteral("multi\nline"));
        },
        "--last line--");
    EXPECT_TRUE(content.contains(" E Could not start capturing: port busy\r\n"));
    EXPECT_TRUE(content.contains(" D summary<0x0D>\r\n"));
    EXPECT_TRUE(content.contains(" D a<0x01><0x7F><0x09>b\r\n"));
    EXPECT_TRUE(content.contains(" D plain text\r\n"));
    EXPECT_TRUE(content.contains(" I multi\nline\r\n"));

    TLogger::info(QStringLiteral("after close"));
    spinEvents(150);
    EXPECT_FALSE(readAll(dir.filePath(QStringLiteral("diagnostic.log"))).contains("after close"));
    EXPECT_TRUE(TLogger::logFilePath().isEmpty());
}

TEST(Logger, UnopenableFileLeavesTheProgramRunningWithoutALog)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TLogger::openInFolder(dir.filePath(QStringLiteral("file/sub")));
    for (int i = 0; i < 1000; ++i)
        TLogger::info(QStringLiteral("nowhere to go"));
    spinEvents(150);
    TLogger::close();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("file/sub/diagnostic.log"))));
    // A second open after close works again.
    const QByteArray content = logAround(
        dir.path(), [] {}, "reopened");
    EXPECT_TRUE(content.startsWith(kBom));
}

// The id of this process's thread named `name`, or 0.
pid_t threadNamed(const QString& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QString::fromUtf8(readAll(tasks.filePath(tid + QStringLiteral("/comm")))).trimmed() == name)
            return pid_t(tid.toInt());
    }
    return 0;
}

qint64 voluntarySwitches(pid_t tid)
{
    const QByteArray status = readAll(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

// The kind letter and message of every line ("I some text"), in file order.
QStringList kindsAndMessages(const QByteArray& content)
{
    QStringList out;
    const QString text = QString::fromUtf8(content.startsWith(kBom) ? content.mid(3) : content);
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.section(QLatin1Char(' '), 2);
    return out;
}

// The log written into a FIFO that the test drains when it chooses. While nobody reads and the pipe is
// full, the writer is stuck in a write, as on a stalled disk; unlike a stalled disk, the test can see
// it (pipeFull) and end it (release).
class FifoLog
{
public:
    // For the megabytes of a flood: the writer runs at SCHED_IDLE, so it gets a core only while
    // nothing else wants one, and other tests running beside this one may want both for seconds.
    static constexpr int kFloodLimitMs = 60000;

    FifoLog()
    {
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("diagnostic.log")));
        if (::mkfifo(path.constData(), 0600) != 0)
            return;
        // A reader first, so that the writer's open does not block; and a spare write end that
        // tells whether the pipe has room.
        m_readFd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_probeFd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        m_capacity = ::fcntl(m_readFd, F_GETPIPE_SZ);
        // The writer thread inherits this mask: should the reader go away, its write fails with
        // EPIPE instead of the signal ending the test program.
        sigset_t sigpipe, old;
        sigemptyset(&sigpipe);
        sigaddset(&sigpipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &sigpipe, &old);
        TLogger::openInFolder(m_dir.path());
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    ~FifoLog()
    {
        release();
        for (std::thread& t : m_loggers)
            t.join();
        TLogger::close();
        if (m_drain.joinable())
            m_drain.join();
        if (m_readFd >= 0)
            ::close(m_readFd);
    }

    bool pipeFull() const
    {
        pollfd p{m_probeFd, POLLOUT, 0};
        return m_probeFd >= 0 && ::poll(&p, 1, 0) == 0;
    }

    // Logs `count` lines "<tag> <i>" (with `padding` dots after them) on a thread of its own, so that
    // the test thread never waits for the logger; the flag is set once every call has returned.
    const std::atomic<bool>& logInBackground(const QString& tag, int count, int padding = 0)
    {
        std::atomic<bool>& done = m_done.emplace_back(false);
        m_loggers.emplace_back([tag, count, padding, &done] {
            const QString pad =
                padding > 0 ? QLatin1Char(' ') + QString(padding, QLatin1Char('.')) : QString();
            for (int i = 0; i < count; ++i)
                TLogger::info(tag + QLatin1Char(' ') + QString::number(i) + pad);
            done = true;
        });
        return done;
    }

    // Gets the writer stuck: queues more than the pipe holds and waits until the pipe is full. As
    // long as nobody reads, the writer then has bytes left that it cannot write.
    bool stall()
    {
        if (m_capacity <= 0)
            return false;
        const auto& done = logInBackground(QStringLiteral("stall"), m_capacity / 1000 + 16, 1000);
        return waitUntil([&] { return done && pipeFull(); });
    }

    // Starts reading the pipe; the reading ends when the writer closes the file.
    void release()
    {
        if (m_drain.joinable() || m_readFd < 0)
            return;
        closeProbe();
        ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) & ~O_NONBLOCK);
        m_drain = std::thread([this] {
            char buf[65536];
            for (;;) {
                const ssize_t n = ::read(m_readFd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                std::lock_guard lock(m_contentLock);
                m_content.append(buf, n);
            }
        });
    }

    // The reader goes away while the writer is stuck.
    void breakPipe()
    {
        closeProbe();
        ::close(m_readFd);
        m_readFd = -1;
    }

    QByteArray content() const
    {
        std::lock_guard lock(m_contentLock);
        return m_content;
    }

    QByteArray waitFor(const QByteArray& text) const
    {
        EXPECT_TRUE(waitUntil([&] { return content().contains(text); }, kFloodLimitMs)) << text.constData();
        return content();
    }

    // Everything the writer wrote, once the log has been closed.
    QByteArray readToEnd()
    {
        if (m_drain.joinable())
            m_drain.join();
        return content();
    }

private:
    void closeProbe()
    {
        if (m_probeFd >= 0)
            ::close(m_probeFd);
        m_probeFd = -1;
    }

    QTemporaryDir m_dir;
    int m_readFd = -1;
    int m_probeFd = -1;
    int m_capacity = 0;
    std::deque<std::atomic<bool>> m_done;
    std::deque<std::thread> m_loggers;
    std::thread m_drain;
    mutable std::mutex m_contentLock;
    QByteArray m_content;
};

QStringList numbered(const QString& tag, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("I %1 %2").arg(tag).arg(i);
    return out;
}

QStringList linesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList out;
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            out << line;
    }
    return out;
}

TEST(LoggerSlowDisk, AStuckWriterDoesNotHoldUpThreadsThatLog)
{
    FifoLog log;
    ASSERT_TRUE(log.stall());
    const auto& done = log.logInBackground(QStringLiteral("busy"), 1000);
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    // Nobody has read the pipe yet, so the writer is still stuck in the same write.
    EXPECT_TRUE(log.pipeFull());

    log.release();
    const QStringList lines = kindsAndMessages(log.waitFor("I busy 999\r\n"));
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("I busy ")), numbered(QStringLiteral("busy"), 1000));
}

TEST(LoggerSlowDisk, LinesBeyondTheCapAreDroppedAndCountedInOneLine)
{
    FifoLog log;
    ASSERT_TRUE(log.stall());
    // About 260 bytes each against a 4 MiB cap: some 16 000 fit.
    constexpr int kFlood = 40'000;
    const auto& done = log.logInBackground(QStringLiteral("flood"), kFlood, 100);
    ASSERT_TRUE(waitUntil([&] { return done.load(); }, FifoLog::kFloodLimitMs));

    log.release();
    // A line logged before the writer has taken the full queue would be dropped as well.
    log.waitFor(" log lines dropped");
    TLogger::info(QStringLiteral("after the flood"));
    const QByteArray content = log.waitFor(" I after the flood\r\n");
    const QStringList lines = kindsAndMessages(content);

    const QStringList flood = linesStartingWith(lines, QStringLiteral("I flood "));
    const int kept = int(flood.size());
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, kFlood);
    for (int i = 0; i < kept; ++i)
        ASSERT_EQ(flood[i].section(QLatin1Char(' '), 2, 2).toInt(), i) << "the lines kept are the first ones";

    const QRegularExpression note(
        QStringLiteral("^E (\\d+) log lines dropped \\(the log writer fell behind\\)$"));
    QList<qsizetype> notes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (note.match(lines[i]).hasMatch())
            notes << i;
    }
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(note.match(lines[notes[0]]).captured(1).toInt(), kFlood - kept);
    // Right after the last line kept, before anything logged later, in the usual line format.
    EXPECT_EQ(lines[notes[0] - 1], flood.last());
    EXPECT_EQ(lines[notes[0] + 1], QStringLiteral("I after the flood"));
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("\r\n\\d\\d\\S+\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} E \\d+ log lines dropped"))
            .match(QString::fromUtf8(content))
            .hasMatch());
}

TEST(LoggerSlowDisk, CloseWritesEverythingStillQueued)
{
    FifoLog log;
    ASSERT_TRUE(log.stall());
    const auto& done = log.logInBackground(QStringLiteral("queued"), 500);
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));

    std::atomic<bool> closed = false;
    std::thread closer([&] {
        TLogger::close();
        closed = true;
    });
    // close() has taken the writer away from the loggers; it now waits for the stuck writer.
    EXPECT_TRUE(waitUntil([] { return TLogger::logFilePath().isEmpty(); }));
    EXPECT_FALSE(closed);
    log.release();
    closer.join();

    const QStringList lines = kindsAndMessages(log.readToEnd());
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("I stall ")).size(), lines.size() - 500);
    EXPECT_EQ(linesStartingWith(lines, QStringLiteral("I queued ")), numbered(QStringLiteral("queued"), 500));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("I queued 499"));
}

TEST(LoggerSlowDisk, AFailedWriteEndsTheWriter)
{
    FifoLog log;
    ASSERT_TRUE(log.stall());
    ASSERT_NE(threadNamed(QStringLiteral("LogWriter")), 0);
    log.breakPipe();
    EXPECT_TRUE(waitUntil([] { return threadNamed(QStringLiteral("LogWriter")) == 0; }));
    // Logging goes on, without a writer, and close() still returns.
    const auto& done = log.logInBackground(QStringLiteral("nowhere"), 1000);
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    TLogger::close();
}

TEST(LoggerWriterThread, IsNamedRunsAtIdlePriorityAndSleepsUntilALineArrives)
{
    QTemporaryDir dir;
    TLogger::openInFolder(dir.path());
    const QString path = TLogger::logFilePath();
    TLogger::info(QStringLiteral("first"));
    ASSERT_TRUE(waitUntil([&] { return readAll(path).contains(" I first\r\n"); }));

    const pid_t tid = threadNamed(QStringLiteral("LogWriter"));
    ASSERT_NE(tid, 0);
    EXPECT_EQ(sched_getscheduler(tid), SCHED_IDLE);

    // One switch may still come from the writer going back to sleep after "first".
    constexpr qint64 kAllowed = 2;
    const qint64 before = voluntarySwitches(tid);
    ASSERT_GE(before, 0);
    QElapsedTimer idle;
    idle.start();
    waitUntil([&] { return voluntarySwitches(tid) - before > kAllowed || idle.elapsed() >= 1000; }, 3000);
    EXPECT_LE(voluntarySwitches(tid) - before, kAllowed);

    TLogger::info(QStringLiteral("after a second of quiet"));
    EXPECT_TRUE(waitUntil([&] { return readAll(path).contains(" I after a second of quiet\r\n"); }));
    TLogger::close();
}

} // namespace
