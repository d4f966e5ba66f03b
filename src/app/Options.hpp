#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/GameType.hpp"

namespace lanefall {

struct Options {
    bool headless = false;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::filesystem::path> assetDir;
    std::optional<std::uint64_t> frames;
    std::uint64_t seed = 0;
    std::string ads = "finish";  // what the headless advertising service does
    int windowWidth = 540;       // also the size of a headless screenshot
    int windowHeight = 960;
    bool fullscreen = false;
    std::optional<std::filesystem::path> font;
    bool mute = false;
    std::optional<std::filesystem::path> screenshot;
    std::uint64_t screenshotFrame = 0;
    std::optional<std::chrono::year_month_day> today;  // the date the game takes for today
    // Reached from the start as a player would: a mode's game, or one song of a mode's list.
    std::optional<GameType> start;
    std::optional<std::string> songMode, songName;
    std::optional<std::string> bot;  // "perfect" or "sloppy"
    std::optional<std::uint64_t> games;
    std::optional<std::filesystem::path> record, replay, report;
    std::vector<std::string> import;  // a song and maybe its beat file, imported at start-up
};

// Parses the command line. Returns the options, or an exit code when the program should stop
// at once (--help, or a bad argument after its message was printed).
struct ParseResult {
    std::optional<Options> options;
    int exitCode = 0;
};
ParseResult ParseCommandLine(int argc, const char* const* argv);

}  // namespace lanefall
