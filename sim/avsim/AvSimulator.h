#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace avsim {

// One thing the simulated controller saw.
struct Event
{
    enum class Kind
    {
        HttpRequest, // text: the request line's method and target, "GET /button.cgi?Event=1"
        TcpConnect,
        TcpData, // text: the bytes as received
        TcpClose
    };
    Kind kind = Kind::HttpRequest;
    int connection = 0; // numbers the connections of both servers from 1
    std::string text;
    std::chrono::steady_clock::time_point at;
};

// One line per event: "http GET /x", "tcp 3 connect", "tcp 3 data 41 0D 0A", "tcp 3 close".
std::string formatEvent(const Event& e);

struct Config
{
    int httpPort = 0; // 0: any free port
    int tcpPort = 0;
    int delayMs = 0;                           // before each answer
    int dripMs = 0;                            // between the bytes of an answer (0: all at once)
    bool silent = false;                       // accept and read, never answer
    std::function<void(const Event&)> onEvent; // called on the server's threads
};

// An AV controller on 127.0.0.1: HTTP answers 200 "OK" (a target "/redirect/<rest>" answers 302
// with Location "/<rest>", and "/redirect-port/<port>/<rest>" with Location
// "http://127.0.0.1:<port>/<rest>"); TCP answers every piece of data with "OK\r\n". Runs on its
// own threads; every operation is thread-safe.
class AvSimulator
{
public:
    explicit AvSimulator(Config config = {});
    ~AvSimulator();
    AvSimulator(const AvSimulator&) = delete;
    AvSimulator& operator=(const AvSimulator&) = delete;

    bool start(std::string* error = nullptr);
    void stop();
    int httpPort() const { return m_httpPort; }
    int tcpPort() const { return m_tcpPort; }

    void setDelayMs(int ms) { m_delayMs = ms; }
    void setSilent(bool silent) { m_silent = silent; }
    void setDripMs(int ms) { m_dripMs = ms; }

    std::vector<Event> events() const;
    // Waits until `pred(events)` holds; false after `timeoutMs`.
    bool waitFor(const std::function<bool(const std::vector<Event>&)>& pred, int timeoutMs = 5000) const;
    // The targets of the HTTP requests, in order of arrival.
    std::vector<std::string> httpTargets() const;
    // The bytes of each TCP connection, in order of connection.
    std::vector<std::string> tcpPayloads() const;

private:
    void acceptLoop();
    void serveHttp(int fd, int connection);
    void serveTcp(int fd, int connection);
    void record(Event e);
    // Sends the answer, at once or byte by byte (dripMs); false when stopped meanwhile.
    bool answer(int fd, const std::string& text) const;
    // Waits up to ms for the stop signal; true when stopping.
    bool pause(int ms) const;
    // Waits for data on fd (or the stop signal); true when readable.
    bool waitReadable(int fd) const;

    Config m_config;
    int m_httpListen = -1;
    int m_tcpListen = -1;
    int m_httpPort = 0;
    int m_tcpPort = 0;
    int m_stopFd = -1;
    std::atomic<int> m_delayMs;
    std::atomic<int> m_dripMs;
    std::atomic<bool> m_silent;
    std::atomic<int> m_lastConnection{0};
    std::thread m_acceptThread;
    std::mutex m_threadsLock;
    std::vector<std::thread> m_connectionThreads;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
};

} // namespace avsim
