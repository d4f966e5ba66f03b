#include "audio/PlayerSong.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "audio/SongLibrary.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/store/FileIo.hpp"

namespace lanefall {

namespace {

// Longer than this is no song to play through (a whole album, a recording left running).
constexpr float kLongestSongSeconds = 30 * 60;

// "it is a FIFO, not a regular file", "it does not exist", "Permission denied".
std::string becauseIt(const std::string& why) {
    return why.starts_with("is ") || why.starts_with("does ") ? "it " + why : why;
}

}  // namespace

std::string PlayerFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

platform::ClipRef OpenPlayerSong(const std::string& path, std::string& refusal) {
    refusal.clear();
    const std::string cannot = "Cannot play " + PlayerFileName(path) + ": ";
    // Opened by the decoder as it is: a FIFO would hang the game, a file it may not read would
    // be called undecodable.
    if (std::string why = platform::RegularFileProblem(path); !why.empty()) {
        refusal = cannot + becauseIt(why);
        return nullptr;
    }
    // No song is that large; the library would not keep it and the decoder need not look.
    if (std::error_code ec;
        std::filesystem::file_size(path, ec) > SongLibrary::kMaxSongBytes && !ec) {
        refusal = cannot + "larger than 1 GiB, too large for a song";
        return nullptr;
    }
    platform::ClipRef clip;
    try {
        clip = platform::ClipLibrary::OpenSong(path, "test.mp3");
    } catch (const platform::ClipError& e) {
        refusal = cannot + e.reason();
        return nullptr;
    } catch (const std::exception& e) {
        refusal = cannot + e.what();
        return nullptr;
    }
    if (!clip) {
        refusal = cannot + "it holds no sound";
        return nullptr;
    }
    if (clip->length() > kLongestSongSeconds) {
        refusal = cannot + "longer than 30 minutes";
        return nullptr;
    }
    return clip;
}

}  // namespace lanefall
