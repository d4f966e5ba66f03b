/*
 * Translates between typed game settings and the store's keyed integers, floats and strings.
 * Readers supply a default for a missing key, and several also bring an out-of-range or unknown
 * value back to a legal one, so callers need not check it again. Song records are kept as JSON
 * text and laid over the authored list when read. Key bindings take more work, since stored keys
 * and the defaults of actions not yet stored may collide. No state is held here; each call works
 * on the store it is given.
 */
#include "core/SettingsKeys.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "core/Constants.hpp"

namespace lanefall {

float SettingsKeys::ReadVolume(const platform::SettingsStore& store, AudioType channel) {
    return store.GetFloat(AudioTypeName(channel), DefaultVolume);
}

std::int32_t SettingsKeys::ReadAudioOffset(const platform::SettingsStore& store) {
    // Clamped on reading as well as on writing, so a stored value from elsewhere stays in range
    // too: 1500 reads as 1000 and -1500 as -1000.
    return std::clamp(store.GetInt(AudioOffset, 0), -MaxAudioOffset, MaxAudioOffset);
}

void SettingsKeys::WriteAudioOffset(platform::SettingsStore& store, std::int32_t milliseconds) {
    store.SetInt(AudioOffset, std::clamp(milliseconds, -MaxAudioOffset, MaxAudioOffset));
}

void SettingsKeys::WriteVolume(platform::SettingsStore& store, AudioType channel, float volume) {
    store.SetFloat(AudioTypeName(channel), volume);
}

std::int32_t SettingsKeys::ReadOKTuto(const platform::SettingsStore& store) {
    return store.GetInt(OKTuto, 0);
}

void SettingsKeys::WriteOKTuto(platform::SettingsStore& store) {
    store.SetInt(OKTuto, 1);
}

std::string SettingsKeys::ReadTuto(const platform::SettingsStore& store,
                                   std::string_view fallback) {
    return store.GetString(Tuto, fallback);
}

void SettingsKeys::WriteTutoOk(platform::SettingsStore& store) {
    store.SetString(Tuto, TutoOk);
}

std::string SettingsKeys::UnlockKey(std::int32_t lockIndex, std::string_view suffix) {
    return std::to_string(lockIndex) + std::string(suffix);
}

SettingsKeys::UnlockDate SettingsKeys::ReadUnlockDate(const platform::SettingsStore& store,
                                                      std::int32_t lockIndex) {
    // The three parts are separate keys with their own default, so a partly stored date comes back
    // with 0 in the missing places.
    return {store.GetInt(UnlockKey(lockIndex, Constants::_Year), 0),
            store.GetInt(UnlockKey(lockIndex, Constants::_Month), 0),
            store.GetInt(UnlockKey(lockIndex, Constants::_Day), 0)};
}

SettingsKeys::UnlockDate SettingsKeys::WriteUnlockDate(platform::SettingsStore& store,
                                                       std::int32_t lockIndex,
                                                       std::chrono::year_month_day today) {
    // The day is added on the sys_days count rather than to the day field, so month and year roll
    // over: 31 December 2023 becomes 1 January 2024, and 28 February 2024 becomes 29 February.
    const std::chrono::year_month_day next{std::chrono::sys_days{today} + std::chrono::days{1}};
    const UnlockDate date{static_cast<std::int32_t>(static_cast<int>(next.year())),
                          static_cast<std::int32_t>(static_cast<unsigned>(next.month())),
                          static_cast<std::int32_t>(static_cast<unsigned>(next.day()))};
    store.SetInt(UnlockKey(lockIndex, Constants::_Year), date.Year);
    store.SetInt(UnlockKey(lockIndex, Constants::_Month), date.Month);
    store.SetInt(UnlockKey(lockIndex, Constants::_Day), date.Day);
    return date;
}

void SettingsKeys::WriteAdCount(platform::SettingsStore& store) {
    store.SetInt(Constants::_AdCount, AdCountOnUnlock);
}

std::int32_t SettingsKeys::ReadBestTotal(const platform::SettingsStore& store, GameType mode) {
    return store.GetInt(GameTypeName(mode), 0);
}

bool SettingsKeys::WriteBestTotal(platform::SettingsStore& store, GameType mode,
                                  std::int32_t total) {
    // An equal total is not a new best. With nothing stored the best counts as 0, so a first total
    // of 0 is not written and returns false.
    if (ReadBestTotal(store, mode) >= total) return false;
    store.SetInt(GameTypeName(mode), total);
    return true;
}

std::string SettingsKeys::RecordKey(std::string_view assetName) {
    return std::string(assetName) + "G";
}

void SettingsKeys::WriteSongRecord(platform::SettingsStore& store, platform::Log& log,
                                   const DetailScriptable& list) {
    const std::string key = RecordKey(list.Name);
    // A record the game could not read still holds the player's unlocks: kept before replaced.
    if (const std::string old = store.GetString(key, NoRecord);
        old != NoRecord && !DetailFromText(old)) {
        const std::string where = store.KeepAside(key);
        log.Error("Song record under key \"" + key + "\" is not a valid JSON record" +
                  (where.empty() ? std::string() : "; " + where));
    }
    store.SetString(key, DetailToText(list));
}

void SettingsKeys::ReadSongRecord(const platform::SettingsStore& store, platform::Log& log,
                                  DetailScriptable& authored) {
    const std::string key = RecordKey(authored.Name);
    const std::string text = store.GetString(key, NoRecord);
    // Having no record yet is normal, so the authored list stands without an error line.
    if (text == NoRecord) return;
    const auto stored = DetailFromText(text);
    if (!stored) {
        log.Error("Song record under key \"" + key +
                  "\" is not a valid JSON record; keeping the authored list");
        return;
    }
    // The loop runs over the stored songs, so the authored list keeps its length and order. With
    // A, B, C authored and B, D stored, B is replaced, A and C stay as they are, and D is dropped.
    // If a name is stored twice, the later entry wins.
    for (const AllDetail& entry : stored->AllDetail) {
        auto match =
            std::find_if(authored.AllDetail.begin(), authored.AllDetail.end(),
                         [&](const AllDetail& a) { return a.AudioName == entry.AudioName; });
        if (match != authored.AllDetail.end()) *match = entry;
    }
}

std::int32_t SettingsKeys::ReadHitSounds(const platform::SettingsStore& store) {
    const std::int32_t choice = store.GetInt(HitSounds, HitSoundsEndless);
    // Unknown values fall back to the Endless choice: a stored 7 reads as -1.
    return choice == HitSoundsNever || choice == HitSoundsAlways ? choice : HitSoundsEndless;
}

bool SettingsKeys::HitSoundsIn(const platform::SettingsStore& store, GameType mode) {
    const std::int32_t choice = ReadHitSounds(store);
    return choice == HitSoundsAlways || (choice == HitSoundsEndless && mode == GameType::Infini);
}

void SettingsKeys::WriteHitSounds(platform::SettingsStore& store, std::int32_t choice) {
    // The choice is stored as given; ReadHitSounds sorts out unknown values.
    store.SetInt(HitSounds, choice);
}

bool SettingsKeys::ReadHitErrorBar(const platform::SettingsStore& store) {
    // A value other than 0 counts as shown, unlike ReadFullscreen, where a 2 would read as off.
    return store.GetInt(HitErrorBar, 1) != 0;
}

void SettingsKeys::WriteHitErrorBar(platform::SettingsStore& store, bool shown) {
    store.SetInt(HitErrorBar, shown ? 1 : 0);
}

bool SettingsKeys::ReadFullscreen(const platform::SettingsStore& store) {
    return store.GetInt(Fullscreen, 0) == 1;
}

void SettingsKeys::WriteFullscreen(platform::SettingsStore& store, bool on) {
    store.SetInt(Fullscreen, on ? 1 : 0);
}

std::int32_t SettingsKeys::ReadTextSize(const platform::SettingsStore& store) {
    const std::int32_t percent = store.GetInt(TextSize, 100);
    return percent == 125 || percent == 150 ? percent : 100;
}

void SettingsKeys::WriteTextSize(platform::SettingsStore& store, std::int32_t percent) {
    // Applies the same rule as the reader, so 130 is stored as 100, not rounded to the nearest
    // size.
    store.SetInt(TextSize, percent == 125 || percent == 150 ? percent : 100);
}

std::string SettingsKeys::BindingKey(platform::Action action) {
    return "Key" + std::string(platform::ActionName(action));
}

// Works in three passes: collect what is stored, move unstored actions off keys that stored ones
// claim, then bind the stored keys over the defaults. The middle pass must come before the last,
// because it judges clashes against the default bindings.
platform::KeyBindings SettingsKeys::ReadKeyBindings(const platform::SettingsStore& store) {
    using platform::Key;
    constexpr std::size_t kActions = platform::KeyBindings::kActions;
    std::array<bool, kActions> stored{};
    // Kept apart from the stored flags: an action with a stored but unknown name has stored set
    // and named empty. It then keeps its default and is not moved to a spare letter.
    std::array<std::optional<Key>, kActions> named{};
    for (std::size_t i = 0; i < kActions; ++i) {
        const std::string key = BindingKey(static_cast<platform::Action>(i));
        stored[i] = store.HasKey(key);
        if (stored[i]) named[i] = platform::KeyNamed(store.GetString(key));
    }
    // An empty optional never equals a key, so actions without a usable name cannot match here.
    auto isStored = [&named](Key key) {
        return std::find(named.begin(), named.end(), key) != named.end();
    };
    platform::KeyBindings bindings;
    // An action newer than the stored keys, whose default one of them holds, would be left
    // with that action's old key (a player's Space turning into a restart), or refuse it: it
    // takes a free letter first.
    constexpr Key kSpare[] = {Key::R, Key::T, Key::Y, Key::U, Key::I, Key::O, Key::G,
                              Key::H, Key::J, Key::K, Key::L, Key::B, Key::N, Key::M};
    for (std::size_t i = 0; i < kActions; ++i) {
        const auto action = static_cast<platform::Action>(i);
        // Only an action with no stored key whose default is claimed by a stored one needs moving.
        if (stored[i] || !isStored(bindings[action])) continue;
        // The first letter wins that no stored name claims, no action holds at this point and the
        // action may use. If a stored name claims R, T is tried next. Since each move is bound at
        // once, two moved actions cannot get the same letter. If no letter fits, the action keeps
        // its default for now.
        for (Key spare : kSpare)
            if (!isStored(spare) && !bindings.ActionOf(spare) &&
                platform::KeyBindings::Allowed(action, spare)) {
                bindings.Bind(action, spare);
                break;
            }
    }
    // Bound as the menu binds, so a key named twice still ends up on one action.
    for (std::size_t i = 0; i < kActions; ++i)
        if (named[i]) bindings.Bind(static_cast<platform::Action>(i), *named[i]);
    return bindings;
}

void SettingsKeys::WriteKeyBindings(platform::SettingsStore& store,
                                    const platform::KeyBindings& bindings) {
    // Every action is written, including those still on their defaults or on a spare letter. The
    // next read then finds a key for each of them, so its spare-letter pass has nothing to move.
    for (std::size_t i = 0; i < platform::KeyBindings::kActions; ++i) {
        const auto action = static_cast<platform::Action>(i);
        store.SetString(BindingKey(action), platform::KeyName(bindings[action]));
    }
}

}  // namespace lanefall
