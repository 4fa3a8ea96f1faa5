#include "SingleInstance.h"
#include "SkipOrFail.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The programs started here need no recording module (and must not compete for its port).
const bool kWithoutRecordingModule = [] {
    qputenv("PODESKA_RECORDING_MODULE", "off");
    return true;
}();

using E = TSingleInstance::EOutcome;

TEST(SingleInstance, DecisionForEveryCombination)
{
    struct Case
    {
        bool lockTaken;
        const char* holder;
        bool reached;
        E expected;
    };
    const Case cases[] = {
        {true, "", false, E::First},           {false, "me", true, E::BroughtForward},
        {false, "me", false, E::NotFound},     {false, "", true, E::BroughtForward},
        {false, "", false, E::NotFound},       {false, "other", true, E::OtherUser},
        {false, "other", false, E::OtherUser},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSingleInstance::decide(c.lockTaken, QString::fromLatin1(c.holder), QStringLiteral("me"),
                                          c.reached),
                  c.expected)
            << c.lockTaken << c.holder << c.reached;
    EXPECT_EQ(TSingleInstance::otherUserMessage(QStringLiteral("anna")),
              QStringLiteral("The Velunor Podeska is already being run on this computer by user 'anna'.\r\r"
                             "'anna' must quit Velunor Podeska before you can run it."));
}

// A private lock file, runtime folder and data folder, passed on to started processes.
class InstanceEnv : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_saved = {qgetenv("PODESKA_INSTANCE_LOCK"), qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_DATA_HOME")};
        qputenv("PODESKA_INSTANCE_LOCK", m_dir.filePath(QStringLiteral("instance.lock")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_dir.filePath(QStringLiteral("run")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toLocal8Bit());
    }
    void TearDown() override
    {
        for (QProcess* p : std::as_const(m_processes)) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
        const char* names[] = {"PODESKA_INSTANCE_LOCK", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"};
        for (int i = 0; i < 3; ++i) {
            if (m_saved[i].isEmpty())
                qunsetenv(names[i]);
            else
                qputenv(names[i], m_saved[i]);
        }
    }
    QProcess* start(const QString& program, const QStringList& args)
    {
        auto* p = new QProcess;
        m_processes.append(p);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }
    QString podeska() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/Podeska"); }
    QString dataFolder() const { return m_dir.filePath(QStringLiteral("data/Velunor/VNPodeska/")); }
    QByteArray logText() const
    {
        QFile f(dataFolder() + QStringLiteral("diagnostic.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Holds the lock file with flock(1), optionally as another account.
    QProcess* holdLockWithFlock(const QStringList& prefix)
    {
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flock.isEmpty())
            return nullptr;
        QStringList args = prefix;
        args << flock << TSingleInstance::lockFilePath() << QStringLiteral("sleep") << QStringLiteral("30");
        QProcess* p = start(args.takeFirst(), args);
        // Wait until the lock is really held.
        EXPECT_TRUE(waitUntil([] {
            TSingleInstance probe;
            return probe.acquire().outcome != E::First;
        }));
        return p;
    }

    QTemporaryDir m_dir;
    QList<QByteArray> m_saved;
    QList<QProcess*> m_processes;
};

TEST_F(InstanceEnv, SecondStartOfTheSameUserBringsTheFirstWindowForwardAndEndsSilently)
{
    TSingleInstance first;
    ASSERT_EQ(first.acquire().outcome, E::First);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(TSingleInstance::socketPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    bool broughtForward = false;
    QObject::connect(&first, &TSingleInstance::bringForwardRequested, &first,
                     [&broughtForward] { broughtForward = true; });

    QProcess* second = start(podeska(), {});
    ASSERT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return broughtForward; }));
    // The second process never touched the options or the log.
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("Options.ini")));
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("diagnostic.log")));
}

TEST_F(InstanceEnv, TwoProgramsSecondEndsFirstComesForwardAndClosesOnSigterm)
{
    QDir().mkpath(dataFolder());
    {
        QFile ini(dataFolder() + QStringLiteral("Options.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Logging]\r\nGeneralLogging=1\r\n");
    }
    QProcess* first = start(podeska(), {QStringLiteral("-mfg")});
    ASSERT_TRUE(waitUntil([&] { return logText().contains("Trelm Port: 8888"); }, 15000))
        << first->readAll().data();

    QProcess* second = start(podeska(), {});
    ASSERT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(
        waitUntil([&] { return logText().contains("A second start brought the main window forward"); }));
    EXPECT_EQ(logText().count("Started. v"), 1);

    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return first->state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_FALSE(QFile::exists(TSingleInstance::lockFilePath()));
    QFile ini(dataFolder() + QStringLiteral("Options.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray saved = ini.readAll();
    EXPECT_TRUE(saved.contains("Name0=MainForm\r\n")) << saved.data();
    EXPECT_TRUE(saved.contains("GeneralLogging=1\r\n"));
}

// Whatever another account put at the lock file's name beforehand is neither followed nor written
// into, and the program refuses to start over it with a message that names the file.
TEST_F(InstanceEnv, PlantedLockFileIsRefusedAndLeftUntouched)
{
    const QByteArray lock = QFile::encodeName(TSingleInstance::lockFilePath());
    const QString victim = m_dir.filePath(QStringLiteral("victim"));
    const QByteArray content = "someone's file\n";
    struct Case
    {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a link to another file",
         [&] { ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), lock), 0); }},
        {"a link to nothing", [&] { ASSERT_EQ(::symlink("/nonexistent/podeska.lock", lock), 0); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock, 0666), 0); }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(lock, 0777), 0); }},
        {"a second name of another file",
         [&] { ASSERT_EQ(::link(QFile::encodeName(victim).constData(), lock), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        ::chmod(QFile::encodeName(victim).constData(), 0666);
        c.plant();
        TSingleInstance instance;
        EXPECT_EQ(instance.acquire().outcome, E::LockUnsafe);
        instance.release();
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(victim).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u);
        ASSERT_EQ(::lstat(lock, &st), 0); // left where it was
        ::rmdir(lock);
        ::unlink(lock);
    }
    // The program itself says so and ends, without a window or a log.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), lock), 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QProcess* refused = start(podeska(), {});
    qunsetenv("QT_QPA_PLATFORM");
    // The message box waits unseen offscreen; SIGTERM answers it.
    QByteArray said;
    ASSERT_TRUE(waitUntil(
        [&] {
            said += refused->readAll();
            return said.contains("is not a plain file");
        },
        15000));
    ::kill(pid_t(refused->processId()), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return refused->state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(refused->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(refused->exitCode(), 1);
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("diagnostic.log")));
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
}

// The lock file is created readable by every account, never written, and removed at a clean exit.
TEST_F(InstanceEnv, LockFileIsReadOnlyForOthersEmptyAndRemovedWhenReleased)
{
    const QByteArray lock = QFile::encodeName(TSingleInstance::lockFilePath());
    const mode_t oldMask = ::umask(0077); // a strict umask must not keep other accounts out
    {
        TSingleInstance first;
        ASSERT_EQ(first.acquire().outcome, E::First);
        ::umask(oldMask);
        struct stat st
        {
        };
        ASSERT_EQ(::lstat(lock, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_EQ(st.st_size, 0);
        const int probe = ::open(lock, O_RDONLY | O_CLOEXEC);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0); // held, through a read-only descriptor
        ::close(probe);
        first.release();
        EXPECT_FALSE(QFile::exists(TSingleInstance::lockFilePath()));
        // The next start takes it again.
        TSingleInstance third;
        EXPECT_EQ(third.acquire().outcome, E::First);
    }
    // A process that ends without releasing (a crash) leaves the file, which stays usable.
    EXPECT_TRUE(QFile::exists(TSingleInstance::lockFilePath()));
    TSingleInstance again;
    EXPECT_EQ(again.acquire().outcome, E::First);
    again.release();
    EXPECT_FALSE(QFile::exists(TSingleInstance::lockFilePath()));
}

TEST_F(InstanceEnv, HeldLockWithoutAWindowIsReportedAsRunning)
{
    QProcess* holder = holdLockWithFlock({});
    if (!holder)
        SKIP_OR_FAIL_IN_CI("flock(1) not installed");
    TSingleInstance second;
    EXPECT_EQ(second.acquire().outcome, E::NotFound);
}

TEST_F(InstanceEnv, AnotherUsersInstanceIsNamed)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::getuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run a process as another account";
    // The other account must be able to reach the lock file.
    QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7777));
    QProcess* holder = holdLockWithFlock({setpriv, QStringLiteral("--reuid=65534"),
                                          QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")});
    if (!holder)
        SKIP_OR_FAIL_IN_CI("flock(1) not installed");
    TSingleInstance second;
    const TSingleInstance::TResult r = second.acquire();
    EXPECT_EQ(r.outcome, E::OtherUser);
    EXPECT_EQ(r.otherUser, QStringLiteral("nobody"));
}

} // namespace
