#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/GameType.hpp"
#include "platform/base/Json.hpp"

namespace lanefall {

// A level's tuning.
struct LvlInfo {
    std::int32_t WaveLvlUP = 1;        // songs played before the next level
    float TimeToDestination = 2;       // seconds from a lane's start to its target
    std::int32_t NbrSpawner = 1;       // lanes, 1 to 5
    bool UpdateColor = false;          // carried, read by nothing
    bool SameColorShortSpace = false;  // same-coloured chains allowed on one lane
    std::int32_t MaxSameColor = 1;     // longest same-coloured chain
    float PourcDistSameCol = 0;        // chain spacing in obstacle heights, 0 to 10
};

// One level of one mode, an authored data asset (assets/data/levels/).
struct LevelScriptable {
    std::string Name;  // the asset's name
    std::int32_t LvlScript = 0;
    float MaxFrequence = 0;  // shortest time between two spawns, seconds
    GameType ThisType = GameType::Standard;
    LvlInfo InfoLevel;
    std::vector<std::string> CategorieName;
};

// Reads a level asset; throws std::invalid_argument saying which field is wrong.
LevelScriptable LevelFromJson(std::string name, const platform::Json& json);

}  // namespace lanefall
