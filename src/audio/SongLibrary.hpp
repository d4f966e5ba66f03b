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
    std::int64_t order = 0;  // the later it was added, the higher
};

// The player's songs under `root` (the data folder). Nothing here throws: a damaged entry is
// listed as missing, a failed write changes nothing stored. Every file of it is read as a
// regular file of bounded size, so a FIFO or a huge file in an entry never hangs the game.
class SongLibrary {
  public:
    static constexpr std::uintmax_t kMaxSongBytes = 1024ull * 1024 * 1024;
    static constexpr std::uintmax_t kMaxInfoBytes = 64 * 1024;
    static constexpr std::size_t kMaxNameBytes = 80;

    // Read-only when another game holds the data folder: its songs are listed and played, and
    // nothing is added, removed or cleaned up.
    explicit SongLibrary(std::filesystem::path root, bool readOnly = false)
        : root_(std::move(root)), readOnly_(readOnly) {}

    // Newest first; none when there is no data folder. What a killed import or removal left
    // (hidden .part and .gone folders) is removed first; what could not be is in Leftover().
    std::vector<LibrarySong> List() const;
    // Why the last List could not clean up after an earlier run; empty when it could.
    const std::string& Leftover() const { return leftover_; }
    // Copies the song in under a folder named after its file (" 2", " 3"... when taken). The
    // folder is built in a folder of this process's own and appears whole or not at all, its
    // files and its entry synced to disk. Returns the entry's name, or empty with `error` set.
    std::string Add(const std::filesystem::path& song, std::string_view delayFile,
                    const std::string& title, float length, double bpm, std::string& error) const;
    // Removes the entry's folder; false when it could not. Set `error` says what failed, also
    // when the entry is gone from the list but some of its files stay (true then).
    bool Remove(const std::string& name, std::string& error) const;
    bool Remove(const std::string& name) const {
        std::string error;
        return Remove(name, error);
    }

    // Text as UTF-8, a byte that starts no valid sequence taken as Latin-1 (old tags and names).
    static std::string Utf8(std::string_view text);
    // The best total of a library song, kept in the settings store.
    static std::int32_t BestTotal(const platform::SettingsStore& store, const std::string& name);
    static void RecordTotal(platform::SettingsStore& store, const std::string& name,
                            std::int32_t total);

  private:
    std::filesystem::path folder() const { return root_ / "songs"; }
    void removeLeftovers() const;

    std::filesystem::path root_;
    bool readOnly_ = false;
    mutable std::string leftover_;
};

}  // namespace lanefall
