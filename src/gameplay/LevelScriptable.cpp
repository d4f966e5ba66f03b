/*
 * Turns a level's JSON into a LevelScriptable, or throws std::invalid_argument naming the level
 * when a value has the wrong type or breaks a limit. LevelFromJson reads each value through field,
 * so a level need only list what differs from the defaults.
 */
#include "gameplay/LevelScriptable.hpp"

#include <stdexcept>

namespace lanefall {

namespace {

// An absent key leaves out untouched. A value that cannot be converted, such as text for a number,
// is reported with the level and key.
template <typename T>
void field(const platform::Json& json, const char* key, T& out, const std::string& name) {
    auto it = json.find(key);
    if (it == json.end()) return;
    try {
        out = it->get<T>();
    } catch (const std::exception& e) {
        throw std::invalid_argument("level " + name + ": field '" + key + "': " + e.what());
    }
}

}  // namespace

LevelScriptable LevelFromJson(std::string name, const platform::Json& json) {
    if (!json.is_object()) throw std::invalid_argument("level " + name + " is not an object");
    LevelScriptable level;
    // Moved first, so every later message has to use level.Name; name no longer holds the text.
    level.Name = std::move(name);
    field(json, "LvlScript", level.LvlScript, level.Name);
    field(json, "MaxFrequence", level.MaxFrequence, level.Name);
    std::int32_t type = 0;
    field(json, "ThisType", type, level.Name);
    // Checked as a plain integer before the cast, so no number outside the modes becomes a
    // GameType. An absent key passes as 0.
    if (type < 0 || type > static_cast<std::int32_t>(GameType::Infini))
        throw std::invalid_argument("level " + level.Name + ": 'ThisType' is not a game mode");
    level.ThisType = static_cast<GameType>(type);
    field(json, "CategorieName", level.CategorieName, level.Name);
    // Without InfoLevel the struct's defaults stand and the two limits below are not checked.
    if (auto info = json.find("InfoLevel"); info != json.end()) {
        LvlInfo& i = level.InfoLevel;
        field(*info, "WaveLvlUP", i.WaveLvlUP, level.Name);
        field(*info, "TimeToDestination", i.TimeToDestination, level.Name);
        field(*info, "NbrSpawner", i.NbrSpawner, level.Name);
        field(*info, "UpdateColor", i.UpdateColor, level.Name);
        field(*info, "SameColorShortSpace", i.SameColorShortSpace, level.Name);
        field(*info, "MaxSameColor", i.MaxSameColor, level.Name);
        field(*info, "PourcDistSameCol", i.PourcDistSameCol, level.Name);
        // A zero or negative travel time would send obstacles at infinite speed.
        if (!(i.TimeToDestination > 0))
            throw std::invalid_argument("level " + level.Name +
                                        ": 'TimeToDestination' must be above 0");
        if (i.NbrSpawner < 1 || i.NbrSpawner > 5)
            throw std::invalid_argument("level " + level.Name + ": 'NbrSpawner' must be 1 to 5");
    }
    return level;
}

}  // namespace lanefall
