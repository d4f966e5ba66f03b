#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lanefall {

// Every menu of the game; None and Transition have no menu.
enum class MenuType : std::int32_t {
    None = 0,
    Transition = 1,
    Home = 2,
    Mode = 3,
    Over = 4,
    Score = 5,
    Play = 6,
    Credit = 7,
    Help = 8,
    Bonus = 9,
    Options = 10,
    Calibration = 11
};

// The member name as written, which is also how templates name a menu type.
std::string_view MenuTypeName(MenuType type);
// The member of that name; none for an unknown name.
std::optional<MenuType> MenuTypeFromName(std::string_view name);

}  // namespace lanefall
