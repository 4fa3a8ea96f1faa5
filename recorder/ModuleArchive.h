#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The module archive to run from `folder`: among the files named "Main-1.<N>.jar" with a
// decimal N of 1 or more, the one with the largest N. Nothing when there is none.
std::optional<std::string> newestModuleArchive(const std::filesystem::path& folder);
