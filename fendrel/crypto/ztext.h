/*
 * Formats like printf but returns a std::string sized to the exact output.
 */
#pragma once
// printf-style formatting into a std::string, for the tool's messages.

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string text_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // vsnprintf uses up a va_list, so the measuring pass gets a copy and the writing pass the
    // original; size()+1 leaves room for the terminator.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(needed > 0 ? static_cast<std::size_t>(needed) : 0, '\0');
    if (needed > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}
