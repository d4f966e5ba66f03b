#pragma once

#include <string>

#include "platform/audio/AudioClip.hpp"

namespace lanefall {

// A song file of the player's, decoded (streamed where the decoder can); null with `refusal`
// set to what the player is told ("Cannot play x.mp3: it does not exist") when it cannot be
// played. The import menu and the command line's --analyse say the same.
platform::ClipRef OpenPlayerSong(const std::string& path, std::string& refusal);

// The file's name, as the player knows it; the path itself when it has none.
std::string PlayerFileName(const std::string& path);

}  // namespace lanefall
