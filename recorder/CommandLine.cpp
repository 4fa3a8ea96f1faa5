/*
 * Joins argv into one command-line string, quoting arguments that would otherwise split or vanish,
 * and decodes UTF-8 into UTF-16, refusing malformed input.
 */
#include "CommandLine.h"

namespace {

bool needsQuotes(std::string_view text)
{
    // An empty argument is quoted so it stays a visible argument.
    if (text.empty())
        return true;
    if (text.find('"') != std::string_view::npos)
        return false; // already quoted by the caller
    return text.find_first_of(" \t") != std::string_view::npos;
}

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

std::string quotedArgument(std::string_view arg)
{
    const auto eq = arg.find('=');
    // An argument starting with '-' and holding '=' counts as option=value and only the value is
    // quoted, e.g. -out=my file becomes -out="my file".
    if (!arg.empty() && arg.front() == '-' && eq != std::string_view::npos) {
        const std::string_view value = arg.substr(eq + 1);
        if (needsQuotes(value))
            return std::string(arg.substr(0, eq + 1)) + quoted(value);
        return std::string(arg);
    }
    return needsQuotes(arg) ? quoted(arg) : std::string(arg);
}

} // namespace

std::string joinCommandLine(int argc, const char* const* argv)
{
    // The program name is quoted even without spaces; a missing argv[0] gives "".
    std::string line = quoted(argc > 0 && argv[0] ? argv[0] : "");
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += quotedArgument(argv[i]);
    }
    return line;
}

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t cp = 0;
        // The lead byte fixes the length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four; a continuation byte or 0xF8 and above as lead fails.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + extra >= utf8.size() && extra > 0)
            return std::nullopt; // sequence cut off at the end
        for (int k = 1; k <= extra; ++k) {
            const auto cont = static_cast<unsigned char>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (cont & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // smallest is indexed by extra: C0 80 decodes to 0, below 0x80, so it is rejected.
        if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt; // overlong form, beyond Unicode, or an encoded surrogate
        // Example: U+1F600 less 0x10000 is 0xF600; high unit 0xD800 + 0x3D = 0xD83D, low unit
        // 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}
