#pragma once

#include "app/Options.hpp"

namespace lanefall {

// Builds the engine and backend the options ask for, loads the first scene and runs frames
// until the game quits or the frame limit is reached. Returns the process exit code.
int RunGame(const Options& options);

}  // namespace lanefall
