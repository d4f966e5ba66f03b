#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "platform/listen/BeatListener.hpp"

namespace lanefall {

// How hard a map of a player's song is.
enum class SongLevel { Easy, Normal, Hard };
inline constexpr std::array<SongLevel, 3> kSongLevels{SongLevel::Easy, SongLevel::Normal,
                                                      SongLevel::Hard};
inline constexpr std::string_view SongLevelName(SongLevel level) {
    return level == SongLevel::Easy ? "Easy" : level == SongLevel::Hard ? "Hard" : "Normal";
}
// Normal for any other name.
inline constexpr SongLevel SongLevelFromName(std::string_view name) {
    return name == "Easy" ? SongLevel::Easy : name == "Hard" ? SongLevel::Hard : SongLevel::Normal;
}

// Obstacle times in seconds from the song's start, each map sorted.
struct SongMaps {
    std::vector<double> Easy, Normal, Hard;

    const std::vector<double>& Of(SongLevel level) const {
        return level == SongLevel::Easy ? Easy : level == SongLevel::Hard ? Hard : Normal;
    }
};

// Hard is played at a faster level than Easy and Normal (the first level): more lanes, less
// time, a shorter gap, so that more of the song's beats and onsets fit.
inline constexpr int kHardLevel = 2;

// The maps of a song from what listening found: Easy the strong beats (every other one at fast
// tempi), Normal the beats, Hard the beats and the strong onsets between them. Every obstacle
// stands on a sound, and no two of a map are closer than its level's shortest spawn gap
// (`minGapSeconds`; Hard's `hardGapSeconds`, the same when not given) with a frame or two to
// spare, so the play screen spawns every one of them.
// The median of the gaps between consecutive beats; 0 for fewer than two.
double MedianGap(const std::vector<double>& beats);

SongMaps MakeSongMaps(const platform::FoundBeats& found, double minGapSeconds,
                      double hardGapSeconds = -1);

}  // namespace lanefall
