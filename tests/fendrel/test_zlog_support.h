#pragma once
// Small helpers for the library's file-handling tests: a private temporary folder, whole-file
// reads and writes, and a log file pointed at that folder for one test.

#include "zlog.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fendrel-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWholeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// Points the library's log at a fresh file for the lifetime of the object.
class ScopedLogFile
{
public:
    ScopedLogFile() : m_path(m_folder.file("winztl.log")) { log_set_file(m_path.c_str()); }
    ~ScopedLogFile() { log_set_file(""); }
    const std::string& path() const { return m_path; }
    std::string text() const { return readWholeFile(m_path); }

private:
    TempFolder m_folder;
    std::string m_path;
};
