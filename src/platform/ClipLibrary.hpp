#pragma once

#include <filesystem>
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

    // Serves a clip made in memory under ref, for as long as someone holds it.
    void Add(std::string_view ref, const ClipRef& clip);

    // Decodes an OGG Vorbis file (mono or stereo) into a clip with the given name. Throws
    // AssetError naming the file when it cannot be read or decoded.
    static ClipRef DecodeFile(const std::filesystem::path& file, std::string name);

  private:
    Assets& assets_;
    std::map<std::string, std::weak_ptr<const AudioClip>, std::less<>> cache_;
};

}  // namespace lanefall::platform
