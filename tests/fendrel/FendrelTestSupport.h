#pragma once
// Small helpers for the library's tests: a scratch folder, a real pseudo-terminal, waiting on a
// session's status, and reading the library's log.

#include "fendrel.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <pty.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fendreltest {

class ScratchDir
{
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/fendrel-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file of `size` bytes with a pattern that shows misplaced blocks; returns its bytes.
    std::vector<uint8_t> writePattern(const std::string& name, std::size_t size) const
    {
        std::vector<uint8_t> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xff);
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
        return bytes;
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

// A pseudo-terminal: the library opens `slavePath`, the simulated boot loader talks on `master`.
class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        openpty(&master, &m_slave, name, nullptr, nullptr);
        slavePath = name;
        termios tio {};
        tcgetattr(master, &tio);
        cfmakeraw(&tio);
        tcsetattr(master, TCSANOW, &tio);
        // Keeping the slave open as the tower simulator does: bytes the boot loader writes before the
        // library opens the port wait in the line, and closing the port loses nothing.
    }
    ~Pty()
    {
        close(m_slave);
        close(master);
    }
    int master = -1;
    std::string slavePath;

private:
    int m_slave = -1;
};

// Polls the status every 5 ms until pred holds or timeoutMs passes; returns the last status.
inline int waitStatus(wztlSession_t* s, const std::function<bool(int)>& pred, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = wZTL_Session_Status(s);
    while (!pred(status) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        status = wZTL_Session_Status(s);
    }
    return status;
}

inline int countOf(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace fendreltest
