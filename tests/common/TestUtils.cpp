/*
 * Helpers shared by tests. They wait on the event loop, hold a free loopback port, and override
 * environment variables, the umask and XDG_DATA_HOME, restoring each in the destructor. They also
 * check JSON output with python3's json.tool, check that a manual page names every command and
 * option in a help text and passes man's warnings, and read a file's permission bits.
 */
#include "TestUtils.h"

#include "SkipOrFail.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    return QTest::qWaitFor(pred, timeoutMs);
}

void spinEvents(int ms)
{
    QTest::qWait(ms);
}

// Binding port 0 on loopback lets the kernel choose a free port, which stays held while the socket
// lives; if any step fails, m_port keeps its default.
ReservedPort::ReservedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd >= 0 && ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_port = ntohs(addr.sin_port);
}

ReservedPort::~ReservedPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

ScopedDataHome::ScopedDataHome() : m_old(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
}

ScopedDataHome::~ScopedDataHome()
{
    // An old value that was empty and one that was unset both end unset.
    if (m_old.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", m_old);
}

// A null value unsets the variable, while an empty non-null one sets it empty; m_had keeps unset
// apart from empty so the destructor restores it exactly.
ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

QJsonObject parseWithJsonTool(const QByteArray& output)
{
    QProcess tool;
    tool.start(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("json.tool")});
    tool.write(output);
    tool.closeWriteChannel();
    // A timeout after 20 s or a non-zero exit means the tool rejected the output; the test fails
    // and an empty object comes back.
    if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        ADD_FAILURE() << "python3 -m json.tool refused the output: "
                      << tool.readAllStandardError().toStdString() << "\noutput:\n"
                      << output.toStdString();
        return {};
    }
    QJsonParseError error;
    // Parses the tool's reformatted output, not the raw bytes.
    const QJsonDocument document = QJsonDocument::fromJson(tool.readAllStandardOutput(), &error);
    EXPECT_TRUE(document.isObject()) << error.errorString().toStdString() << "\n" << output.toStdString();
    return document.object();
}

QStringList expectManualPageCovers(const QString& help, const QString& manPage)
{
    QFile page(manPage);
    EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << manPage.toStdString();
    // The page's words without roff: macro names, font changes and "\-" go.
    QString text = QString::fromUtf8(page.readAll());
    // For example, ".TH" at a line start goes, and "\fBlist\fR" becomes "list".
    text.remove(QRegularExpression(QStringLiteral("^\\.[A-Za-z]+"), QRegularExpression::MultilineOption));
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Padding with spaces makes matches whole words: " list " is not found in " listen ".
    const QString words = QLatin1Char(' ') +
                          text.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]+")), Qt::SkipEmptyParts)
                              .join(QLatin1Char(' ')) +
                          QLatin1Char(' ');

    // Commands are help lines indented two spaces, optionally prefixed "firmware " or "set ", and
    // are taken only before "\nOptions:"; options are taken from the whole help.
    static const QRegularExpression command(QStringLiteral("^  ((?:firmware |set )?[a-z]+)"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]+"));
    QStringList names;
    for (auto it = command.globalMatch(help.section(QStringLiteral("\nOptions:"), 0, 0)); it.hasNext();)
        names << it.next().captured(1);
    for (auto it = option.globalMatch(help); it.hasNext();)
        names << it.next().captured(0);
    names.removeDuplicates();
    for (const QString& name : names)
        EXPECT_TRUE(words.contains(QLatin1Char(' ') + name + QLatin1Char(' '))) << name.toStdString();

    // The names are checked before this point, so they are still checked when man is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty()) {
        // The macro returns from the function it is in: a lambda, so the names still come back.
        [] { SKIP_OR_FAIL_IN_CI("man is not installed"); }();
        return names;
    }
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    man.setProcessEnvironment(env);
    // --warnings makes man report roff problems on stderr, which must stay empty; MANWIDTH fixes
    // the width of its output.
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-l"), manPage});
    EXPECT_TRUE(man.waitForFinished(20000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_EQ(man.readAllStandardError().toStdString(), "") << manPage.toStdString();
    return names;
}

int filePermissions(const QString& path)
{
    struct stat st
    {
    };
    // lstat reads a symlink's own mode, not its target's; -1 means the path could not be read. The
    // mask 07777 keeps the permission bits plus setuid, setgid and sticky.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// umask returns the previous mask, which is kept for the destructor.
ScopedUmask::ScopedUmask(unsigned mask) : m_old(::umask(mode_t(mask))) {}

ScopedUmask::~ScopedUmask()
{
    ::umask(mode_t(m_old));
}
