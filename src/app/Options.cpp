#include "app/Options.hpp"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "platform/Calendar.hpp"

namespace lanefall {

namespace {

// "540x960" as a width and a height, each from 64 to 16384 pixels.
std::optional<std::pair<int, int>> windowSize(const std::string& text) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return std::nullopt;
    if (w < 64 || h < 64 || w > 16384 || h > 16384) return std::nullopt;
    return std::pair{w, h};
}

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const* argv) {
    CLI::App app{"Lanefall: slide between lanes and hit every obstacle on its beat."};
    Options o;
    std::string dataDir, assetDir;
    std::uint64_t frames = 0;
    app.add_flag("--headless", o.headless,
                 "Run without a window: virtual clock at 60 frames per second, no sound");
    app.add_option("--data-dir", dataDir,
                   "Folder of the settings and records (default: $XDG_DATA_HOME/lanefall)");
    app.add_option("--assets", assetDir, "Folder of the game's assets (default: the built-in one)");
    app.add_option("--frames", frames, "Stop after this many frames")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40)
                    .description("a whole number of frames, at least 1"));
    app.add_option("--seed", o.seed, "Seed of every random draw");
    std::string today;
    app.add_option("--today", today, "Take this day (YYYY-MM-DD) for today's date")
        ->check(CLI::Validator(
            [](std::string& text) {
                return platform::ParseDate(text) ? std::string()
                                                 : "--today wants a real date as YYYY-MM-DD";
            },
            "YYYY-MM-DD"));
    app.add_option("--ads", o.ads,
                   "What a headless advertisement does: finish, skip, fail or offline")
        ->check(CLI::IsMember({"finish", "skip", "fail", "offline"}));
    std::string window, font, screenshot;
    app.add_option("--window", window, "Window size in pixels, WIDTHxHEIGHT (default 540x960)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return windowSize(text) ? ""
                                        : "expected WIDTHxHEIGHT in pixels, such as 540x960, "
                                          "each from 64 to 16384";
            },
            "WxH"));
    auto* fullscreen =
        app.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 switches)");
    app.add_option("--font", font, "Font file for text (default: DejaVu Sans)")
        ->check(CLI::ExistingFile);
    app.add_flag("--mute", o.mute, "No sound");
    auto* shot = app.add_option("--screenshot", screenshot,
                                "Write the frame given by --screenshot-frame to this PNG file, "
                                "then stop (works with --headless)");
    auto* shotFrame =
        app.add_option("--screenshot-frame", o.screenshotFrame, "The frame --screenshot writes")
            ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40)
                        .description("a whole number of frames, at least 1"));
    std::string start, song, bot, record, replay, report;
    std::uint64_t games = 0;
    auto* startOpt = app.add_option("--start", start,
                                    "Go from the start to a game of this mode as a player would: "
                                    "Standard, GodMode or Infini")
                         ->check(CLI::IsMember({"Standard", "GodMode", "Infini"}));
    auto* songOpt =
        app.add_option("--song", song,
                       "Go from the start to a game on one song of a mode's song list, "
                       "MODE/NAME (for example Standard/Daybreak)")
            ->check(CLI::Validator(
                [](std::string& text) -> std::string {
                    auto slash = text.find('/');
                    return slash != std::string::npos && slash > 0 && slash + 1 < text.size()
                               ? ""
                               : "expected MODE/NAME, such as Standard/Daybreak";
                },
                "MODE/NAME"));
    startOpt->excludes(songOpt);
    auto* botOpt = app.add_option("--bot", bot,
                                  "Play by itself: perfect (every hit on its beat) or sloppy "
                                  "(aims badly and loses); a Standard game unless --start or "
                                  "--song says otherwise")
                       ->check(CLI::IsMember({"perfect", "sloppy"}));
    app.add_option("--games", games,
                   "Stop after this many finished games, pressing Replay between them")
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40)
                    .description("a whole number of games, at least 1"));
    app.add_option("--record", record, "Write every input event with its frame to this file");
    auto* replayOpt = app.add_option("--replay", replay,
                                     "Play the input recorded by --record instead of live input")
                          ->check(CLI::ExistingFile);
    replayOpt->excludes(startOpt)->excludes(songOpt)->excludes(botOpt);
    app.add_option("--report", report,
                   "At exit, write what happened in each game as JSON to this file "
                   "(- for standard output)");
    app.add_option("--import", o.import,
                   "Import a song of your own at start-up, as the import menu does: the song "
                   "(MP3, OGG, FLAC, WAV...) and its beat file (.mid or .mid.txt); without a "
                   "beat file the game listens for the beats")
        ->expected(1, 2)
        ->type_name("SONG [BEATS]");
    // Both would walk the menus at once.
    app.get_option("--import")->excludes(startOpt)->excludes(songOpt);
    shot->needs(shotFrame);
    shotFrame->needs(shot);
    fullscreen->excludes(app.get_option("--headless"));
    try {
        app.parse(argc, argv);
        if (frames > 0 && o.screenshotFrame > frames)
            throw CLI::ValidationError("--screenshot-frame",
                                       "frame " + std::to_string(o.screenshotFrame) +
                                           " comes after the last frame (--frames " +
                                           std::to_string(frames) + ")");
    } catch (const CLI::ParseError& e) {
        return {std::nullopt, app.exit(e)};
    }
    if (!dataDir.empty()) o.dataDir = dataDir;
    if (!today.empty()) o.today = platform::ParseDate(today);
    if (!assetDir.empty()) o.assetDir = assetDir;
    if (frames > 0) o.frames = frames;
    if (auto size = windowSize(window)) {
        o.windowWidth = size->first;
        o.windowHeight = size->second;
    }
    if (!font.empty()) o.font = font;
    if (!screenshot.empty()) o.screenshot = screenshot;
    if (!start.empty()) o.start = GameTypeFromName(start);
    if (!song.empty()) {
        o.songMode = song.substr(0, song.find('/'));
        o.songName = song.substr(song.find('/') + 1);
    }
    if (!bot.empty()) o.bot = bot;
    if (games > 0) o.games = games;
    if (!record.empty()) o.record = record;
    if (!replay.empty()) o.replay = replay;
    if (!report.empty()) o.report = report;
    return {o, 0};
}

}  // namespace lanefall
