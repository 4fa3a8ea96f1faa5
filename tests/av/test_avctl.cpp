// avctl against podeska-avsim: both run as child processes on loopback; the layouts are small
// files written by the test, the options file lives in a private data folder.
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class AvCtlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_sim.setProgram(bin(QStringLiteral("podeska-avsim")));
        m_sim.start();
        ASSERT_TRUE(m_sim.waitForStarted());
        QString banner;
        ASSERT_TRUE(waitUntil([&] {
            banner += QString::fromUtf8(m_sim.readAllStandardOutput());
            return banner.count(QLatin1Char('\n')) >= 2;
        }));
        const auto http = QRegularExpression(QStringLiteral("http 127.0.0.1:(\\d+)")).match(banner);
        const auto tcp = QRegularExpression(QStringLiteral("tcp 127.0.0.1:(\\d+)")).match(banner);
        ASSERT_TRUE(http.hasMatch() && tcp.hasMatch()) << banner.toStdString();
        httpPort = http.captured(1).toInt();
        tcpPort = tcp.captured(1).toInt();
    }
    void TearDown() override
    {
        m_sim.terminate();
        m_sim.waitForFinished();
    }

    static QString bin(const QString& name)
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }

    TRun run(const QStringList& args)
    {
        QProcess p;
        p.setProgram(bin(QStringLiteral("avctl")));
        p.setArguments(args);
        p.start();
        EXPECT_TRUE(p.waitForFinished(20000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // A layout whose first button sends an event and a socket text to `controller`, with the
    // socket's port in the setting "Port".
    QString writeLayout(const QString& controller, int port)
    {
        const QString path = m_dir.filePath(QStringLiteral("test.VNLayout"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<velunorcontrollayout><buttons><button><title>Go</title><actions>"
                               "<buttoneventaction><actionname>Event</actionname><eventnumber>5</eventnumber>"
                               "<eventaddress>Controller</eventaddress></buttoneventaction>"
                               "<socketaction><actionname>Text</actionname><sockettext>AB$0D</sockettext>"
                               "<addressmacro>Host</addressmacro><portmacro>Port</portmacro></socketaction>"
                               "</actions></button></buttons><macros>"
                               "<macro><name>Controller</name><value>%1</value></macro>"
                               "<macro><name>Host</name><value>127.0.0.1</value></macro>"
                               "<macro><name>Port</name><value>%2</value></macro>"
                               "</macros></velunorcontrollayout>")
                    .arg(controller)
                    .arg(port)
                    .toUtf8());
        return path;
    }

    QString simOutput()
    {
        m_simOut += QString::fromUtf8(m_sim.readAllStandardOutput());
        return m_simOut;
    }

    ScopedDataHome m_home;
    QTemporaryDir m_dir;
    QProcess m_sim;
    QString m_simOut;
    int httpPort = 0;
    int tcpPort = 0;
};

TEST_F(AvCtlTest, PressRunsTheButtonAgainstTheController)
{
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:%1").arg(httpPort), tcpPort);
    const TRun r = run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("^1\\. Event: ok \\(HTTP 200, \\d+ ms\\)$"),
                                                  QRegularExpression::MultilineOption)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2. Text: ok (sent 3 bytes, received 4 bytes")))
        << r.out.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return simOutput().contains(QStringLiteral("http GET /button.cgi?Event=5\n")) &&
               simOutput().contains(QRegularExpression(QStringLiteral("tcp \\d+ data 41 42 0D\\n")));
    })) << simOutput().toStdString();
}

TEST_F(AvCtlTest, ControllerDownAndWrongButtons)
{
    ReservedPort down; // nothing listens there
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:%1").arg(down.port()), down.port());
    const TRun r = run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.out.contains(QStringLiteral("1. Event: FAILED (connection refused")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2. Text: FAILED (connection refused"))) << r.out.toStdString();

    for (const char* number : {"0", "9", "x"}) {
        const TRun wrong =
            run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QLatin1String(number)});
        EXPECT_EQ(wrong.exitCode, 1) << number;
        EXPECT_FALSE(wrong.err.isEmpty()) << number;
    }
    const TRun empty =
        run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("2")});
    EXPECT_EQ(empty.exitCode, 0);
    const TRun missing = run({QStringLiteral("--layout"), m_dir.filePath(QStringLiteral("none.VNLayout")),
                              QStringLiteral("list")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
}

TEST_F(AvCtlTest, ListShowsButtonsAndTheSettingsOptionsFirst)
{
    const QString folder = m_home.path() + QStringLiteral("/Velunor/VNPodeska");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile ini(folder + QStringLiteral("/Options.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Macros]\r\nHost=10.1.2.3\r\nOnlyOptions=1\r\n");
    ini.close();
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:1"), 2);
    const TRun r = run({QStringLiteral("list"), QStringLiteral("--layout"), layout});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const char* line :
         {"1. \"Go\" visible, 2 actions\n", "     - Event: controller event 5 to [Controller]\n",
          "8. \"\" visible, 0 actions\n", "   Host = 10.1.2.3\n", "   OnlyOptions = 1\n", "   Port = 2\n"})
        EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << r.out.toStdString();

    // Without --layout: the per-user file, else the default one beside the program.
    const TRun byDefault = run({QStringLiteral("list")});
    EXPECT_EQ(byDefault.exitCode, 0);
    EXPECT_TRUE(byDefault.out.contains(QStringLiteral("\"Projector On\""))) << byDefault.out.toStdString();
    ASSERT_TRUE(QFile::copy(layout, folder + QStringLiteral("/ControlLayout.VNLayout")));
    EXPECT_TRUE(run({QStringLiteral("list")}).out.contains(QStringLiteral("1. \"Go\"")));
}

} // namespace
