#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/AudioClip.hpp"

namespace lanefall::platform {

class Assets;

// Audio clips by asset reference ("audio/clips/menu-a" for assets/audio/clips/menu-a.ogg),
// decoded on first use and kept while anyone holds them.
class ClipLibrary {
public:
    explicit ClipLibrary(Assets& assets) : assets_(assets) {}

    // Throws AssetError naming the file when it is missing or does not decode.
    ClipRef Load(std::string_view ref);

private:
    Assets& assets_;
    std::map<std::string, std::weak_ptr<const AudioClip>, std::less<>> cache_;
};

}  // namespace lanefall::platform
