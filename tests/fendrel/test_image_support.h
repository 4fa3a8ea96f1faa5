#pragma once
// Independent checks for prepared image files: the openssl command decrypts and digests, so the
// tests do not trust the library's own cipher code.

#include "test_zlog_support.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace openssl {

inline std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

inline std::string unhex(const std::string& text)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// Runs "openssl <arguments> -out <result> <inputFlag> <input>" on data; returns the result ("" on
// failure).
inline std::string run(const std::string& arguments, const std::string& data,
                       const std::string& inputFlag = "-in")
{
    TempFolder folder;
    const std::string in = folder.file("in");
    const std::string out = folder.file("out");
    writeWholeFile(in, data);
    const std::string command =
        "openssl " + arguments + " -out " + out + " " + inputFlag + " " + in + " 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        return "";
    return readWholeFile(out);
}

// AES-128-CFB from a zero IV.
inline std::string aesDecrypt(const std::string& key, const std::string& data)
{
    return run("enc -d -aes-128-cfb -K " + hex(key) + " -iv 00000000000000000000000000000000", data);
}

// RC4 with the first 768 bytes of key stream dropped; the key must be 16 bytes long.
inline std::string arc4Decrypt(const std::string& key, const std::string& data)
{
    const std::string out =
        run("enc -d -rc4 -provider legacy -provider default -K " + hex(key), std::string(768, '\0') + data);
    return out.size() >= 768 ? out.substr(768) : "";
}

inline std::string sha1(const std::string& data)
{
    return run("dgst -sha1 -binary", data, "");
}

} // namespace openssl

// The "M1:" or "C1:" line of a key file, decoded.
inline std::string keyFileLine(const std::string& keyFile, const std::string& name)
{
    std::istringstream in(readWholeFile(keyFile));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0)
            return openssl::unhex(line.substr(name.size() + 1));
    return "";
}

inline std::uint32_t big32(const std::string& bytes, std::size_t at)
{
    return std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
}
