#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Json.hpp"

namespace lanefall {

namespace platform {
class Engine;
}
class GameTypeEvent;
class ObsData;
class PlayMenu;

// What happened in each game of a run, gathered by watching the play screen and the game-over
// menu after every frame and by listening for the loss on the event bus. It never acts.
class GameReport {
  public:
    struct Song {
        std::optional<std::string> category;  // none for the player's own song
        std::string name;
        std::uint64_t frame = 0;  // the frame the song was asked for (0: never)
        float travel = 0;         // the obstacles' travel time on it, in seconds
    };
    struct Hit {
        std::int32_t points = 0;
        std::uint64_t frame = 0;
        float errorMs = 0;  // positive: late
    };
    struct Game {
        std::string mode;
        std::int32_t startLevel = 0;
        std::vector<std::int32_t> levels;
        std::vector<Song> songs;
        std::vector<Hit> hits;  // the hits that count: a continued song's hits are dropped
        std::optional<std::int32_t> total;  // the game-over tally, once it has finished
        bool perfect = true;
        std::string end;  // "miss", "press", "song_end" or "quit"
        bool continued = false;
        std::int32_t practice = 0;  // the speed of a practice game, 0 for one that counts
        bool noFail = false;
        // In a game that plays on after a miss.
        std::int32_t misses = 0;
        std::int32_t strayPresses = 0;
    };

    GameReport() = default;
    ~GameReport();
    GameReport(const GameReport&) = delete;
    GameReport& operator=(const GameReport&) = delete;

    // After every frame.
    void Observe(platform::Engine& engine);
    // The run is over: a game still being played ends as "quit".
    void Finish(std::uint64_t frames);

    const std::vector<Game>& Games() const { return games_; }
    // Games whose tally has finished.
    std::size_t FinishedGames() const { return finished_; }
    // A game is being played or its tally runs.
    bool Busy() const { return playing_ || tallying_.has_value(); }
    platform::Json ToJson() const;
    // Writes the JSON to the file ("-": standard output); false with the reason in `why`.
    bool Write(const std::filesystem::path& path, std::string& why) const;

  private:
    void onGameOver(GameTypeEvent& evnt);
    void listen();
    void follow(const PlayMenu& play);
    void followTally();

    std::vector<Game> games_;
    std::size_t finished_ = 0;
    std::uint64_t frames_ = 0;
    bool playing_ = false;                 // games_.back() is being played
    std::optional<std::size_t> tallying_;  // the game whose tally runs
    bool listening_ = false;
    bool wasReady_ = false;     // the play screen had launched its game at the last look
    bool wasOver_ = false;      // its game was over at the last look
    std::size_t seenHits_ = 0;  // hits of the current song seen so far
    std::size_t songFirstHit_ = 0;
    std::int32_t lastWave_ = 0, lastLevel_ = 0;
    std::size_t requests_ = 0;
    // The loss: what it looked like when it was raised.
    bool lossSeen_ = false;
    std::string lossCause_;
    const ObsData* pressedOn_ = nullptr;
    platform::Engine* engine_ = nullptr;
};

}  // namespace lanefall
