#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/audio/AudioClip.hpp"

namespace lanefall::platform {

class Assets;

// A song file that gives no clip; reason() says why in the player's words ("not an audio file",
// "unsupported format", "cannot be read: permission denied").
class ClipError : public std::runtime_error {
  public:
    ClipError(const std::filesystem::path& file, std::string reason)
        : std::runtime_error(file.filename().string() + ": " + reason),
          reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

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

    // Opens a song ahead, so that its first play allocates nothing and reads only its sound;
    // false (and nothing kept) when it cannot be opened: its play will say why. Where songs
    // are fetched whole when first played (the web build) it opens nothing.
    bool Prefetch(std::string_view ref);

    // Serves a clip made in memory under ref.
    void Add(std::string_view ref, const ClipRef& clip);

    // Decodes an OGG Vorbis file (mono or stereo) into a clip with the given name. Throws
    // AssetError naming the file when it cannot be read or decoded.
    static ClipRef DecodeFile(const std::filesystem::path& file, std::string name);
    // Opens an OGG Vorbis file as a streamed clip: its format and length read now, its sound
    // as it plays. Throws AssetError as DecodeFile does.
    static ClipRef OpenFile(const std::filesystem::path& file, std::string name);

    // Opens a player's song of any format we read (Ogg Vorbis through libvorbis; MP3, FLAC,
    // Opus, WAV and the rest through libsndfile) as a streamed clip, mixed down to stereo when
    // it has more channels. Throws ClipError.
    static ClipRef OpenSong(const std::filesystem::path& file, std::string name);
    // The title from the file's tags; empty when it has none.
    static std::string SongTitle(const std::filesystem::path& file);

  private:
    // An asset: decoded whole when short, else streamed; the file is opened once.
    static ClipRef openAsset(const std::filesystem::path& file, std::string name);
    // Streamed, or decoded from the same opened file when at most `decodeUpTo` seconds long.
    static ClipRef openClip(const std::filesystem::path& file, std::string name, double decodeUpTo);

    Assets& assets_;
    std::map<std::string, ClipRef, std::less<>> cache_;
};

}  // namespace lanefall::platform
