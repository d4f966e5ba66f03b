#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>

#include "support/BeatTrackingScore.hpp"

namespace lanefall {
namespace {

// What the game hears in each shipped song against what its MIDI says; the figures
// bench_analysis prints.
TEST(BeatTracking, TheShippedSongsAreHeardAsTheirMidiSaysTheyGo) {
    const auto songs = testing::ShippedSongs(LANEFALL_ASSETS);
    ASSERT_GE(songs.size(), 15u);
    double fSum = 0;
    int tempoOk = 0;
    std::size_t onNote = 0, obstacles = 0;
    for (const testing::ShippedSong& song : songs) {
        SCOPED_TRACE(song.name);
        const testing::SongScore s = testing::ScoreSong(song.audio, song.mid, true);
        EXPECT_GT(s.obstacles, 0u);
        fSum += s.f;
        tempoOk += s.tempoOk ? 1 : 0;
        onNote += s.onNote;
        obstacles += s.obstacles;
    }
    // Measured 0.99 and every tempo; the songs syncopate, halve and swing their time, so the
    // bounds are the wanted ones: 0.9, and all songs but one in fifteen.
    EXPECT_GE(fSum / static_cast<double>(songs.size()), 0.9);
    EXPECT_GE(tempoOk * 15, static_cast<int>(songs.size()) * 14);
    EXPECT_GE(static_cast<double>(onNote), 0.95 * static_cast<double>(obstacles));
}

}  // namespace
}  // namespace lanefall
