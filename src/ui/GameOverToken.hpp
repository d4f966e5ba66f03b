#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/MenuTokenAbstract.hpp"
#include "ui/PlayModeToken.hpp"

namespace lanefall {

// How a game ended.
enum class GameEnd : std::uint8_t {
    Quit,         // left before it ended
    SongCleared,  // a chosen or imported song played to its end
    MissedBeat,   // an obstacle left its zone unhit
    StrayPress,   // the hit action with nothing to hit
};

// What a hit of these points (0 to 3) adds to the total: the play screen's running score and
// the game-over tally count alike.
constexpr std::int32_t HitScore(std::int32_t points) {
    return 25 * points + 25;
}

// A finished game's results, for the game-over menu. The play menu keeps one for the run.
class GameOverToken : public MenuTokenAbstract {
  public:
    TokenType TokenT() const override { return TokenType::GameOver; }

    // Points of every hit, in the order of the hits.
    std::vector<std::int32_t> AllScore;
    // Each of those hits' timing error in milliseconds (positive: late).
    std::vector<float> AllError;
    // In a game that plays on after a miss: obstacles missed, and presses with nothing in reach.
    std::int32_t Misses = 0;
    std::int32_t StrayPresses = 0;
    // The token the game was started with, the songs played written back.
    std::shared_ptr<PlayModeToken> playToke;
    // No hit below the best grade and no missed press.
    bool Perfect = false;
    // The records may be updated (the song was not the player's own file).
    bool searchData = false;
    GameEnd End = GameEnd::Quit;
    // The most hits in a row.
    std::int32_t BestCombo = 0;
};

}  // namespace lanefall
