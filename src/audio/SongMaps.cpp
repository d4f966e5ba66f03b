#include "audio/SongMaps.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace lanefall {

namespace {

// A beat moves onto the onset this close to it; a beat with none that close lies on no sound
// (a rest, a held chord the grid runs through) and gets no obstacle.
constexpr double kSnapSeconds = 0.05;
// The play screen spawns once more than the level's gap has passed, counted in frames: a map
// keeps two frames at 60 fps more than that.
constexpr double kSpawnMarginSeconds = 0.035;
// Beats closer than this make Easy take every other one (faster than 100 BPM).
constexpr double kEasyHalveBelowSeconds = 0.6;
// Easy never asks for two hits closer than this.
constexpr double kEasyGapSeconds = 0.55;
// An Easy beat is at least this share of the typical beat's strength.
constexpr float kEasyWeakShare = 0.5f;
// Hard adds the onsets between beats at least this share of the typical beat's strength: a
// syncopated hit or a stab, not a hi-hat.
constexpr float kHardOnsetShare = 0.75f;

struct Beat {
    double time;        // on its onset
    float strength;     // that onset's
    std::size_t index;  // its place among the tracked beats
};

// The onset nearest to t, or null when none is within kSnapSeconds.
const platform::Onset* onsetNear(const std::vector<platform::Onset>& onsets, double t) {
    auto it = std::lower_bound(onsets.begin(), onsets.end(), t,
                               [](const platform::Onset& o, double v) { return o.time < v; });
    const platform::Onset* best = nullptr;
    if (it != onsets.end()) best = &*it;
    if (it != onsets.begin() && (best == nullptr || t - std::prev(it)->time < best->time - t))
        best = &*std::prev(it);
    return best != nullptr && std::abs(best->time - t) <= kSnapSeconds ? best : nullptr;
}

std::vector<Beat> beatsOnSounds(const platform::FoundBeats& found) {
    std::vector<Beat> beats;
    for (std::size_t i = 0; i < found.beats.size(); ++i) {
        const platform::Onset* o = onsetNear(found.onsets, found.beats[i]);
        if (o == nullptr || o->time + 1e-9 < found.firstSound) continue;
        if (!beats.empty() && o->time <= beats.back().time) continue;  // two beats, one onset
        beats.push_back({o->time, o->strength, i});
    }
    return beats;
}

// Earliest first, each kept when it leaves `gap` after the last one kept.
std::vector<double> spaced(const std::vector<Beat>& beats, double gap) {
    std::vector<double> kept;
    for (const Beat& b : beats)
        if (kept.empty() || b.time - kept.back() >= gap) kept.push_back(b.time);
    return kept;
}

std::vector<double> easyMap(const std::vector<Beat>& beats, double period, double gap) {
    std::vector<Beat> strong;
    if (period > 0 && period < kEasyHalveBelowSeconds) {
        // Every other beat: the half that sounds louder, most often the one the bar starts on.
        float even = 0, odd = 0;
        for (const Beat& b : beats) (b.index % 2 != 0 ? odd : even) += b.strength;
        const std::size_t parity = odd > even ? 1 : 0;
        for (const Beat& b : beats)
            if (b.index % 2 == parity) strong.push_back(b);
    } else {
        strong = beats;
    }
    if (!strong.empty()) {
        std::vector<float> levels;
        for (const Beat& b : strong) levels.push_back(b.strength);
        std::nth_element(levels.begin(),
                         levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                         levels.end());
        const float cut = kEasyWeakShare * levels[levels.size() / 2];
        std::erase_if(strong, [cut](const Beat& b) { return b.strength < cut; });
    }
    return spaced(strong, std::max(gap, kEasyGapSeconds));
}

double distanceToNearest(const std::vector<double>& sorted, double t) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    double d = 1e9;
    if (it != sorted.end()) d = *it - t;
    if (it != sorted.begin()) d = std::min(d, t - *std::prev(it));
    return d;
}

std::vector<double> hardMap(const platform::FoundBeats& found, const std::vector<Beat>& beats,
                            std::vector<double> map, double gap) {
    if (beats.empty()) return map;
    std::vector<float> levels;
    for (const Beat& b : beats) levels.push_back(b.strength);
    std::nth_element(levels.begin(),
                     levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
    const float cut = kHardOnsetShare * levels[levels.size() / 2];
    std::vector<platform::Onset> strong;
    for (const platform::Onset& o : found.onsets)
        if (o.strength >= cut && o.time + 1e-9 >= found.firstSound) strong.push_back(o);
    // The strongest first, where they leave the gap free on both sides.
    std::stable_sort(
        strong.begin(), strong.end(),
        [](const platform::Onset& a, const platform::Onset& b) { return a.strength > b.strength; });
    for (const platform::Onset& o : strong) {
        if (distanceToNearest(found.beats, o.time) <= kSnapSeconds) continue;  // a beat's own
        if (distanceToNearest(map, o.time) < gap) continue;
        map.insert(std::lower_bound(map.begin(), map.end(), o.time), o.time);
    }
    return map;
}

}  // namespace

double MedianGap(const std::vector<double>& beats) {
    if (beats.size() < 2) return 0;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2),
                     gaps.end());
    return gaps[gaps.size() / 2];
}

SongMaps MakeSongMaps(const platform::FoundBeats& found, double minGapSeconds,
                      double hardGapSeconds) {
    const double gap = std::max(0.0, minGapSeconds) + kSpawnMarginSeconds;
    const double hardGap =
        hardGapSeconds < 0 ? gap : std::max(0.0, hardGapSeconds) + kSpawnMarginSeconds;
    const std::vector<Beat> beats = beatsOnSounds(found);
    SongMaps maps;
    maps.Normal = spaced(beats, gap);
    maps.Easy = easyMap(beats, MedianGap(found.beats), gap);
    // Every beat the faster level leaves room for, then the onsets between.
    maps.Hard = hardMap(found, beats, spaced(beats, hardGap), hardGap);
    return maps;
}

}  // namespace lanefall
