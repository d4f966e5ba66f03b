/*
 * Maps menu types to names and back by searching one table, so both directions agree.
 */
#include "ui/MenuType.hpp"

#include <array>
#include <utility>

namespace lanefall {

namespace {
// The size must match the entries: a missing one would become None with an empty name, and looking
// up an empty name would then succeed.
constexpr std::array<std::pair<MenuType, std::string_view>, 12> kNames = {{
    {MenuType::None, "None"},
    {MenuType::Transition, "Transition"},
    {MenuType::Home, "Home"},
    {MenuType::Mode, "Mode"},
    {MenuType::Over, "Over"},
    {MenuType::Score, "Score"},
    {MenuType::Play, "Play"},
    {MenuType::Credit, "Credit"},
    {MenuType::Help, "Help"},
    {MenuType::Bonus, "Bonus"},
    {MenuType::Options, "Options"},
    {MenuType::Calibration, "Calibration"},
}};
}  // namespace

std::string_view MenuTypeName(MenuType type) {
    for (const auto& [t, name] : kNames)
        if (t == type) return name;
    // A value outside the table gets an empty view, not an error.
    return {};
}

std::optional<MenuType> MenuTypeFromName(std::string_view name) {
    for (const auto& [t, n] : kNames)
        if (n == name) return t;
    return std::nullopt;
}

}  // namespace lanefall
