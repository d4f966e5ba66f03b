#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/AudioClip.hpp"

namespace lanefall::platform {

class Assets;

// Audio clips by asset reference ("audio/clips/menu-a" for assets/audio/clips/menu-a.ogg),
// opened on first use and kept for the run: short sounds decoded, songs streamed from their
// files (a song kept costs its header, not its sound).
class ClipLibrary {
  public:
    // Clips up to this long are decoded whole; longer ones stream.
    static constexpr float kDecodeWholeSeconds = 8.0f;

    explicit ClipLibrary(Assets& assets) : assets_(assets) {}

    // Throws AssetError naming the file when it is missing or does not decode.
    ClipRef Load(std::string_view ref);

    // Serves a clip made in memory under ref.
    void Add(std::string_view ref, const ClipRef& clip);

    // Decodes an OGG Vorbis file (mono or stereo) into a clip with the given name. Throws
    // AssetError naming the file when it cannot be read or decoded.
    static ClipRef DecodeFile(const std::filesystem::path& file, std::string name);
    // Opens an OGG Vorbis file as a streamed clip: its format and length read now, its sound
    // as it plays. Throws AssetError as DecodeFile does.
    static ClipRef OpenFile(const std::filesystem::path& file, std::string name);

  private:
    Assets& assets_;
    std::map<std::string, ClipRef, std::less<>> cache_;
};

}  // namespace lanefall::platform
