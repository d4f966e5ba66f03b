#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/SongMaps.hpp"

namespace lanefall {
namespace {

using platform::FoundBeats;
using platform::Onset;

// Beats every `period` seconds from 1 s to 20 s, a loud onset on even beats and a softer one on
// odd ones, and onsets of `offBeat` strength halfway between beats.
FoundBeats song(double period, float offBeat, double firstSound = 1.0) {
    FoundBeats found;
    found.firstSound = firstSound;
    for (int i = 0; 1 + i * period < 20; ++i) {
        const double t = 1 + i * period;
        found.beats.push_back(t);
        // The onsets sit a little off the grid, as a tracker's beats do off the notes.
        found.onsets.push_back({t + 0.012, i % 2 == 0 ? 1.0f : 0.6f});
        found.onsets.push_back({t + period / 2, offBeat});
    }
    found.bpm = 60 / period;
    found.tempoStrength = 0.9;
    return found;
}

double nearest(const std::vector<Onset>& onsets, double t) {
    double d = 1e9;
    for (const Onset& o : onsets) d = std::min(d, std::abs(o.time - t));
    return d;
}

// What every map keeps, whatever the song: sorted, on a sound, never before the first sound,
// and never two closer than the level's gap (with the margin the play screen needs).
void expectPlayable(const std::vector<double>& map, const FoundBeats& found, double gap) {
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_LT(nearest(found.onsets, map[i]), 1e-9) << "no sound at " << map[i];
        EXPECT_GE(map[i], found.firstSound);
        if (i > 0) {
            EXPECT_GE(map[i] - map[i - 1], gap + 0.03) << "at " << map[i];
        }
    }
}

TEST(SongMaps, EachLevelTakesItsShareOfTheSongAndStaysPlayable) {
    struct Case {
        const char* what;
        double period, gap;
        float offBeat;
        // Shares of the beats each map holds.
        double easy, normal, hard;
    };
    const Case cases[] = {
        // 120 BPM: Easy the loud half, Normal every beat, Hard the strong off-beats too.
        {"120 BPM", 0.5, 0.2, 0.9f, 0.5, 1.0, 2.0},
        // Off-beats as soft as the softest beats: Hard adds nothing.
        {"soft off-beats", 0.5, 0.2, 0.1f, 0.5, 1.0, 1.0},
        // 75 BPM: slow enough for Easy to keep every beat loud enough.
        {"75 BPM", 0.8, 0.2, 0.9f, 1.0, 1.0, 2.0},
        // 200 BPM under the first level's 0.45-s gap: every other beat even for Normal, and no
        // room for any off-beat.
        {"200 BPM", 0.3, 0.45, 1.0f, 0.5, 0.5, 0.5},
        // Beats a little over the gap apart: too close for the frames the play screen counts
        // the gap in, so one in two.
        {"just over the gap", 0.47, 0.45, 0.1f, 0.5, 0.5, 0.5},
        // The gap is the level's: 120 BPM at a 0.9-s gap keeps one beat in two.
        {"a wide gap", 0.5, 0.9, 0.9f, 0.5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FoundBeats found = song(c.period, c.offBeat);
        const SongMaps maps = MakeSongMaps(found, c.gap);
        const auto beats = static_cast<double>(found.beats.size());
        EXPECT_NEAR(static_cast<double>(maps.Easy.size()) / beats, c.easy, 0.06);
        EXPECT_NEAR(static_cast<double>(maps.Normal.size()) / beats, c.normal, 0.06);
        EXPECT_NEAR(static_cast<double>(maps.Hard.size()) / beats, c.hard, 0.06);
        for (SongLevel level : kSongLevels) {
            SCOPED_TRACE(SongLevelName(level));
            expectPlayable(maps.Of(level), found, c.gap);
        }
        // Hard holds all of Normal; Easy only what Normal has.
        for (double t : maps.Normal)
            EXPECT_TRUE(std::binary_search(maps.Hard.begin(), maps.Hard.end(), t)) << t;
        for (double t : maps.Easy)
            EXPECT_TRUE(std::binary_search(maps.Normal.begin(), maps.Normal.end(), t)) << t;
    }
}

TEST(SongMaps, EasyTakesTheLoudBeatsAndNothingLandsWhereNothingSounds) {
    FoundBeats found = song(0.5, 0.9f);
    // Easy's half is the loud one: the even beats, whose onsets are 12 ms after them.
    const SongMaps maps = MakeSongMaps(found, 0.2);
    ASSERT_FALSE(maps.Easy.empty());
    for (double t : maps.Easy) EXPECT_NEAR(std::fmod(t - 1.012 + 1e-6, 1.0), 0, 1e-5) << t;

    // A rest: the beats go on through it, the sounds stop. No obstacle there at any level, nor
    // before the first sound.
    std::erase_if(found.onsets, [](const Onset& o) { return o.time > 8 && o.time < 12; });
    found.onsets.insert(found.onsets.begin(), Onset{0.3, 1.0f});
    found.beats.insert(found.beats.begin(), 0.3);
    found.firstSound = 1.0;
    const SongMaps rest = MakeSongMaps(found, 0.2);
    for (SongLevel level : kSongLevels) {
        SCOPED_TRACE(SongLevelName(level));
        for (double t : rest.Of(level)) {
            EXPECT_FALSE(t > 8 && t < 12) << t;
            EXPECT_GE(t, 1.0);
        }
    }
    // Nothing heard, nothing to play.
    const SongMaps none = MakeSongMaps(FoundBeats{}, 0.45);
    EXPECT_TRUE(none.Easy.empty() && none.Normal.empty() && none.Hard.empty());
}

}  // namespace
}  // namespace lanefall
