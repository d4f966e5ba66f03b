#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/GameType.hpp"
#include "platform/audio/AudioClip.hpp"
#include "ui/MenuTokenAbstract.hpp"

namespace lanefall {

// Starts a game on the play menu.
class PlayModeToken : public MenuTokenAbstract {
  public:
    TokenType TokenT() const override { return TokenType::PlayMode; }

    GameType ThisMode = GameType::Standard;
    // The player's own song (custom music only).
    platform::ClipRef ThisClip;
    // Category and name of each song; at the end of a game, those of the songs played.
    std::vector<std::string> CategorieName;
    std::vector<std::string> MusicName;
    // The player's delay file (custom music only).
    std::vector<std::uint8_t> data;
    // Starting level of a single-song game.
    std::int32_t Level = 0;
    // One chosen song instead of the mode's random sequence.
    bool CustomMusique = false;
    // That song comes from a file the player chose.
    bool CustomPath = false;
    // A practice game at this speed in percent (50 to 100): it records nothing; 0 for a game
    // that counts.
    std::int32_t Practice = 0;
    // In practice, a miss is tallied and the song goes on instead of ending the game.
    bool PracticeGoesOn = false;
    // No fail, at any speed: misses are counted, the song goes on, nothing is recorded.
    bool NoFail = false;
    // Its entry in the player's library of songs; empty when it is not kept.
    std::string LibraryName;
    // The level of its map ("Easy", "Normal" or "Hard"), each with its own best.
    std::string LibraryLevel = "Normal";
    // What the screens call a song of the player's (its tag title or file name), not its path.
    std::string Title;
};

}  // namespace lanefall
