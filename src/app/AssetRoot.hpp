#pragma once

#include <filesystem>
#include <optional>

namespace lanefall {

// The folder of the game's assets: the one given (--assets); else the installed one beside the
// executable, when it holds a scene; else the environment's ($LANEFALL_ASSETS, when set and not
// empty); else the source tree's for a program of the build folder (or one whose file the system
// does not tell); else the installed one, where the game then says what is missing.
std::filesystem::path FindAssetRoot(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& executable,
                                    const char* environment);

// The window's icon: the installed one beside the executable, else the one drawn in the build
// folder for a program of that folder; empty when there is none.
std::filesystem::path FindWindowIcon(const std::filesystem::path& executable);

// The running program's file with its links resolved; empty when the system does not tell.
std::filesystem::path ExecutablePath();

}  // namespace lanefall
