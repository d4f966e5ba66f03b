/*
 * Works out a song's length, obstacle rate and stars, and formats them as one line. FactsOf
 * derives the rate from the length and the stars from the rate, so that order matters. A value
 * that cannot be found stays 0, and FactsLine leaves it out.
 */
#include "menus/SongFacts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numeric>

#include "audio/AudioScriptable.hpp"
#include "gameplay/LevelScriptable.hpp"
#include "midi/MidiFile.hpp"
#include "midi/TempoMap.hpp"
#include "platform/Engine.hpp"
#include "platform/scene/Assets.hpp"

namespace lanefall {

// Negated comparisons turn away NaN as well as zero and negatives.
std::int32_t DifficultyStars(float obstaclesPerSecond, float timeToDestination) {
    if (!(obstaclesPerSecond > 0) || !(timeToDestination > 0)) return 0;
    // Two seconds of travel is the gentlest level's pace; the steps spread the shipped songs
    // (0.5 to 3.2) over all five stars.
    const float load = obstaclesPerSecond * 2.0f / timeToDestination;
    // Each 0.6 of load adds a star: 1.5 obstacles a second with 2 seconds of travel is a load of
    // 1.5, and 1.1 / 0.6 floors to 1, giving 2 stars.
    return std::clamp(1 + static_cast<std::int32_t>(std::floor((load - 0.4f) / 0.6f)), 1, 5);
}

SongFacts FactsOf(platform::Engine& engine, const AllAudio& song, const LevelScriptable* level) {
    SongFacts facts;
    facts.BPM = song.BPM;
    // TimeSpawn holds gaps in milliseconds, so their sum is the last beat's time.
    const double beats =
        std::accumulate(song.TimeSpawn.begin(), song.TimeSpawn.end(), 0.0) / 1000.0;
    double seconds = 0;
    if (!song.Dossier.empty() && !song.NameMidi.empty()) {
        try {
            seconds = midi::LengthSeconds(
                midi::ReadFile(engine.assets().PathOf(song.Dossier + "/" + song.NameMidi, ".mid")));
        } catch (const std::exception&) {
            seconds = 0;  // the beats' span below stands in
        }
    }
    facts.Seconds = static_cast<float>(std::max(seconds, beats));
    if (facts.Seconds > 0)
        facts.ObstaclesPerSecond = static_cast<float>(song.TimeSpawn.size()) / facts.Seconds;
    if (level != nullptr)
        facts.Stars = DifficultyStars(facts.ObstaclesPerSecond, level->InfoLevel.TimeToDestination);
    return facts;
}

std::string FactsLine(const SongFacts& facts) {
    std::string line;
    if (facts.Seconds > 0) {
        // Rounded before the split, so 119.6 seconds reads 2:00 and not 1:60.
        const auto whole = static_cast<int>(std::lround(facts.Seconds));
        char time[16];
        std::snprintf(time, sizeof time, "%d:%02d", whole / 60, whole % 60);
        line = time;
    }
    if (facts.BPM > 0) line += (line.empty() ? "" : " · ") + std::to_string(facts.BPM) + " BPM";
    if (facts.Stars > 0) {
        line += line.empty() ? "" : " · ";
        for (int i = 1; i <= 5; ++i) line += i <= facts.Stars ? "★" : "☆";
    }
    return line;
}

}  // namespace lanefall
