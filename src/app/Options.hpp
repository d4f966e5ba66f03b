#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    // --window; 0: a window that fits the display, a headless screenshot of half the layout.
    int windowWidth = 0;
    int windowHeight = 0;
    bool fullscreen = false;
    std::optional<std::filesystem::path> font;
    bool mute = false;
    std::optional<std::filesystem::path> screenshot;
    std::uint64_t screenshotFrame = 0;
    std::optional<std::chrono::year_month_day> today;  // the date the game takes for today
    // Reached from the start as a player would: a mode's game, or one song of a mode's list.
    std::optional<GameType> start;
    std::optional<std::string> songMode, songName;
    std::int32_t practice = 0;       // a practice game on --song at this speed in percent
    bool playOn = false;             // that game goes on after a miss
    bool noFail = false;             // a game on --song that no miss ends, recording nothing
    std::optional<std::string> bot;  // "perfect" or "sloppy"
    bool taps = false;               // the bot presses the lanes alone, no keys
    // The bot goes to a Standard game by itself when no start is given; off, the menus are left
    // to the player's taps and the bot plays once a game is on (the page's tests).
    bool botStartsGame = true;
    std::optional<std::uint64_t> games;
    std::optional<std::filesystem::path> record, replay, report;
    std::vector<std::string> import;  // a song and maybe its beat file, imported at start-up
    bool realtime = false;            // no window, but the real clock and sound
    std::optional<std::filesystem::path> syncLog;
    std::vector<std::string> stall;                // FRAME:MS freezes, for measuring recovery
    std::optional<std::filesystem::path> analyse;  // a song to listen to, nothing played
    bool verbose = false;                          // the log's debug lines too
};

// The frame and milliseconds of a --stall value, or none when it is not FRAME:MS.
std::optional<std::pair<std::uint64_t, int>> stallAt(std::string_view text);

// Parses the command line. Returns the options, or an exit code when the program should stop
// at once (--help, or a bad argument after its message was printed).
struct ParseResult {
    std::optional<Options> options;
    int exitCode = 0;
};
ParseResult ParseCommandLine(int argc, const char* const* argv);

}  // namespace lanefall
