#pragma once

#include <cstdint>
#include <string_view>

namespace lanefall {

// The game modes; the values are stored (song records), so they never change.
enum class GameType : std::int32_t {
    Standard = 0,
    GodMode = 1,
    BlackWhith = 2,
    Infini = 3,
    Nothing = 4
};

// The member name as written, which is also the mode's best-total settings key.
inline std::string_view GameTypeName(GameType type) {
    switch (type) {
        case GameType::Standard:
            return "Standard";
        case GameType::GodMode:
            return "GodMode";
        case GameType::BlackWhith:
            return "BlackWhith";
        case GameType::Infini:
            return "Infini";
        case GameType::Nothing:
            return "Nothing";
    }
    return {};
}

}  // namespace lanefall
