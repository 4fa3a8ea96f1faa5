#pragma once
// The image folder of a fuzz target: made with its files on first use and removed when the program
// ends, so that replaying a corpus leaves nothing behind.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <utility>
#include <vector>

class FuzzImageFolder
{
public:
    using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

    explicit FuzzImageFolder(const Files& files)
    {
        char pattern[] = "/tmp/fendrel-fuzz-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        m_root = std::string(pattern) + "/";
        for (const auto& [name, bytes] : files) {
            FILE* f = std::fopen((m_root + name).c_str(), "wb");
            if (!f)
                std::abort();
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~FuzzImageFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    FuzzImageFolder(const FuzzImageFolder&) = delete;
    FuzzImageFolder& operator=(const FuzzImageFolder&) = delete;

    // The folder's path, ending in '/'.
    const std::string& root() const { return m_root; }

private:
    std::string m_root;
};
