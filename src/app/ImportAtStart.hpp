#pragma once

#include <memory>
#include <string>

namespace lanefall {

namespace platform {
class Engine;
}

// How the import of the command line went.
struct ImportOutcome {
    bool refused = false;  // the import menu refused a file (and said why)
};

// The command line's --import: once the Home menu takes presses, goes to the import menu as
// its button does and imports the two files as if the player had picked them in the dialog (no
// beat file: the game listens). With waitForListening the frames stop until it has listened.
std::shared_ptr<const ImportOutcome> ImportAtStart(platform::Engine& engine,
                                                   const std::string& song,
                                                   const std::string& delays,
                                                   bool waitForListening = false);

}  // namespace lanefall
