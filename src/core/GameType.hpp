#pragma once

#include <array>
#include <cstdint>
#include <optional>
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

// Every mode, in value order.
inline constexpr std::array kGameTypes{GameType::Standard, GameType::GodMode, GameType::BlackWhith,
                                       GameType::Infini, GameType::Nothing};

// The mode a name stands for, as GameTypeName writes it.
inline std::optional<GameType> GameTypeFromName(std::string_view name) {
    for (GameType t : kGameTypes)
        if (GameTypeName(t) == name) return t;
    return std::nullopt;
}

}  // namespace lanefall
