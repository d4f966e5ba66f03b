#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lanefall {

namespace platform {
class SettingsStore;
}

// One song of the player's library: a folder songs/<name>/ of the data folder holding a copy
// of the audio, its delay file (beats.mid.txt) and song.json (title, audio file, length, tempo).
struct LibrarySong {
    std::string name;  // the folder's name
    std::string title;
    std::filesystem::path audio;
    std::filesystem::path delays;
    float length = 0;  // seconds
    double bpm = 0;    // 0: not known (a beat file of the player's)
    // Set when a file of it is gone or unreadable; the entry can only be removed then.
    std::string missing;
};

// The player's songs under `root` (the data folder). Nothing here throws: a damaged entry is
// listed as missing, a failed write changes nothing stored.
class SongLibrary {
  public:
    static constexpr std::uintmax_t kMaxSongBytes = 1024ull * 1024 * 1024;

    explicit SongLibrary(std::filesystem::path root) : root_(std::move(root)) {}

    // Newest first; none when there is no data folder.
    std::vector<LibrarySong> List() const;
    // Copies the song in under a folder named after its file (" 2", " 3"... when taken). The
    // folder appears whole or not at all. Returns the entry's name, or empty with `error` set.
    std::string Add(const std::filesystem::path& song, std::string_view delayFile,
                    const std::string& title, float length, double bpm, std::string& error) const;
    // Removes the entry's folder; false when it could not.
    bool Remove(const std::string& name) const;

    // Text as UTF-8, a byte that starts no valid sequence taken as Latin-1 (old tags and names).
    static std::string Utf8(std::string_view text);
    // The best total of a library song, kept in the settings store.
    static std::int32_t BestTotal(const platform::SettingsStore& store, const std::string& name);
    static void RecordTotal(platform::SettingsStore& store, const std::string& name,
                            std::int32_t total);

  private:
    std::filesystem::path folder() const { return root_ / "songs"; }
    std::filesystem::path root_;
};

}  // namespace lanefall
