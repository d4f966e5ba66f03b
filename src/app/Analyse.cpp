#include "app/Analyse.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/AssetRoot.hpp"
#include "audio/PlayerSong.hpp"
#include "audio/SongMaps.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Log.hpp"
#include "platform/listen/BeatListener.hpp"
#include "platform/store/FileIo.hpp"

namespace lanefall {

namespace {

// A level's shortest gap, as the import menu reads it (Easy and Normal play at the first level,
// Hard at a faster one); the first level's authored value when the level cannot be read.
double levelGap(const std::filesystem::path& root, int level) {
    constexpr double kAuthored = 0.45;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root / "data/levels/Standard", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::string text, why;
        if (platform::ReadRegularFile(it->path(), 64 * 1024, text, why) != platform::ReadStatus::Ok)
            continue;
        const platform::Json json = platform::Json::parse(text, nullptr, false);
        if (!json.is_object() || !json.contains("LvlScript") || json["LvlScript"] != level ||
            !json.contains("MaxFrequence") || !json["MaxFrequence"].is_number())
            continue;
        const double gap = json["MaxFrequence"].get<double>();
        return std::isfinite(gap) && gap > 0 && gap < 10 ? gap : kAuthored;
    }
    return kAuthored;
}

// Tenths of a millisecond are finer than any hop of the listener.
platform::Json seconds(const std::vector<double>& times) {
    platform::Json list = platform::Json::array();
    for (double t : times) list.push_back(std::round(t * 1e4) / 1e4);
    return list;
}

}  // namespace

int AnalyseSong(const std::filesystem::path& file,
                const std::optional<std::filesystem::path>& report,
                const std::optional<std::filesystem::path>& assetDir, platform::Log& log) {
    std::string refusal;
    const platform::ClipRef clip = OpenPlayerSong(file.string(), refusal);
    if (!clip) {
        log.Error(refusal);
        return 1;
    }
    // How long listening takes is what this tells the bench: the wall clock, not a game's.
    const auto start = std::chrono::steady_clock::now();
    const std::filesystem::path root =
        FindAssetRoot(assetDir, ExecutablePath(), std::getenv("LANEFALL_ASSETS"));
    const double gap = levelGap(root, 0);
    const platform::FoundBeats found = platform::ListenForBeats(*clip, gap);
    const SongMaps maps = MakeSongMaps(found, gap, levelGap(root, kHardLevel));
    const double listened =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    platform::Json out;
    out["file"] = file.string();
    out["seconds"] = std::round(static_cast<double>(clip->length()) * 1e4) / 1e4;
    out["tempo"] = std::round(found.bpm * 100) / 100;
    out["beats"] = seconds(found.beats);
    out["maps"] = {{"Easy", seconds(maps.Easy)},
                   {"Normal", seconds(maps.Normal)},
                   {"Hard", seconds(maps.Hard)}};
    out["listen_seconds"] = std::round(listened * 1e4) / 1e4;
    log.Info("Listened to " + PlayerFileName(file.string()) + ": " +
             std::to_string(found.beats.size()) + " beats at " +
             std::to_string(static_cast<int>(std::lround(found.bpm))) + " BPM");
    if (!report) return 0;
    // A file name may be Latin-1 bytes: replaced rather than thrown at.
    const std::string text =
        out.dump(2, ' ', false, platform::Json::error_handler_t::replace) + "\n";
    if (*report == "-") {
        if (!(std::cout << text << std::flush)) {
            log.Error("--report: cannot write to standard output");
            return 1;
        }
        return 0;
    }
    if (std::string why = platform::ReplaceFileWith(*report, text); !why.empty()) {
        log.Error("--report: " + why);
        return 1;
    }
    return 0;
}

}  // namespace lanefall
