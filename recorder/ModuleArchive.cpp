#include "ModuleArchive.h"

#include <algorithm>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view prefix = "Main-1.";
constexpr std::string_view suffix = ".jar";
constexpr std::size_t maxDigits = 9; // keeps N within an int

// N of "Main-1.<N>.jar", or -1 when the name has another form.
long archiveNumber(std::string_view name)
{
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
        return -1;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.size() > maxDigits ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stol(std::string(digits));
}

} // namespace

std::optional<std::string> newestModuleArchive(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    long best = 0;
    std::string bestName;
    for (const auto& entry : it) {
        if (!entry.is_regular_file(ec))
            continue;
        const std::string name = entry.path().filename().string();
        const long n = archiveNumber(name);
        // Equal numbers ("1.7" and "1.07"): the name that sorts first, so the choice is stable.
        if (n > best || (n == best && n > 0 && name < bestName)) {
            best = n;
            bestName = name;
        }
    }
    if (best < 1)
        return std::nullopt;
    return bestName;
}
