#pragma once

#include <string>

namespace lanefall {

// The version the game says it is: "0.1.0", or "0.1.0 (git 3f2c1ab)" when it was built from a
// git checkout (the description of `git describe`, "-dirty" for uncommitted changes).
std::string VersionText();

}  // namespace lanefall
