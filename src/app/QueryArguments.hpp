#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanefall {

// The page's query string as command-line arguments: "?seed=3&bot=perfect&mute" gives
// "--seed=3", "--bot=perfect", "--mute". Names and values are decoded as a browser's
// URLSearchParams decodes them ('+' a space, %XX a byte). A value stays joined to its name, so
// a value that looks like an option ("?seed=--report") cannot become one.
std::vector<std::string> QueryArguments(std::string_view query);

}  // namespace lanefall
