// Who may drive the recording module: only requests with the secret of its start, from a
// process of its own user. The module runs through the real launcher, as the program starts it.
#include "RealRecording.h"
#include "RecordingModuleFixture.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class ModuleAccessTest : public RecordingModuleTest
{
protected:
    std::string moduleLog() const
    {
        std::ifstream in(m_temp + "recmodule.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::size_t refusals() const
    {
        const std::string log = moduleLog();
        std::size_t n = 0;
        for (auto at = log.find("Refused /"); at != std::string::npos; at = log.find("Refused /", at + 1))
            ++n;
        return n;
    }

    int status(const std::string& target, const std::string& headers)
    {
        const HttpAnswer a = httpGet(m_port, target, 5000, "127.0.0.1", headers);
        return a.ok ? a.status : -1;
    }
};

TEST_F(ModuleAccessTest, RequestsWithoutTheSecretAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(startModule());
    const std::string id = startRecording("kept.m4a");
    ASSERT_TRUE(waitForSeconds(id, 1));

    struct Case
    {
        const char* name;
        std::string headers;
    };
    const Case cases[] = {
        {"no secret", ""},
        {"another secret", bearerHeader(newModuleToken())},
        {"the secret cut short", bearerHeader(m_token.substr(0, m_token.size() - 1))},
        {"the secret and more", bearerHeader(m_token + "0")},
        {"the secret in upper case",
         bearerHeader(QByteArray::fromStdString(m_token).toUpper().toStdString())},
        {"an empty secret", "Authorization: Bearer \r\n"},
        {"another scheme", "Authorization: Basic " + m_token + "\r\n"},
        {"the secret twice", bearerHeader(m_token) + bearerHeader(m_token)},
        {"the secret in another field", "X-Authorization: Bearer " + m_token + "\r\n"},
    };
    // What an AV button's URL or a device's redirect could ask for.
    const std::string targets[] = {"/PauseCapture", "/Shutdown", "/CancelCapture?captureId=" + id,
                                   "/GetCaptures"};
    std::size_t sent = 0;
    for (const Case& c : cases) {
        for (const std::string& target : targets) {
            EXPECT_EQ(status(target, c.headers), 403) << c.name << ": " << target;
            ++sent;
        }
    }
    EXPECT_TRUE(m_module.running());
    EXPECT_EQ(capture(id).state, "Recording");
    EXPECT_EQ(refusals(), sent);
    EXPECT_EQ(moduleLog().find(m_token), std::string::npos) << "the log never holds the secret";

    // The scheme's name is not case-sensitive; the secret is.
    EXPECT_EQ(status("/PauseCapture", "authorization: bearer " + m_token + "\r\n"), 200);
    EXPECT_EQ(capture(id).state, "RecordingPaused");
    EXPECT_EQ(command("Shutdown").code, "OK");
    EXPECT_TRUE(m_module.wait(30000));
}

TEST_F(ModuleAccessTest, AModuleStartedByHandMakesItsOwnSecretInAPrivateFile)
{
    const std::string file = m_temp + "recmodule.token";
    // A token file left by an earlier run is never taken for the new one's.
    fs::create_directories(m_temp);
    std::ofstream(file) << m_token << "\n";

    const std::string pid = "-pid=" + std::to_string(getpid());
    LauncherProcess byHand;
    ASSERT_TRUE(byHand.start(RECMODULE_LAUNCHER,
                             {"-port=" + std::to_string(m_port), "-tmpdir=" + m_temp, pid}, RECMODULE_BIN_DIR,
                             m_environment));
    std::string secret;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::ifstream in(file);
            in >> secret;
            return secret.size() >= 32 && secret != m_token && status("/GetCaptures", "") == 403;
        },
        60000));
    struct stat st = {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(status("/GetCaptures", bearerHeader(m_token)), 403);
    EXPECT_EQ(status("/GetCaptures", bearerHeader(secret)), 200);
    EXPECT_EQ(status("/Shutdown", bearerHeader(secret)), 200);
    ASSERT_TRUE(byHand.wait(30000));
    EXPECT_EQ(byHand.exitCode(), 0);
    EXPECT_FALSE(fs::exists(file)) << "the secret goes with the module";

    // A variable that cannot be a secret stops the start: it would be guessed.
    auto weak = m_environment;
    weak.push_back({"PODESKA_MODULE_TOKEN", "secret"});
    EXPECT_EQ(
        runLauncher(RECMODULE_BIN_DIR, {"-port=" + std::to_string(m_port), "-tmpdir=" + m_temp, pid}, weak),
        -101);
    EXPECT_NE(moduleLog().find("PODESKA_MODULE_TOKEN is not a usable secret"), std::string::npos)
        << moduleLog();
}

// Another account binds a second loopback address to the port of a connection the program holds
// open to the module, and sends the right secret (as if it had leaked) from there. The sockets
// then share both ports with the program's; only their addresses differ. The IPv6 socket's row
// is in /proc/net/tcp6, read after /proc/net/tcp where the program's own row is: a match on the
// ports alone always takes the program's row and lets the request through.
TEST_F(ModuleAccessTest, AnotherAccountOnTheProgramsPortIsRefusedEvenWithTheSecret)
{
    if (geteuid() != 0 || findProgram("setpriv").empty() || findProgram("curl").empty())
        GTEST_SKIP() << "Sending as another account needs root, setpriv and curl";
    ASSERT_TRUE(startModule());
    const std::string id = startRecording("kept.m4a");
    ASSERT_TRUE(waitForSeconds(id, 1));

    // The program's connection, open and waiting for its request to end.
    const int program = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(program, 0);
    sockaddr_in module{};
    module.sin_family = AF_INET;
    module.sin_port = htons(static_cast<uint16_t>(m_port));
    module.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(program, reinterpret_cast<sockaddr*>(&module), sizeof module), 0);
    const std::string started = "GET /GetCaptures HTTP/1.1\r\n";
    ASSERT_EQ(send(program, started.data(), started.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(started.size()));
    sockaddr_in own{};
    socklen_t ownLength = sizeof own;
    ASSERT_EQ(getsockname(program, reinterpret_cast<sockaddr*>(&own), &ownLength), 0);
    const std::string port = std::to_string(ntohs(own.sin_port));

    struct Case
    {
        const char* name;
        const char* bind;
        std::string url;
    };
    const Case cases[] = {
        {"IPv4", "127.0.0.2", "http://127.0.0.1:" + std::to_string(m_port)},
        // Another address again: the first socket's port on 127.0.0.2 may still be in TIME_WAIT.
        {"IPv4-mapped IPv6", "::ffff:127.0.0.3", "http://[::ffff:127.0.0.1]:" + std::to_string(m_port)},
    };
    for (const Case& c : cases) {
        const std::string answer = shell(
            "setpriv --reuid=nobody --regid=nogroup --clear-groups curl -s -o /dev/null -w '%{http_code}' "
            "--interface " +
            quoted(c.bind) + " --local-port " + port + " -H " + quoted("Authorization: Bearer " + m_token) +
            " " + quoted(c.url + "/PauseCapture"));
        EXPECT_EQ(answer, "403") << c.name;
    }
    EXPECT_EQ(capture(id).state, "Recording");
    EXPECT_NE(moduleLog().find("Refused /PauseCapture from /127.0.0.2:" + port + ": user id 65534"),
              std::string::npos)
        << moduleLog();
    EXPECT_EQ(refusals(), 2u);
    close(program);

    // The program's own user is still served, from any loopback address.
    const std::string mine = shell("curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.2 -H " +
                                   quoted("Authorization: Bearer " + m_token) + " " +
                                   quoted("http://127.0.0.1:" + std::to_string(m_port) + "/PauseCapture"));
    EXPECT_EQ(mine, "200");
    EXPECT_EQ(capture(id).state, "RecordingPaused");
}

} // namespace
