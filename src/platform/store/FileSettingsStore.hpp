#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "platform/base/Log.hpp"
#include "platform/store/SettingsStore.hpp"

namespace lanefall::platform {

// $XDG_DATA_HOME/lanefall when that is set to an absolute path, else $HOME/.local/share/lanefall.
std::filesystem::path DefaultDataDir();

// Settings kept in <data dir>/settings.json, one flat JSON object whose integers, floats and
// strings keep each key's type. Every Set rewrites the whole file durably (temp file, fsync,
// rename, fsync of the folder), so a crash leaves either the old file or the new one. Nothing the
// player has is ever written over without being kept: a file that cannot be read is left alone
// and the store runs in memory; a file that does not parse, or a value the game cannot read, is
// kept aside first.
class FileSettingsStore final : public SettingsStore {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // A game takes the data folder for itself (an advisory lock held while the store lives), so
    // two games cannot overwrite each other's records.
    enum class Locking { None, Folder };
    static constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

    // Points of a save at which a test can stop the writer dead.
    enum class WriteStage { TempPartlyWritten, TempSynced, Renamed, DirSynced };
    using WriteHook = std::function<void(WriteStage)>;

    // Loads the file now; a missing one is an empty store. One that was read and does not parse
    // (or nests deeper than settings do) is moved aside to settings.json.corrupt-<UTC time>
    // (named by `now`, the system clock when empty) and reported; when only some of its values
    // do not read, the others are kept and the file is copied there instead. One that cannot be
    // read (permissions, not a regular file, too large) is left where it is, reported, and nothing
    // is saved this run. Stale temporary files of earlier saves are removed. The folder is created
    // on the first write, or at once with Locking::Folder, which needs it to lock.
    FileSettingsStore(std::filesystem::path dataDir, Log& log, Clock now = {},
                      Locking locking = Locking::None);
    ~FileSettingsStore() override;
    FileSettingsStore(const FileSettingsStore&) = delete;
    FileSettingsStore& operator=(const FileSettingsStore&) = delete;

    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
    float GetFloat(std::string_view key, float fallback = 0.0f) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    bool HasKey(std::string_view key) const override;

    // A failed save is one error line; the value stays in memory.
    void SetInt(std::string_view key, std::int32_t value) override;
    // JSON has no NaN or infinity: such a value is refused with an error line.
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;

    std::string SaveProblem() const override { return saveProblem_; }
    // Writes the value to <key>.unreadable-<UTC time>.txt beside the settings.
    std::string KeepAside(std::string_view key) override;

    const std::filesystem::path& FilePath() const { return file_; }
    // Another game holds the data folder: this one keeps its records in memory. Not logged by
    // the store; the caller says so and decides whether to go on.
    bool FolderInUse() const { return folderInUse_; }
    void SetWriteHook(WriteHook hook) { hook_ = std::move(hook); }

  private:
    void load();
    bool lockFolder();
    void removeStaleTemps(const std::filesystem::path& folder, const std::string& prefix);
    void stopSaving(const std::string& problem);
    void moveAside(const std::string& reason);
    // For a file some of whose values do not read: keeps the ones that do, the file copied
    // aside first. False when there is nothing to keep, so the whole file goes aside.
    bool keepReadableValues(std::string_view text);
    // Empty on success, else why the value could not be kept.
    std::string writeAside(std::string_view key, std::filesystem::path& written);
    void keepUnreadableOld(std::string_view key, const char* wanted,
                           bool (*readable)(const nlohmann::json&));
    void set(std::string_view key, nlohmann::json value);
    void save();
    std::string writeFile();  // empty on success, else what went wrong
    void stage(WriteStage s) const;
    const nlohmann::json* find(std::string_view key) const;

    std::filesystem::path dir_;
    std::filesystem::path file_;
    Log& log_;
    Clock now_;
    WriteHook hook_;
    // Entries of other JSON types are kept here and written back untouched.
    nlohmann::json values_ = nlohmann::json::object();
    // Off when saving would overwrite what the player has (a file that cannot be read or moved
    // aside, a folder another game holds).
    bool canSave_ = true;
    bool folderInUse_ = false;
    int lockFd_ = -1;
    std::string saveProblem_;
    // Keys as loaded from the file and not replaced since: a value of the wrong type among
    // them is the player's, to be kept before it is overwritten.
    std::set<std::string, std::less<>> fromFile_;
};

}  // namespace lanefall::platform
