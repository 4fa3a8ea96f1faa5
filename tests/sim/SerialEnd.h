#pragma once

#include <functional>
#include <string>

// The PC's end of a simulated tower's line: opens <root>/dev/ttyACM<k> raw, like the program does,
// and reads with deadlines.
class SerialEnd
{
public:
    explicit SerialEnd(const std::string& path);
    ~SerialEnd();
    bool isOpen() const { return m_fd >= 0; }

    void send(const std::string& command); // adds the carriage return
    void write(const std::string& bytes);
    // Reads until `done(received)` holds or `timeoutMs` passes; returns everything read so far.
    std::string readUntil(const std::function<bool(const std::string&)>& done, int timeoutMs = 2000);
    // Reads one answer line (up to its line end) after sending `command`.
    std::string ask(const std::string& command, int timeoutMs = 2000);
    std::string readFor(int ms)
    {
        return readUntil([](const std::string&) { return false; }, ms);
    }

    int reads() const { return m_reads; }    // read() calls that returned data
    bool hungUp() const { return m_hungUp; } // the tower went away under us

private:
    int m_fd = -1;
    std::string m_pending;
    int m_reads = 0;
    bool m_hungUp = false;
};
