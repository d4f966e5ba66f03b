#pragma once

#include <string>

namespace lanefall {

namespace platform {
class Engine;
}

// The command line's --import: once the Home menu takes presses, goes to the import menu as
// its button does and imports the two files as if the player had picked them in the dialog (no
// beat file: the game listens). With waitForListening the frames stop until it has listened.
void ImportAtStart(platform::Engine& engine, const std::string& song, const std::string& delays,
                   bool waitForListening = false);

}  // namespace lanefall
