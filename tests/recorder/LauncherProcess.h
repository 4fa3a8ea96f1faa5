#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A child process started the way the program starts the launcher: own working folder, extra
// environment, arguments passed as raw bytes (so tests can hand it text that is not UTF-8).
class LauncherProcess
{
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    LauncherProcess() = default;
    ~LauncherProcess();
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    bool start(const std::string& program, const std::vector<std::string>& args,
               const std::string& workingFolder, const Environment& environment = {});
    // True when the process ended within `timeoutMs`.
    bool wait(int timeoutMs);
    bool running() const { return m_pid > 0 && !m_ended; }
    void kill(int signal);
    pid_t pid() const { return m_pid; }

    // The exit code as the program reads it: the low byte as a signed number.
    int exitCode() const { return static_cast<signed char>(m_exitStatus & 0xFF); }
    bool exitedNormally() const { return m_exitedNormally; }
    // Everything the process wrote to its standard output and error streams.
    std::string output() const;

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    bool m_exitedNormally = false;
    int m_exitStatus = 0;
    std::string m_outputFile;
};

// Runs the launcher in `workingFolder` until it ends (at most a minute) and returns its exit code.
int runLauncher(const std::string& workingFolder, const std::vector<std::string>& args,
                const LauncherProcess::Environment& environment = {}, std::string* output = nullptr);

struct HttpAnswer
{
    bool ok = false; // connected, sent, and read a whole answer
    int status = 0;
    std::string body;
    int elapsedMs = 0;
};

// One GET on 127.0.0.1 (or `host`), with a time-out for connecting and one for the answer.
// `headers` are further header lines, each ending in CR LF.
HttpAnswer httpGet(int port, const std::string& target, int timeoutMs = 5000,
                   const std::string& host = "127.0.0.1", const std::string& headers = "");

// A new random secret for a module (256 bits as hexadecimal digits), and the header line that
// carries it.
std::string newModuleToken();
std::string bearerHeader(const std::string& token);

// Percent-encodes every byte but letters, digits and "-._~".
std::string percentEncode(const std::string& text);
