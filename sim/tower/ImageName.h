#pragma once

#include <optional>
#include <string>

namespace towersim {

// What a firmware image's file name says about the firmware inside, e.g. "8251_A_ES-MX_2_80_x.qbm":
// version "2.80", locale "es-MX". The simulated tower runs that firmware after an update.
struct ImageNameInfo
{
    std::string version;
    std::string locale;
};

// Names of the form <model>_A_<locale>_<major>_<minor> followed by "." or "_" and the rest, model
// 7314 or 8251, letters in any case; nullopt for anything else.
std::optional<ImageNameInfo> parseImageName(const std::string& fileName);

} // namespace towersim
