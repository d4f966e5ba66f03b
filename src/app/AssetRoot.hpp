#pragma once

#include <filesystem>
#include <optional>

namespace lanefall {

// The folder of the game's assets: the one given (--assets); else the installed one beside the
// executable, when it holds a scene; else the environment's ($LANEFALL_ASSETS, when set and not
// empty); else the source tree's, for a game run from its build folder.
std::filesystem::path FindAssetRoot(const std::optional<std::filesystem::path>& given,
                                    const std::filesystem::path& executable,
                                    const char* environment);

// The running program's file with its links resolved; empty when the system does not tell.
std::filesystem::path ExecutablePath();

}  // namespace lanefall
