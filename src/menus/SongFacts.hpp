#pragma once

#include <cstdint>
#include <string>

namespace lanefall {

namespace platform {
class Engine;
}  // namespace platform

struct AllAudio;
struct LevelScriptable;

// What a song list row says about a song before it is played.
struct SongFacts {
    float Seconds = 0;
    std::uint32_t BPM = 0;
    float ObstaclesPerSecond = 0;
    std::int32_t Stars = 0;  // 1 to 5; 0 when the song's map is unknown
};

// Stars from how often obstacles come and how fast the level sends them (seconds from a lane's
// start to its target): busier songs on faster levels read harder.
std::int32_t DifficultyStars(float obstaclesPerSecond, float timeToDestination);

// The song's facts from its catalogue entry and the level it is played on (null: unknown). Its
// length is its MIDI file's, which the clip is cut to; without the file, its beats' span.
SongFacts FactsOf(platform::Engine& engine, const AllAudio& song, const LevelScriptable* level);

// "2:41 · 96 BPM · ★★★☆☆"
std::string FactsLine(const SongFacts& facts);

}  // namespace lanefall
