#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/AudioType.hpp"
#include "core/DetailScriptable.hpp"
#include "core/GameType.hpp"
#include "platform/base/Log.hpp"
#include "platform/input/Input.hpp"
#include "platform/store/SettingsStore.hpp"

namespace lanefall {

// Every key the game keeps in the settings store, with its readers and writers.
class SettingsKeys {
  public:
    SettingsKeys() = delete;

    // Channel volumes, keyed by the channel's name; the options menu writes them.
    static constexpr float DefaultVolume = 1.0f;
    static float ReadVolume(const platform::SettingsStore& store, AudioType channel);
    static void WriteVolume(platform::SettingsStore& store, AudioType channel, float volume);

    // The player's audio delay in milliseconds (headphones, a slow sound card): songs are
    // taken as heard that much later than the device says. Clamped to a second either way.
    static constexpr std::string_view AudioOffset = "AudioOffset";
    static constexpr std::int32_t MaxAudioOffset = 1000;
    static std::int32_t ReadAudioOffset(const platform::SettingsStore& store);
    static void WriteAudioOffset(platform::SettingsStore& store, std::int32_t milliseconds);

    // Whether the help menu has been seen from home: 0 until then.
    static constexpr std::string_view OKTuto = "OKTuto";
    static std::int32_t ReadOKTuto(const platform::SettingsStore& store);
    static void WriteOKTuto(platform::SettingsStore& store);  // stores 1

    // The tutorial level is done. Its two readers compare against different defaults, so the
    // caller names the one it means.
    static constexpr std::string_view Tuto = "tuto";
    static constexpr std::string_view TutoDefaultAtStart = "Nope";  // read at game start
    static constexpr std::string_view TutoDefaultAtLevel = "nope";  // read at level set-up
    static constexpr std::string_view TutoOk = "Ok";
    static std::string ReadTuto(const platform::SettingsStore& store, std::string_view fallback);
    static void WriteTutoOk(platform::SettingsStore& store);

    // The day a mode unlocked by an advert locks again, per lock index; 0s when none stored.
    struct UnlockDate {
        std::int32_t Year = 0;
        std::int32_t Month = 0;
        std::int32_t Day = 0;
        friend bool operator==(const UnlockDate&, const UnlockDate&) = default;
    };
    // Index in decimal followed by the suffix ("2YEAR").
    static std::string UnlockKey(std::int32_t lockIndex, std::string_view suffix);
    static UnlockDate ReadUnlockDate(const platform::SettingsStore& store, std::int32_t lockIndex);
    // Stores the day after `today` (a local calendar date) and returns it.
    static UnlockDate WriteUnlockDate(platform::SettingsStore& store, std::int32_t lockIndex,
                                      std::chrono::year_month_day today);

    static constexpr std::int32_t AdCountOnUnlock = 10;
    static void WriteAdCount(platform::SettingsStore& store);

    // Best total per mode, keyed by the mode's name.
    static std::int32_t ReadBestTotal(const platform::SettingsStore& store, GameType mode);
    // Stores `total` only when it beats the stored best; says whether it did.
    static bool WriteBestTotal(platform::SettingsStore& store, GameType mode, std::int32_t total);

    // Song records: the list asset's name followed by "G", holding the list's JSON text.
    static constexpr std::string_view NoRecord = "nope";
    static std::string RecordKey(std::string_view assetName);
    // A stored record that does not parse is kept aside by the store first, with an error line.
    static void WriteSongRecord(platform::SettingsStore& store, platform::Log& log,
                                const DetailScriptable& list);
    // Overlays the stored record on the authored list: each stored song replaces, whole, the
    // first authored song of the same AudioName; unknown songs, ThisType and CurrIndex are
    // ignored. A record that does not parse leaves the list as authored, with an error line.
    static void ReadSongRecord(const platform::SettingsStore& store, platform::Log& log,
                               DetailScriptable& authored);

    // Hit sounds: HitSoundsAlways in every mode, HitSoundsNever in none; unset (or anything
    // else), Endless only, as the game has always played them.
    static constexpr std::string_view HitSounds = "HitSounds";
    static constexpr std::int32_t HitSoundsEndless = -1;
    static constexpr std::int32_t HitSoundsNever = 0;
    static constexpr std::int32_t HitSoundsAlways = 1;
    static std::int32_t ReadHitSounds(const platform::SettingsStore& store);
    static bool HitSoundsIn(const platform::SettingsStore& store, GameType mode);
    static void WriteHitSounds(platform::SettingsStore& store, std::int32_t choice);
    // The hit-error bar under the targets: shown unless set to 0.
    static constexpr std::string_view HitErrorBar = "HitErrorBar";
    static bool ReadHitErrorBar(const platform::SettingsStore& store);
    static void WriteHitErrorBar(platform::SettingsStore& store, bool shown);

    // Full screen: 1 on, anything else off.
    static constexpr std::string_view Fullscreen = "Fullscreen";
    static bool ReadFullscreen(const platform::SettingsStore& store);
    static void WriteFullscreen(platform::SettingsStore& store, bool on);

    // Text size in percent: 100, 125 or 150; anything else reads as 100.
    static constexpr std::string_view TextSize = "TextSize";
    static std::int32_t ReadTextSize(const platform::SettingsStore& store);
    static void WriteTextSize(platform::SettingsStore& store, std::int32_t percent);

    // One key per action, by its binding name, under "Key" and the action's name ("KeyHit").
    // Read in action order and bound as the options menu binds (a key named twice is swapped
    // away from the action read first); a name unknown or not allowed leaves the default.
    static std::string BindingKey(platform::Action action);
    static platform::KeyBindings ReadKeyBindings(const platform::SettingsStore& store);
    static void WriteKeyBindings(platform::SettingsStore& store,
                                 const platform::KeyBindings& bindings);
};

}  // namespace lanefall
