#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"

namespace lanefall::testing {

// Whether the hits a run's report gives each song are hits on that song's beat map: every
// hit, taken back by its own error to the moment its obstacle reached the target, falls on a
// beat of the song it is filed under, in order, and no beat is hit twice. A game that plays
// one song while it records another fails here, whatever the bot.
class BeatMapFit {
  public:
    explicit BeatMapFit(std::filesystem::path assets = LANEFALL_ASSETS)
        : assets_(std::move(assets)) {
        waitSeconds_ = find(read(assets_ / "scene.json"), "TimeWaitMidi") / 1000;
    }

    // The beats of a song, in milliseconds from the start of its beat track.
    const std::vector<double>& Beats(const std::string& category, const std::string& name) {
        const std::string key = category + "/" + name;
        auto it = beats_.find(key);
        if (it != beats_.end()) return it->second;
        std::vector<double>& times = beats_[key];
        const platform::Json audio = read(assets_ / "data/audio" / (category + ".json"));
        double at = 0;
        for (const platform::Json& song : audio.value("SetAudio", platform::Json::array()))
            if (song.value("AudioName", "") == name)
                for (const platform::Json& delay : song["TimeSpawn"])
                    times.push_back(at += delay.get<double>());
        return times;
    }

    // Every song of every game of the report; `frames` is how far (in frames) a hit's
    // obstacle may be from its beat's arrival.
    ::testing::AssertionResult Check(const platform::Json& report, double frames = 1.5) {
        std::ostringstream why;
        std::size_t checked = 0;
        const platform::Json& games = report.at("games");
        for (std::size_t g = 0; g < games.size(); ++g) {
            const platform::Json& game = games[g];
            const auto hitFrames = game.at("hit_frames").get<std::vector<double>>();
            const auto errors = game.at("hit_errors_ms").get<std::vector<double>>();
            const platform::Json& songs = game.at("songs");
            if (errors.size() != hitFrames.size()) {
                why << "game " << g << ": " << errors.size() << " errors for " << hitFrames.size()
                    << " hits\n";
                continue;
            }
            // Game time runs at a practice game's speed.
            const double speed = game.value("practice", platform::Json()).is_number()
                                     ? game["practice"].get<double>() / 100
                                     : 1.0;
            const bool loops = game.value("mode", "") == "Infini";
            std::size_t hit = 0;
            for (std::size_t s = 0; s < songs.size(); ++s) {
                const platform::Json& song = songs[s];
                if (!song["category"].is_string()) continue;  // the player's own song
                const double asked = song.value("frame", 0.0);
                const double until = s + 1 < songs.size() ? songs[s + 1].value("frame", 0.0)
                                                          : std::numeric_limits<double>::infinity();
                const std::vector<double>& beats = Beats(song["category"], song["name"]);
                const double travel = song.value("travel", 0.0);
                const std::string name =
                    song["category"].get<std::string>() + "/" + song["name"].get<std::string>();
                if (beats.empty()) {
                    why << "game " << g << ": no beat map for " << name << "\n";
                    continue;
                }
                auto arrival = [&](std::size_t beat) {
                    return asked + (waitSeconds_ + beats[beat] / 1000 + travel) * 60 / speed;
                };
                std::size_t beat = 0;
                for (; hit < hitFrames.size() && hitFrames[hit] < until; ++hit) {
                    if (hitFrames[hit] < asked) continue;
                    const double reached = hitFrames[hit] - errors[hit] / 1000 * 60 / speed;
                    while (beat < beats.size() && arrival(beat) < reached - frames) ++beat;
                    if (beat >= beats.size()) {
                        // A looping song starts its beats again; its first round is checked.
                        if (!loops)
                            why << "game " << g << ": " << name << " hit at frame "
                                << hitFrames[hit] << " after its last beat\n";
                        break;
                    }
                    if (std::abs(reached - arrival(beat)) > frames)
                        why << "game " << g << ": " << name << " hit at frame " << hitFrames[hit]
                            << " (" << errors[hit] << " ms) on no beat; the next is due at frame "
                            << arrival(beat) << "\n";
                    ++beat;
                    ++checked;
                }
                while (hit < hitFrames.size() && hitFrames[hit] < until) ++hit;
            }
        }
        const std::string failures = why.str();
        if (!failures.empty()) return ::testing::AssertionFailure() << failures;
        return ::testing::AssertionSuccess() << checked << " hits on their beats";
    }

  private:
    static platform::Json read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return platform::Json::parse(in);
    }
    // The first value of that member anywhere in the tree (the scene's manager settings).
    static double find(const platform::Json& j, const std::string& key) {
        if (j.is_object()) {
            if (j.contains(key)) return j[key].get<double>();
            for (const auto& [k, v] : j.items())
                if (double found = find(v, key); found >= 0) return found;
        }
        if (j.is_array())
            for (const platform::Json& v : j)
                if (double found = find(v, key); found >= 0) return found;
        return -1;
    }

    std::filesystem::path assets_;
    double waitSeconds_ = 0;
    std::map<std::string, std::vector<double>> beats_;
};

}  // namespace lanefall::testing
