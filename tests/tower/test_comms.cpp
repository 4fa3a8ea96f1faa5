/*
 * Tests the serial comms module against a real pseudo-terminal. The slave is linked as dev/ttyACM0
 * (COM1) under a temporary device root, and the test plays the tower on the non-blocking master.
 * Received bytes reach a handler in chunks, each tagged with the last sent command's tag. The
 * tests cover open, close and reopen rules (exclusive use, purging, lock and missing-device
 * errors), write timeouts, and the log lines written with debug logging on or off. Further tests
 * check the code-page conversion helpers and the serial console form, including how it assembles
 * lines and sends typed commands.
 */
#include "CommsMod.h"
#include "Logger.h"
#include "SerialDebugFrm.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// One call of handleResponse: the bytes as given and the tag that came with them.
struct Chunk
{
    QByteArray data;
    qint32 tag;
};

class RecordingHandler : public ICommsModuleResponseHandler
{
public:
    // Keeps every call in order, so tests can check both the chunk boundaries and the concatenated
    // stream.
    void handleResponse(const char* data, int size, qint32 tag) override
    {
        chunks.push_back({QByteArray(data, size), tag});
    }
    QByteArray joined() const
    {
        QByteArray all;
        for (const Chunk& c : chunks)
            all += c.data;
        return all;
    }
    std::vector<Chunk> chunks;
};

// A pseudo-terminal whose slave is published as <root>/dev/ttyACM0 (COM1), the way the tower
// appears under PODESKA_DEVICE_ROOT. The test plays the tower on the master side.
class CommsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid() && m_logDir.isValid());
        char name[128] = {};
        // openpty writes the slave's path into `name`, which is then linked under the device root.
        ASSERT_EQ(openpty(&m_master, &m_slave, name, nullptr, nullptr), 0);
        termios tio{};
        tcgetattr(m_slave, &tio);
        // Raw mode on the slave keeps the program's bytes unchanged on their way to the master.
        cfmakeraw(&tio);
        tcsetattr(m_slave, TCSANOW, &tio);
        // The master is non-blocking, so `towerReads` returns once nothing is left instead of
        // hanging.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slavePath = QString::fromLocal8Bit(name);
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("dev")));
        ASSERT_TRUE(QFile::link(m_slavePath, m_root.filePath(QStringLiteral("dev/ttyACM0"))));
        m_oldRoot = qgetenv("PODESKA_DEVICE_ROOT");
        qputenv("PODESKA_DEVICE_ROOT", m_root.path().toLocal8Bit());
        // The log goes to diagnostic.log in the temporary folder, which `log()` reads back.
        TLogger::openInFolder(m_logDir.path());
    }

    void TearDown() override
    {
        TLogger::close();
        // Turned off so debug logging enabled by one test does not carry into the next.
        TLogger::enable(TCommsModule::SerialDebugLogging, false);
        qputenv("PODESKA_DEVICE_ROOT", m_oldRoot);
        ::close(m_master);
        ::close(m_slave);
    }

    // Writes as the tower.
    void towerSends(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            // A failed write usually means the pty buffer is full; spinning the event loop lets
            // the program read and make room.
            if (n > 0)
                done += n;
            else
                spinEvents(5);
        }
    }

    // Everything the program has written so far, as the tower reads it.
    QByteArray towerReads()
    {
        QByteArray all;
        char buf[4096];
        for (;;) {
            // On an empty master the non-blocking read returns -1, which ends the loop.
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                return all;
            all.append(buf, n);
        }
    }

    // Whether the tty is in exclusive mode.
    int exclusive() const
    {
        int excl = -1;
        // TIOCGEXCL reports 1 or 0; -1 means the query itself failed.
        return ioctl(m_slave, TIOCGEXCL, &excl) == 0 ? excl : -1;
    }

    QByteArray log()
    {
        QFile f(m_logDir.filePath(QStringLiteral("diagnostic.log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool logHas(const QByteArray& text)
    {
        // Polls for up to 3 s, because the line may reach the file after the call being checked
        // has returned.
        return waitUntil([&] { return log().contains(text); }, 3000);
    }

    QTemporaryDir m_root;
    QTemporaryDir m_logDir;
    QByteArray m_oldRoot;
    QString m_slavePath;
    int m_master = -1;
    int m_slave = -1;
    RecordingHandler m_handler;
};

TEST_F(CommsTest, AnswerSplitOverPollsKeepsTheTagOfTheLastCommand)
{
    TCommsModule comms(&m_handler);
    ASSERT_TRUE(comms.connectToDevice(1));
    ASSERT_TRUE(comms.sendString(QStringLiteral("VOL?\r"), 7));
    EXPECT_TRUE(waitUntil([&] { return towerReads() == "VOL?\r"; }));

    // The answer is split across two writes; each arrives as its own chunk and is not joined into
    // a line.
    towerSends("VOL 1");
    ASSERT_TRUE(waitUntil([&] { return m_handler.chunks.size() == 1; }));
    towerSends("2\r");
    ASSERT_TRUE(waitUntil([&] { return m_handler.chunks.size() == 2; }));
    EXPECT_EQ(m_handler.joined(), QByteArray("VOL 12\r"));
    for (const Chunk& c : m_handler.chunks)
        EXPECT_EQ(c.tag, 7);

    // After resetTag, unsolicited input such as this notification carries -1.
    comms.resetTag();
    towerSends("REQRECORD\r");
    ASSERT_TRUE(waitUntil([&] { return m_handler.chunks.size() == 3; }));
    EXPECT_EQ(m_handler.chunks.back().tag, -1);
}

TEST_F(CommsTest, LargeBurstArrivesInOrderInChunksOfAtMost2048Bytes)
{
    TCommsModule comms(&m_handler);
    ASSERT_TRUE(comms.connectToDevice(1));
    QByteArray burst;
    for (int i = 0; i < 900; ++i)
        burst += QByteArray::number(i).rightJustified(4, '0') + ' ';
    towerSends(burst);
    ASSERT_TRUE(waitUntil([&] { return m_handler.joined().size() == burst.size(); }));
    EXPECT_EQ(m_handler.joined(), burst);
    for (const Chunk& c : m_handler.chunks)
        EXPECT_LE(c.data.size(), TCommsModule::kMaxReadBytes);
}

// Swallows every timer event of the thread while it lives, so whatever still happens was woken
// by something else. (Waiting with waitUntil needs no timer events.)
class TimerEventBlocker : public QObject
{
public:
    // An application-wide filter sees events for every object in this thread, including the
    // module's own timers.
    TimerEventBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerEventBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    // Returns true, which drops the event, only for timer events; all other events pass.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

TEST_F(CommsTest, BytesArriveWhenReadableWithoutAnyTimer)
{
    TCommsModule comms(&m_handler);
    ASSERT_TRUE(comms.connectToDevice(1));
    comms.sendString(QStringLiteral("VOL?\r"), 7);
    const TimerEventBlocker noTimers;
    // A single byte must still be delivered, so reading is driven by the port becoming readable,
    // not by a polling timer.
    towerSends("V");
    ASSERT_TRUE(waitUntil([&] { return m_handler.chunks.size() == 1; }));
    towerSends("OL 3\r");
    ASSERT_TRUE(waitUntil([&] { return m_handler.joined() == "VOL 3\r"; }));
    for (const Chunk& c : m_handler.chunks)
        EXPECT_EQ(c.tag, 7);
}

// Closes or reopens the port from inside the first call it gets.
class PortChangingHandler : public RecordingHandler
{
public:
    void handleResponse(const char* data, int size, qint32 tag) override
    {
        RecordingHandler::handleResponse(data, size, tag);
        // Acts only on the first chunk, so the reopened or closed port is not touched again by
        // later chunks.
        if (chunks.size() == 1 && comms) {
            if (reopen)
                comms->connectToDevice(1);
            else
                comms->disconnectFromDevice();
        }
    }
    TCommsModule* comms = nullptr;
    bool reopen = false;
};

TEST_F(CommsTest, HandlerMayCloseOrReopenThePortWhileMoreInputWaits)
{
    for (const bool reopen : {false, true}) {
        PortChangingHandler handler;
        handler.reopen = reopen;
        TCommsModule comms(&handler);
        handler.comms = &comms;
        ASSERT_TRUE(comms.connectToDevice(1));
        // More than one piece waits when the first is handed on.
        towerSends(QByteArray(3 * TCommsModule::kMaxReadBytes, 'x'));
        ASSERT_TRUE(waitUntil([&] { return !handler.chunks.empty(); })) << reopen;
        // Gives any leftover reads time to run before the state is checked.
        spinEvents(100);
        EXPECT_EQ(comms.isConnected(), reopen);
        // Nothing more is read from a port closed under the read loop.
        if (!reopen) {
            EXPECT_EQ(handler.chunks.size(), 1u);
            ASSERT_TRUE(comms.connectToDevice(1));
        }
        towerSends("after\r");
        // Input still arrives afterwards (the purge on opening may leave some of the burst that
        // was still on its way).
        EXPECT_TRUE(waitUntil([&] { return handler.joined().endsWith("after\r"); })) << reopen;
    }
}

TEST_F(CommsTest, SendOnClosedPortFailsLogsTheTagAndKeepsIt)
{
    TCommsModule comms(&m_handler);
    EXPECT_FALSE(comms.sendString(QStringLiteral("STATUS\r"), 5));
    // A failed send still records its tag.
    EXPECT_EQ(comms.tag(), 5);
    EXPECT_TRUE(logHas(" E Serial data could not be sent. Tag: 5\r\n"));

    // Closing a closed port is silent but forgets the tag.
    comms.disconnectFromDevice();
    EXPECT_EQ(comms.tag(), -1);
}

TEST_F(CommsTest, ReopeningClosesFirstAndPurgesWhatWaited)
{
    TCommsModule comms(&m_handler);
    ASSERT_TRUE(comms.connectToDevice(1));
    comms.sendString(QStringLiteral("A\r"), 3);
    // The port is held exclusively, so a second open succeeds only after the first is closed.
    ASSERT_TRUE(comms.connectToDevice(1));
    EXPECT_EQ(comms.tag(), 3);

    // 1 means the slave tty is in exclusive mode while the module holds it.
    EXPECT_EQ(exclusive(), 1);

    // Closing gives up exclusive use even though the tower side keeps the tty open.
    comms.disconnectFromDevice();
    EXPECT_EQ(exclusive(), 0);
    // Sent while closed; reopening must purge it, so only "fresh\r" is delivered.
    towerSends("stale\r");
    spinEvents(150);
    EXPECT_TRUE(m_handler.chunks.empty());
    // Opening by name "COM1" reaches the same ttyACM0 as port number 1.
    ASSERT_TRUE(comms.connectToDevice(QStringLiteral("COM1")));
    towerSends("fresh\r");
    ASSERT_TRUE(waitUntil([&] { return m_handler.joined().endsWith("fresh\r"); }));
    EXPECT_EQ(m_handler.joined(), QByteArray("fresh\r"));
}

TEST_F(CommsTest, PortThatCannotBeOpenedIsReportedWithTheSystemReason)
{
    struct Case
    {
        int port;
        bool holdLock;
        const char* reason;
    } cases[] = {
        {5, false, "No such file or directory"},
        {1, true, "Resource temporarily unavailable"},
    };
    for (const Case& c : cases) {
        // Opened in both cases, so the only difference between them is the lock.
        const int holder = ::open(m_slavePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(holder, 0);
        if (c.holdLock) {
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        TCommsModule comms(&m_handler);
        EXPECT_FALSE(comms.connectToDevice(c.port)) << c.port;
        EXPECT_FALSE(comms.isConnected());
        // The reason is the system's error text, placed after the log's fixed prefix.
        EXPECT_TRUE(logHas(QByteArray(" E Cannot open serial port. Windows Last Error: ") + c.reason))
            << c.reason;
        ::close(holder);
    }
}

TEST_F(CommsTest, WriteGivesUpWhenNobodyDrainsThePort)
{
    TCommsModule comms(&m_handler);
    comms.setWriteTimeoutMs(300);
    ASSERT_TRUE(comms.connectToDevice(1));
    QElapsedTimer timer;
    timer.start();
    // A 1 MiB string with nobody reading the master fills the pty buffer, so the write must stop
    // at the 300 ms timeout.
    EXPECT_FALSE(comms.sendString(QString(1 << 20, QLatin1Char('x')), 9));
    EXPECT_GE(timer.elapsed(), 300);
    // The 3 s bound shows the write gives up instead of waiting for the whole megabyte.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_TRUE(logHas(" E Serial data could not be sent. Tag: 9\r\n"));
}

TEST_F(CommsTest, DebugLinesOnlyWhenSerialLoggingIsOn)
{
    {
        TCommsModule comms(&m_handler);
        ASSERT_TRUE(comms.connectToDevice(1));
        comms.sendString(QStringLiteral("VOL?\r"), 7);
        towerSends("OK\r");
        ASSERT_TRUE(waitUntil([&] { return !m_handler.chunks.empty(); }));
        comms.disconnectFromDevice();
        comms.sendString(QStringLiteral("X"), 2);
        // Waiting for this error line first ensures the log has been written before checking for
        // the absence of " D " lines.
        ASSERT_TRUE(logHas("Tag: 2"));
        EXPECT_FALSE(log().contains(" D ")) << log().constData();
    }
    TLogger::enable(TCommsModule::SerialDebugLogging, true);
    TCommsModule comms(&m_handler);
    ASSERT_TRUE(comms.connectToDevice(1));
    comms.sendString(QStringLiteral("VOL?\r"), 7);
    towerSends("OK\r");
    for (const char* line :
         {" D Serial connecting to port: 1\r\n", " D Serial connected\r\n", " D Serial Send: VOL?<0x0D>\r\n",
          " D Serial Sent: 7\r\n", " D Serial Recv: OK<0x0D>\r\n"})
        EXPECT_TRUE(logHas(line)) << line;
}

TEST(CommsText, WindowsCodePageRoundTrip)
{
    const QString text = QStringLiteral("Caf\u00e9 \u20ac5 \u2013 ok\r");
    const QByteArray bytes = TCommsModule::toAnsi(text);
    // The literal is split so that "5" does not become part of the \x80 escape. The expected bytes
    // are é as 0xE9, € as 0x80 and – as 0x96.
    EXPECT_EQ(bytes, QByteArray("Caf\xe9 \x80"
                                "5 \x96 ok\r"));
    EXPECT_EQ(TCommsModule::fromAnsi(bytes), text);
    // A character with no byte in the code page becomes "?".
    EXPECT_EQ(TCommsModule::toAnsi(QStringLiteral("\u4e2d")), QByteArray("?"));
}

TEST(SerialConsole, ShowsCompleteLinesOnly)
{
    struct Case
    {
        std::vector<const char*> pieces;
        const char* shown;
    } cases[] = {
        {{"ab", "cd", "ef", "\r"}, "abcdef"},
        {{"ab", "cd", "ef", "\r\n"}, "abcdef"},
        {{"ab", "\n", "cd\r"}, "abcd"},
        {{"\n"}, ""},
        {{"\r"}, ""},
        {{"OK\rVOL 3\r"}, "OK\nVOL 3"},
        {{"one\r", "two\r"}, "one\ntwo"},
        {{"held"}, ""},
    };
    // Only "\r" ends a shown line and "\n" is dropped, so "ab","\n","cd\r" shows "abcd". A line
    // with no text shows nothing, and text not yet ended, such as "held", stays hidden.
    for (const Case& c : cases) {
        TSerialDebugForm form(nullptr);
        for (const char* p : c.pieces)
            form.AddLine(QString::fromLatin1(p));
        EXPECT_EQ(form.ConsoleWindow->toPlainText(), QString::fromLatin1(c.shown)) << c.shown;
    }
}

TEST_F(CommsTest, ConsoleShowsTrafficWhileVisibleAndEnterSendsWithTagZero)
{
    TCommsModule comms(&m_handler);
    TSerialDebugForm console(&comms);
    ASSERT_TRUE(comms.connectToDevice(1));

    // Hidden: nothing is shown or kept.
    towerSends("early\r");
    ASSERT_TRUE(waitUntil([&] { return !m_handler.chunks.empty(); }));
    EXPECT_TRUE(console.ConsoleWindow->toPlainText().isEmpty());

    console.show();
    // Return on an empty command line sends nothing and leaves the tag at -1.
    QTest::keyClick(console.CommandLine, Qt::Key_Return);
    spinEvents(100);
    EXPECT_EQ(comms.tag(), -1);
    EXPECT_TRUE(towerReads().isEmpty());

    // Commands sent by the program are echoed in the console too, as "<Command>: MUTE" after a
    // blank line.
    comms.sendString(QStringLiteral("MUTE\r"), 4);
    QTest::keyClicks(console.CommandLine, QStringLiteral("VOL?"));
    QTest::keyClick(console.CommandLine, Qt::Key_Return);
    // A typed command is sent with tag 0 and the input field is cleared.
    EXPECT_EQ(comms.tag(), 0);
    EXPECT_TRUE(console.CommandLine->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return towerReads() == "MUTE\rVOL?\r"; }));

    towerSends("VOL 5\r");
    ASSERT_TRUE(
        waitUntil([&] { return console.ConsoleWindow->toPlainText().endsWith(QStringLiteral("VOL 5")); }));
    EXPECT_EQ(console.ConsoleWindow->toPlainText(),
              QStringLiteral("\n<Command>: MUTE\n\n<Command>: VOL?\nVOL 5"));
    // The answer arrives under tag 0, the tag of the last command sent.
    EXPECT_EQ(m_handler.chunks.back().tag, 0);
}

} // namespace
