#pragma once

#include <string_view>

namespace lanefall {

// Shared literals. The leading underscores are the game's established spelling, kept so the
// names match everywhere they are referred to.
// NOLINTBEGIN(bugprone-reserved-identifier)
struct Constants {
    Constants() = delete;

    static constexpr std::string_view _AdCount = "AdCount";
    static constexpr std::string_view _MainParentRoom = "MainParent";
    static constexpr std::string_view _Day = "DAY";
    static constexpr std::string_view _Month = "MONTH";
    static constexpr std::string_view _Year = "YEAR";
    static constexpr float F_RatioLess = 0.9965f;
    static constexpr std::string_view _PathMid = "Audio/Midis";
};
// NOLINTEND(bugprone-reserved-identifier)

}  // namespace lanefall
