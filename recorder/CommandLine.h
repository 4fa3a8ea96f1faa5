#pragma once

#include <optional>
#include <string>
#include <string_view>

// The module parses one command-line string, written the way the program writes it: the
// launcher's path in double quotes, then the arguments separated by blanks. Linux hands the
// launcher its arguments already split, so they are joined back here; a value with blanks is
// put in double quotes again (after the "=" of a "-name=value" argument).
std::string joinCommandLine(int argc, const char* const* argv);

// The UTF-16 form of UTF-8 text (what a Java string holds), or nothing for invalid UTF-8.
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);
