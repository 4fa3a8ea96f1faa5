/*
 * Starts a child program with its standard output and error captured in a temporary file, polls
 * for its end against a deadline, and reads back its exit status and output. runLauncher wraps
 * that start, wait and read sequence for the launcher. The rest serves tests that talk to it: one
 * HTTP GET with a single time budget over a non-blocking socket, percent-encoding, and random
 * bearer tokens. start must come before wait, kill and output; the destructor kills a child still
 * running and deletes the output file.
 */
#include "LauncherProcess.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

LauncherProcess::~LauncherProcess()
{
    if (running()) {
        // Waiting after the kill reaps the child so it does not stay a zombie.
        kill(SIGKILL);
        wait(10000);
    }
    if (!m_outputFile.empty())
        unlink(m_outputFile.c_str());
}

bool LauncherProcess::start(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workingFolder, const Environment& environment)
{
    // mkstemp replaces the X's and opens the file; the child's standard output and error share
    // this one descriptor.
    char name[] = "/tmp/recorder-test-output-XXXXXX";
    const int out = mkstemp(name);
    if (out < 0)
        return false;
    m_outputFile = name;

    // Inherited variables are read first and then overwritten by `environment` for the same key;
    // the map also drops duplicate keys. An entry without '=' keeps its name with an empty value.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    for (const auto& [key, value] : environment)
        env[key] = value;
    // envp points into these strings' buffers, so they must live until execve.
    std::vector<std::string> envStrings;
    for (const auto& [key, value] : env)
        envStrings.push_back(key + "=" + value);

    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // When fork fails, m_pid stays negative and start returns false; the output file is still
    // removed by the destructor.
    m_pid = fork();
    if (m_pid == 0) {
        // In the child, exit code 121 means the working folder could not be entered and 122 means
        // execve failed.
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (chdir(workingFolder.c_str()) != 0)
            _exit(121);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(122);
    }
    // The parent's copy is closed; output() reopens the file by name.
    close(out);
    m_ended = false;
    return m_pid > 0;
}

bool LauncherProcess::wait(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    // waitpid with WNOHANG, retried every 20 ms, keeps the deadline; once m_ended is set, later
    // calls return true at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_ended) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_ended = true;
            m_exitedNormally = WIFEXITED(status);
            // A death by signal is stored as 128 plus the signal, so SIGKILL gives 137. exitCode
            // then reads the low byte as signed: an exit of -97 arrives as 159 and reads back as
            // -97.
            m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void LauncherProcess::kill(int signal)
{
    // A process already reaped gets no signal.
    if (running())
        ::kill(m_pid, signal);
}

std::string LauncherProcess::output() const
{
    // Reads the whole file; before start() there is no file and the result is empty.
    std::ifstream in(m_outputFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int runLauncher(const std::string& workingFolder, const std::vector<std::string>& args,
                const LauncherProcess::Environment& environment, std::string* output)
{
    LauncherProcess p;
    // 1000, 1001 and 1002 lie outside the -128 to 127 that exitCode returns, so they never match a
    // real exit code. When the wait times out, p's destructor kills the launcher.
    if (!p.start(RECMODULE_LAUNCHER, args, workingFolder, environment))
        return 1000;
    if (!p.wait(60000))
        return 1001;
    if (output)
        *output = p.output();
    return p.exitedNormally() ? p.exitCode() : 1002;
}

namespace {

int elapsedSince(std::chrono::steady_clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

} // namespace

HttpAnswer httpGet(int port, const std::string& target, int timeoutMs, const std::string& host,
                   const std::string& headers)
{
    HttpAnswer answer;
    const auto start = std::chrono::steady_clock::now();
    // Non-blocking, so connect returns EINPROGRESS and poll enforces the time-out.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        close(fd);
        return answer;
    }
    int error = 0;
    socklen_t len = sizeof error;
    // After POLLOUT, SO_ERROR tells whether the pending connect actually succeeded.
    if (!waitFor(fd, POLLOUT, timeoutMs) || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 ||
        error != 0) {
        close(fd);
        return answer;
    }
    // "Connection: close" makes the server close after its answer, so recv returning 0 marks a
    // complete reply.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                                "\r\n" + headers + "Connection: close\r\n\r\n";
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return answer;
    }
    std::string raw;
    char buf[4096];
    for (;;) {
        // The budget counts from before the connect, so connecting, sending and reading share one
        // timeoutMs. A time-out leaves ok false.
        const int left = timeoutMs - elapsedSince(start);
        if (left <= 0 || !waitFor(fd, POLLIN, left))
            break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            answer.ok = n == 0;
            break;
        }
        raw.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    answer.elapsedMs = elapsedSince(start);
    const auto headerEnd = raw.find("\r\n\r\n");
    if (!answer.ok || raw.rfind("HTTP/1.", 0) != 0 || headerEnd == std::string::npos) {
        answer.ok = false;
        return answer;
    }
    // The status is the number after the first space: "HTTP/1.1 200 OK" gives 200. The body is
    // everything after the blank line, with no chunked decoding.
    answer.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
    answer.body = raw.substr(headerEnd + 4);
    return answer;
}

std::string percentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes go through as unsigned char so that bytes of 0x80 and above index hex correctly: a
    // space becomes "%20", and the UTF-8 bytes 0xC3 0xA9 become "%C3%A9".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string newModuleToken()
{
    std::random_device random;
    std::string token;
    // Eight 32-bit values, each as eight zero-padded hex digits, give 64 characters; word holds
    // eight digits and the terminating NUL.
    for (int i = 0; i < 8; ++i) {
        char word[9];
        std::snprintf(word, sizeof word, "%08x", static_cast<unsigned>(random()));
        token += word;
    }
    return token;
}

std::string bearerHeader(const std::string& token)
{
    return "Authorization: Bearer " + token + "\r\n";
}
