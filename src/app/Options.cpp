#include "app/Options.hpp"

#include <CLI/CLI.hpp>

namespace lanefall {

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
    app.add_option("--ads", o.ads,
                   "What a headless advertisement does: finish, skip, fail or offline")
        ->check(CLI::IsMember({"finish", "skip", "fail", "offline"}));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return {std::nullopt, app.exit(e)};
    }
    if (!dataDir.empty()) o.dataDir = dataDir;
    if (!assetDir.empty()) o.assetDir = assetDir;
    if (frames > 0) o.frames = frames;
    return {o, 0};
}

}  // namespace lanefall
