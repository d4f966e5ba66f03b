#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/ButtonPresser.hpp"
#include "app/InputDriver.hpp"
#include "core/GameType.hpp"

namespace lanefall {

namespace platform {
class Scene;
}
class ModeMenu;

// Goes from the start of the game to a game of a mode, or on one song of a mode's list, the way
// a player does: Home's play button, the help slides on a first run, the mode menu (a locked
// mode through its rewarded video) or its song panel.
class StartDriver final : public Driver {
  public:
    struct Goal {
        GameType mode = GameType::Standard;
        std::optional<std::string> song;  // a song of the mode's list instead of the mode
        // On that song, a practice game at this speed (0: none), playing on after a miss.
        std::int32_t practice = 0;
        bool playOn = false;
        bool noFail = false;
    };
    explicit StartDriver(Goal goal) : goal_(std::move(goal)) {}

    void Drive(platform::Engine& engine, InputQueue& input) override;
    bool Done() const { return done_; }
    // Why the game cannot be reached (empty while it can).
    const std::string& Failure() const { return failure_; }

  private:
    void onMode(const platform::Scene& scene, InputQueue& input);
    void onPanel(const platform::Scene& scene, ModeMenu& menu, InputQueue& input);

    Goal goal_;
    ButtonPresser presser_;
    bool done_ = false;
    bool askedAd_ = false;
    std::string failure_;
};

}  // namespace lanefall
