#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/Log.hpp"
#include "platform/SettingsStore.hpp"

namespace lanefall::platform {

// $XDG_DATA_HOME/lanefall when that is set to an absolute path, else $HOME/.local/share/lanefall.
std::filesystem::path DefaultDataDir();

// Settings kept in <data dir>/settings.json, one JSON object whose integers, floats and strings
// keep each key's type. Every Set rewrites the whole file durably (temp file, fsync, rename,
// fsync of the folder), so a crash leaves either the old file or the new one.
class FileSettingsStore final : public SettingsStore {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Points of a save at which a test can stop the writer dead.
    enum class WriteStage { TempPartlyWritten, TempSynced, Renamed, DirSynced };
    using WriteHook = std::function<void(WriteStage)>;

    // Loads the file now; a missing one is an empty store. An unreadable or unparsable one is
    // moved aside to settings.json.corrupt-<UTC time> (named by `now`, the system clock when
    // empty) and reported. The folder is created on the first write.
    FileSettingsStore(std::filesystem::path dataDir, Log& log, Clock now = {});

    std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
    float GetFloat(std::string_view key, float fallback = 0.0f) const override;
    std::string GetString(std::string_view key, std::string_view fallback = {}) const override;
    bool HasKey(std::string_view key) const override;

    // A failed save is one error line; the value stays in memory.
    void SetInt(std::string_view key, std::int32_t value) override;
    // JSON has no NaN or infinity: such a value is refused with an error line.
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;

    const std::filesystem::path& FilePath() const { return file_; }
    void SetWriteHook(WriteHook hook) { hook_ = std::move(hook); }

  private:
    void load();
    void moveAside(const std::string& reason);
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
    // Off when a bad file could not be moved aside: saving would overwrite it.
    bool canSave_ = true;
};

}  // namespace lanefall::platform
