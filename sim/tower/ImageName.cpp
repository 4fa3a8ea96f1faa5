#include "ImageName.h"

#include <cctype>

namespace towersim {

namespace {

bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool isLocaleChar(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// "ES-MX" -> "es-MX": the language in lower case, the rest in upper case.
std::string normalLocale(const std::string& text)
{
    std::string out = text;
    bool language = true;
    for (char& c : out) {
        if (c == '-')
            language = false;
        else
            c = char(language ? std::tolower(static_cast<unsigned char>(c))
                              : std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// The part after "<model>_A_" at `pos`: locale, "_", digits, "_", digits, "." or "_", then a
// letter or a dot.
std::optional<ImageNameInfo> parseFrom(const std::string& name, std::size_t pos)
{
    // The locale is the shortest run of two or more letters and dashes that the version follows.
    if (pos >= name.size() || !isLocaleChar(name[pos]))
        return std::nullopt;
    for (std::size_t end = pos + 2; end < name.size() && isLocaleChar(name[end - 1]); ++end) {
        if (name[end] != '_')
            continue;
        std::size_t p = end + 1;
        const std::size_t majorStart = p;
        while (p < name.size() && isDigit(name[p]))
            ++p;
        if (p == majorStart || p >= name.size() || name[p] != '_')
            continue;
        const std::string major = name.substr(majorStart, p - majorStart);
        const std::size_t minorStart = ++p;
        while (p < name.size() && isDigit(name[p]))
            ++p;
        if (p == minorStart || p + 1 >= name.size() || (name[p] != '.' && name[p] != '_') ||
            !(std::isalpha(static_cast<unsigned char>(name[p + 1])) || name[p + 1] == '.'))
            continue;
        return ImageNameInfo{major + "." + name.substr(minorStart, p - minorStart),
                             normalLocale(name.substr(pos, end - pos))};
    }
    return std::nullopt;
}

} // namespace

std::optional<ImageNameInfo> parseImageName(const std::string& fileName)
{
    std::string upper = fileName;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const char* model : {"7314_A_", "8251_A_"}) {
        for (std::size_t at = upper.find(model); at != std::string::npos; at = upper.find(model, at + 1)) {
            if (auto info = parseFrom(fileName, at + 7))
                return info;
        }
    }
    return std::nullopt;
}

} // namespace towersim
