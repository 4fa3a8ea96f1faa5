// avctl against podeska-avsim: both run as child processes on loopback; the layouts are small
// files written by the test, the options file lives in a private data folder.
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <iostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
        // The simulator binary is looked for in the same folder as the test executable, just as
        // avctl is.
        m_sim.setProgram(bin(QStringLiteral("podeska-avsim")));
        m_sim.start();
        ASSERT_TRUE(m_sim.waitForStarted());
        QString banner;
        // Stdout is gathered in pieces until it holds two complete lines, which carry the HTTP and
        // TCP listening addresses. The two lines may arrive in separate reads, so the text
        // accumulates across polls.
        ASSERT_TRUE(waitUntil([&] {
            banner += QString::fromUtf8(m_sim.readAllStandardOutput());
            return banner.count(QLatin1Char('\n')) >= 2;
        }));
        // The ports are parsed from the banner rather than fixed, so the tests work with whatever
        // ports the simulator reports. If either line is missing, the fixture stops and prints the
        // banner.
        const auto http = QRegularExpression(QStringLiteral("http 127.0.0.1:(\\d+)")).match(banner);
        const auto tcp = QRegularExpression(QStringLiteral("tcp 127.0.0.1:(\\d+)")).match(banner);
        ASSERT_TRUE(http.hasMatch() && tcp.hasMatch()) << banner.toStdString();
        httpPort = http.captured(1).toInt();
        tcpPort = tcp.captured(1).toInt();
    }
    void TearDown() override
    {
        // The simulator is terminated and waited for, so it does not outlive the test.
        m_sim.terminate();
        m_sim.waitForFinished();
    }

    static QString bin(const QString& name)
    {
        // Helper programs are expected beside the test binary.
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }

    // Runs a program to completion with the given arguments and environment. By default this is
    // avctl with the inherited environment, but a test may pass another program, such as unshare
    // wrapping avctl.
    TRun run(const QStringList& args,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
             const QString& program = bin(QStringLiteral("avctl")))
    {
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        p.setProcessEnvironment(env);
        p.start();
        // A run that takes over 20 s fails the test, yet the result still carries whatever output
        // was read.
        EXPECT_TRUE(p.waitForFinished(20000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // A layout whose first button sends an event and a socket text to `controller`, with the
    // socket's port in the setting "Port".
    QString writeLayout(const QString& controller, int port)
    {
        // The file name is always the same within the temporary folder, so a second call in one
        // test overwrites the first layout.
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

    // Options.ini in the private data folder; returns the folder.
    QString writeOptions(const QByteArray& text)
    {
        // The folder lies under the fixture's own data home, so no real user options are read or
        // written.
        const QString folder = m_home.path() + QStringLiteral("/Velunor/VNPodeska");
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile ini(folder + QStringLiteral("/Options.ini"));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
        return folder;
    }

    QString writeFile(const QString& name, const QString& text)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }

    // Appends whatever the simulator printed since the last call and returns the whole log so far.
    // m_simOut keeps earlier output because each read drains the pipe.
    QString simOutput()
    {
        m_simOut += QString::fromUtf8(m_sim.readAllStandardOutput());
        return m_simOut;
    }

    // Gives the test a data home of its own; writeOptions builds Velunor/VNPodeska under its path.
    ScopedDataHome m_home;
    QTemporaryDir m_dir;
    QProcess m_sim;
    QString m_simOut;
    // Filled from the simulator's banner in SetUp; zero until then.
    int httpPort = 0;
    int tcpPort = 0;
};

TEST_F(AvCtlTest, PressRunsTheButtonAgainstTheController)
{
    // Controller holds the simulator's HTTP address and Port its TCP port, so both actions of
    // button 1 reach the simulator.
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:%1").arg(httpPort), tcpPort);
    const TRun r = run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("^1\\. Event: ok \\(HTTP 200, \\d+ ms\\)$"),
                                                  QRegularExpression::MultilineOption)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2. Text: ok (sent 3 bytes, received 4 bytes")))
        << r.out.toStdString();
    // The simulator logs each request and prints TCP payloads in hex: 41 42 0D are A, B and
    // carriage return. Polling is needed because the simulator may print after avctl has already
    // exited.
    EXPECT_TRUE(waitUntil([&] {
        return simOutput().contains(QStringLiteral("http GET /button.cgi?Event=5\n")) &&
               simOutput().contains(QRegularExpression(QStringLiteral("tcp \\d+ data 41 42 0D\\n")));
    })) << simOutput().toStdString();
}

TEST_F(AvCtlTest, ControllerDownAndWrongButtons)
{
    // Both actions point at the same silent port, so each fails on its own and the run ends with
    // exit code 3.
    ReservedPort down; // nothing listens there
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:%1").arg(down.port()), down.port());
    const TRun r = run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_TRUE(r.out.contains(QStringLiteral("1. Event: FAILED (connection refused")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("2. Text: FAILED (connection refused"))) << r.out.toStdString();

    // 0 and 9 lie outside the eight buttons, and x is not a number. Each is a usage error: exit
    // code 1 with a message on stderr.
    for (const char* number : {"0", "9", "x"}) {
        const TRun wrong =
            run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QLatin1String(number)});
        EXPECT_EQ(wrong.exitCode, 1) << number;
        EXPECT_FALSE(wrong.err.isEmpty()) << number;
    }
    // Button 2 exists but has no actions, so pressing it succeeds with nothing to run.
    const TRun empty =
        run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("2")});
    EXPECT_EQ(empty.exitCode, 0);
    // A missing layout file ends with exit code 2, distinct from the usage errors above.
    const TRun missing = run({QStringLiteral("--layout"), m_dir.filePath(QStringLiteral("none.VNLayout")),
                              QStringLiteral("list")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist"))) << missing.err.toStdString();
}

TEST_F(AvCtlTest, ListShowsButtonsAndTheSettingsOptionsFirst)
{
    const QString folder = writeOptions("[Macros]\r\nHost=10.1.2.3\r\nOnlyOptions=1\r\n");
    // Listing contacts nothing, so ports 1 and 2 are only text here; "Port = 2" in the output
    // shows the layout's own setting is listed.
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:1"), 2);
    // The command comes before --layout here, the reverse of the press tests, so either order must
    // be accepted.
    const TRun r = run({QStringLiteral("list"), QStringLiteral("--layout"), layout});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Button 8 has no title and no actions but is still listed, so every one of the eight slots
    // appears.
    for (const char* line :
         {"1. \"Go\" visible, 2 actions\n", "     - Event: controller event 5 to [Controller]\n",
          "8. \"\" visible, 0 actions\n", "   Host = 10.1.2.3\n", "   OnlyOptions = 1\n", "   Port = 2\n"})
        EXPECT_TRUE(r.out.contains(QLatin1String(line))) << line << r.out.toStdString();

    // Without --layout: the per-user file, else the default one beside the program.
    const TRun byDefault = run({QStringLiteral("list")});
    // So far the private folder holds only Options.ini, so the default layout beside the program
    // is used; its first button is "Projector On".
    EXPECT_EQ(byDefault.exitCode, 0);
    EXPECT_TRUE(byDefault.out.contains(QStringLiteral("\"Projector On\""))) << byDefault.out.toStdString();
    // Once ControlLayout.VNLayout exists in the private data folder, it is used instead of the
    // default.
    ASSERT_TRUE(QFile::copy(layout, folder + QStringLiteral("/ControlLayout.VNLayout")));
    EXPECT_TRUE(run({QStringLiteral("list")}).out.contains(QStringLiteral("1. \"Go\"")));
}

// list --json: the buttons with what each action sends once the settings are filled in, and the
// settings; a layout that cannot be read is said in the document too.
TEST_F(AvCtlTest, ListJsonGivesTheButtonsRequestsAndSettings)
{
    // Only Host is set in Options.ini, so Port still comes from the layout.
    writeOptions("[Macros]\r\nHost=10.1.2.3\r\n");
    const QString layout = writeLayout(QStringLiteral("127.0.0.1:%1").arg(httpPort), tcpPort);

    const TRun r =
        run({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--layout"), layout});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonObject doc = parseWithJsonTool(r.out.toUtf8());
    // The envelope carries schema 1, the tool name, an exit code matching the process's own, and a
    // null error on success.
    EXPECT_EQ(doc[QStringLiteral("schema")], QJsonValue(1));
    EXPECT_EQ(doc[QStringLiteral("tool")], QJsonValue(QStringLiteral("avctl")));
    EXPECT_EQ(doc[QStringLiteral("exitCode")], QJsonValue(0));
    EXPECT_TRUE(doc[QStringLiteral("error")].isNull());
    EXPECT_EQ(doc[QStringLiteral("layout")], QJsonValue(layout));
    const QJsonArray buttons = doc[QStringLiteral("buttons")].toArray();
    // All eight buttons are present, including the empty last one with number 8 and no actions.
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_EQ(buttons[7][QStringLiteral("number")], QJsonValue(8));
    EXPECT_EQ(buttons[7][QStringLiteral("actions")].toArray().size(), 0);
    const QJsonObject go = buttons[0].toObject();
    EXPECT_EQ(go[QStringLiteral("title")], QJsonValue(QStringLiteral("Go")));
    EXPECT_EQ(go[QStringLiteral("visible")], QJsonValue(true));
    const QJsonArray actions = go[QStringLiteral("actions")].toArray();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(
        actions[0].toObject(),
        (QJsonObject{
            {QStringLiteral("name"), QStringLiteral("Event")},
            {QStringLiteral("kind"), QStringLiteral("buttonEvent")},
            {QStringLiteral("description"), QStringLiteral("controller event 5 to [Controller]")},
            {QStringLiteral("transport"), QStringLiteral("http")},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1/button.cgi?Event=5").arg(httpPort)},
            {QStringLiteral("host"), QJsonValue::Null},
            {QStringLiteral("port"), QJsonValue::Null},
            {QStringLiteral("text"), QJsonValue::Null},
            {QStringLiteral("waitMs"), QJsonValue::Null},
            {QStringLiteral("error"), QJsonValue::Null}}));
    // Options.ini's Host wins over the layout's; the "$0D" escape is decoded.
    const QJsonObject socket = actions[1].toObject();
    // A socket action has the opposite shape: a null URL, but host, port and decoded text filled
    // in.
    EXPECT_EQ(socket[QStringLiteral("kind")], QJsonValue(QStringLiteral("socket")));
    EXPECT_EQ(socket[QStringLiteral("transport")], QJsonValue(QStringLiteral("tcp")));
    EXPECT_TRUE(socket[QStringLiteral("url")].isNull());
    EXPECT_EQ(socket[QStringLiteral("host")], QJsonValue(QStringLiteral("10.1.2.3")));
    EXPECT_EQ(socket[QStringLiteral("port")], QJsonValue(tcpPort));
    EXPECT_EQ(socket[QStringLiteral("text")], QJsonValue(QStringLiteral("AB\r")));
    // waitMs must be a number; its value is not pinned here.
    EXPECT_TRUE(socket[QStringLiteral("waitMs")].isDouble());
    const QJsonObject settings = doc[QStringLiteral("settings")].toObject();
    EXPECT_EQ(settings[QStringLiteral("Host")], QJsonValue(QStringLiteral("10.1.2.3")));
    // Settings are reported as strings, even the numeric port.
    EXPECT_EQ(settings[QStringLiteral("Port")], QJsonValue(QString::number(tcpPort)));

    // Listing sends nothing to the controller.
    spinEvents(100);
    EXPECT_FALSE(simOutput().contains(QStringLiteral("http GET"))) << simOutput().toStdString();

    const QString none = m_dir.filePath(QStringLiteral("none.VNLayout"));
    // --json may come before --layout and the command, and a missing layout still yields a JSON
    // document on stdout.
    const TRun missing =
        run({QStringLiteral("--json"), QStringLiteral("--layout"), none, QStringLiteral("list")});
    EXPECT_EQ(missing.exitCode, 2);
    const QJsonObject failed = parseWithJsonTool(missing.out.toUtf8());
    EXPECT_EQ(failed[QStringLiteral("exitCode")], QJsonValue(2));
    // The error carries a fixed code, noLayout, and the same message is also written to stderr.
    EXPECT_EQ(failed[QStringLiteral("error")][QStringLiteral("code")],
              QJsonValue(QStringLiteral("noLayout")));
    EXPECT_TRUE(missing.err.contains(failed[QStringLiteral("error")][QStringLiteral("message")].toString()));
    EXPECT_EQ(failed[QStringLiteral("layout")], QJsonValue(none));
    // On failure, buttons and settings are null rather than empty.
    EXPECT_TRUE(failed[QStringLiteral("buttons")].isNull());
    EXPECT_TRUE(failed[QStringLiteral("settings")].isNull());

    const TRun press = run({QStringLiteral("--json"), QStringLiteral("--layout"), layout,
                            QStringLiteral("press"), QStringLiteral("1")});
    // --json together with press is treated as a usage error: exit code 1 and nothing on stdout.
    EXPECT_EQ(press.exitCode, 1);
    EXPECT_TRUE(press.out.isEmpty()) << press.out.toStdString();
}

// Settings that name each other, 24 deep, each twice: expanding them again and again made 16 Mi
// characters and took most of a minute for every listing and press. References are expanded once,
// in the action's own text.
TEST_F(AvCtlTest, ChainedSettingsListAndPressQuickly)
{
    // Http, Host and Port point both actions at the simulator; the chain of settings hangs off
    // S00.
    QString macros = QStringLiteral("<macro><name>Http</name><value>127.0.0.1:%1</value></macro>"
                                    "<macro><name>Host</name><value>127.0.0.1</value></macro>"
                                    "<macro><name>Port</name><value>%2</value></macro>")
                         .arg(httpPort)
                         .arg(tcpPort);
    // Defines S00 to S23, each naming the next one twice; for example, i = 3 gives S03 =
    // [[S04]][[S04]]. The numbers are zero-padded to two digits, and S24 itself is never defined.
    for (int i = 0; i < 24; ++i)
        macros += QStringLiteral("<macro><name>S%1</name><value>[[S%2]][[S%2]]</value></macro>")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .arg(i + 1, 2, 10, QLatin1Char('0'));
    // The HTTP action is spelled httpacion, the element name the loader reads as an HTTP action.
    const QString layout = writeFile(
        QStringLiteral("chain.VNLayout"),
        QStringLiteral(
            "<velunorcontrollayout><buttons><button><title>Chain</title><actions>"
            "<httpacion><actionname>Get</actionname><httpurl>http://[[Http]]/x?[[S00]]</httpurl></httpacion>"
            "<socketaction><actionname>Send</actionname><sockettext>[[S00]]</sockettext>"
            "<addressmacro>Host</addressmacro><portmacro>Port</portmacro></socketaction>"
            "</actions></button></buttons><macros>%1</macros></velunorcontrollayout>")
            .arg(macros));

    // One clock times both runs back to back: restart returns the list time and starts timing the
    // press.
    QElapsedTimer clock;
    clock.start();
    const TRun list =
        run({QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--layout"), layout});
    const qint64 listMs = clock.restart();
    const TRun press =
        run({QStringLiteral("--layout"), layout, QStringLiteral("press"), QStringLiteral("1")});
    const qint64 pressMs = clock.elapsed();
    // The times are printed so that a slowdown shows in the log even while it stays under the
    // bound.
    std::cout << "avctl list --json: " << listMs << " ms, avctl press 1: " << pressMs << " ms" << std::endl;

    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QJsonArray actions =
        parseWithJsonTool(list.out.toUtf8())[QStringLiteral("buttons")][0][QStringLiteral("actions")]
            .toArray();
    ASSERT_EQ(actions.size(), 2);
    // S00 is expanded once into [[S01]][[S01]], and the references this produces are left as they
    // are, with no error.
    EXPECT_EQ(actions[0][QStringLiteral("url")],
              QJsonValue(QStringLiteral("http://127.0.0.1:%1/x?[[S01]][[S01]]/").arg(httpPort)));
    EXPECT_TRUE(actions[0][QStringLiteral("error")].isNull());
    EXPECT_EQ(actions[1][QStringLiteral("text")], QJsonValue(QStringLiteral("[[S01]][[S01]]")));
    EXPECT_EQ(press.exitCode, 0) << press.out.toStdString() << press.err.toStdString();
    // 14 bytes is the length of [[S01]][[S01]]: two references of seven characters each.
    EXPECT_TRUE(press.out.contains(QStringLiteral("2. Send: ok (sent 14 bytes"))) << press.out.toStdString();
    // A regression bound, far above the tens of milliseconds these take and far below the minute
    // they took.
    EXPECT_LT(listMs, 5000);
    EXPECT_LT(pressMs, 5000);
}

// Listing only reads: with an empty home folder (and the XDG folders inside it), nothing appears
// in it, neither the data folder nor a videos folder.
TEST_F(AvCtlTest, ListCreatesNothingInAnEmptyHome)
{
    // HOME is set to an empty temporary folder and each XDG variable to a path inside it, so
    // anything avctl created would appear under HOME.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QLatin1String(name), home.path() + QStringLiteral("/.xdg/") + QLatin1String(name));
    // Both the text and the JSON listing are checked; with no per-user layout, each falls back to
    // the default layout.
    for (const QStringList& args : {QStringList{QStringLiteral("list")},
                                    QStringList{QStringLiteral("list"), QStringLiteral("--json")}}) {
        const TRun r = run(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Projector On"))) << r.out.toStdString();
    }
    // Hidden entries are counted too, since .xdg begins with a dot.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// Connecting tries every address of a name within the one connect limit: "dual" resolves to ::1
// first, where a listener with a full queue swallows connections, and then to 127.0.0.1, where the
// controller answers. The name comes from a hosts file of the test's own, in a mount namespace of
// avctl's own; the machine's hosts file is not touched.
TEST_F(AvCtlTest, PressReachesTheSecondAddressOfAName)
{
    const QString hosts = writeFile(QStringLiteral("hosts"), QStringLiteral("::1 dual\n127.0.0.1 dual\n"));
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    // As root, a new mount namespace is enough (-m); otherwise -r also makes a user namespace that
    // maps the caller to root so it may mount. sh receives the hosts path as $0 and the command as
    // $@, bind-mounts the file over /etc/hosts, then execs the command.
    const QStringList inNamespace{geteuid() == 0 ? QStringLiteral("-m") : QStringLiteral("-rm"),
                                  QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""), hosts};
    // getent ahosts shows whether the bind mount took effect with ::1 listed first; if not, the
    // test skips instead of failing.
    const TRun probe = run(
        inNamespace + QStringList{QStringLiteral("getent"), QStringLiteral("ahosts"), QStringLiteral("dual")},
        QProcessEnvironment::systemEnvironment(), unshare);
    if (probe.exitCode != 0 || !probe.out.startsWith(QStringLiteral("::1")) ||
        !probe.out.contains(QStringLiteral("127.0.0.1")))
        GTEST_SKIP() << "no mount namespace with a hosts file of its own here: " << probe.err.toStdString();

    // A listener on [::1] at each of the controller's ports whose one-place queue is filled: further
    // connections there get no answer at all.
    std::vector<int> fds;
    // Closes every socket when the test leaves, including through a skip or a failed assertion.
    auto closeAll = qScopeGuard([&] {
        for (const int fd : fds)
            ::close(fd);
    });
    // Both ports are blocked on ::1, so the HTTP action and the TCP action each have to move on to
    // 127.0.0.1.
    for (const int port : {httpPort, tcpPort}) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_addr = in6addr_loopback;
        a.sin6_port = htons(uint16_t(port));
        const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        fds.push_back(listener);
        const int one = 1;
        ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        // Failing to bind or listen on [::1] skips the test rather than failing it.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 0) != 0)
            GTEST_SKIP() << "cannot listen on [::1]:" << port;
        const int filler = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(filler, 0);
        fds.push_back(filler);
        // The filler's connection takes the one queued place.
        ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }

    const QString layout = writeLayout(QStringLiteral("dual:%1").arg(httpPort), tcpPort);
    QFile file(layout);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the Host value matches this exact text, because Controller's value carries a port.
    QByteArray xml = file.readAll().replace("<value>127.0.0.1</value>", "<value>dual</value>");
    // The new text is shorter than the old, so the file is emptied first to leave no tail of the
    // longer original.
    file.resize(0);
    file.write(xml);
    file.close();
    // avctl runs inside the namespace, so only it sees the test's hosts file.
    const TRun r = run(inNamespace + QStringList{bin(QStringLiteral("avctl")), QStringLiteral("--layout"),
                                                 layout, QStringLiteral("press"), QStringLiteral("1")},
                       QProcessEnvironment::systemEnvironment(), unshare);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    // Each within the 5 s connect limit, which waiting on ::1 alone would use up.
    const QRegularExpression ms(QStringLiteral("^\\d\\. \\w+: ok \\(.*, (\\d+) ms\\)$"),
                                QRegularExpression::MultilineOption);
    int lines = 0;
    for (auto it = ms.globalMatch(r.out); it.hasNext(); ++lines)
        EXPECT_LT(it.next().captured(1).toInt(), 5000) << r.out.toStdString();
    EXPECT_EQ(lines, 2) << r.out.toStdString();
    EXPECT_TRUE(waitUntil([&] {
        return simOutput().contains(QStringLiteral("http GET /button.cgi?Event=5\n")) &&
               simOutput().contains(QRegularExpression(QStringLiteral("tcp \\d+ data 41 42 0D\\n")));
    })) << simOutput().toStdString();
}

TEST_F(AvCtlTest, ManualPageCoversTheHelp)
{
    // The help output must be covered by the manual page, and the names returned must include both
    // commands and both options.
    const QStringList names =
        expectManualPageCovers(run({QStringLiteral("--help")}).out, QStringLiteral(AVCTL_MAN_PAGE));
    for (const char* name : {"list", "press", "--layout", "--json"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;
}

} // namespace
