#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "audio/SongMaps.hpp"
#include "platform/base/Json.hpp"

namespace lanefall {

namespace platform {
class SettingsStore;
}

// One song of the player's library: a folder songs/<name>/ of the data folder holding a copy
// of the audio, its delay file (beats.mid.txt) and song.json (title, audio file, length, tempo).
// A song whose beats the game found also keeps what it heard (heard.json) and its Easy and
// Hard maps (easy.mid.txt, hard.mid.txt); beats.mid.txt is its Normal map.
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
    // The delay file of each level (Easy, Normal, Hard); Easy and Hard empty when the song has
    // only its own beats.
    std::array<std::filesystem::path, 3> maps;
    // What listening found (SongLibrary::ReadHeard); empty when the beats are the player's.
    std::filesystem::path heard;
    double tempoStrength = -1;  // how sure the listener was of the tempo; -1: not known

    bool HasLevels() const { return !maps[0].empty() && !maps[2].empty(); }
    const std::filesystem::path& MapOf(SongLevel level) const {
        return maps[static_cast<std::size_t>(level)];
    }
};

// A file kept in a song's folder: its name and its bytes.
struct SongFile {
    std::string name;
    std::string bytes;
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
    // `more` are kept beside it (the other maps, what was heard); `info` adds to song.json.
    std::string Add(const std::filesystem::path& song, std::string_view delayFile,
                    const std::string& title, float length, double bpm, std::string& error,
                    const std::vector<SongFile>& more = {},
                    const platform::Json& info = platform::Json::object()) const;
    // Puts the files in the entry's folder, each whole, and merges `info` into its song.json;
    // false when one could not be written (those before it are in place, all of a piece).
    bool Update(const std::string& name, const std::vector<SongFile>& files,
                const platform::Json& info) const;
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
    // The best total of a library song, kept in the settings store for each level (a best from
    // before there were levels is the Normal one: that is the map it was played on).
    static std::int32_t BestTotal(const platform::SettingsStore& store, const std::string& name,
                                  SongLevel level = SongLevel::Normal);
    static void RecordTotal(platform::SettingsStore& store, const std::string& name,
                            std::int32_t total, SongLevel level = SongLevel::Normal);
    // The level the song's row plays at, as the player last chose it.
    static SongLevel ChosenLevel(const platform::SettingsStore& store, const std::string& name);
    static void ChooseLevel(platform::SettingsStore& store, const std::string& name,
                            SongLevel level);
    // Forgets the song's bests and level (it was removed).
    static void ForgetRecords(platform::SettingsStore& store, const std::string& name);

    // The delay file each level is kept in.
    static const char* MapFile(SongLevel level);
    static constexpr const char* kHeardFile = "heard.json";
    // What was heard, as HeardJson wrote it; false when the file is missing or damaged.
    static bool ReadHeard(const std::filesystem::path& file, platform::FoundBeats& out);
    static std::string HeardJson(const platform::FoundBeats& found);

  private:
    std::filesystem::path folder() const { return root_ / "songs"; }
    void removeLeftovers() const;

    std::filesystem::path root_;
    bool readOnly_ = false;
    mutable std::string leftover_;
};

}  // namespace lanefall
