#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/InputDriver.hpp"
#include "core/GameType.hpp"
#include "platform/Math.hpp"

namespace lanefall {

namespace platform {
class Button;
class Scene;
}  // namespace platform
class GameReport;
class ModeMenu;

// Presses buttons as a person does: on what is shown, once it has stopped moving.
class ButtonPresser {
  public:
    // Sends a press on the button when one would reach it and it stood where it was at the
    // last look; true when it did.
    bool Press(const platform::Scene& scene, const platform::Button* button, InputQueue& input);

  private:
    const platform::Button* last_ = nullptr;
    platform::Vector3 at_{};
};

// Goes from the start of the game to a game of a mode, or on one song of a mode's list, the way
// a player does: Home's play button, the help slides on a first run, the mode menu (a locked
// mode through its rewarded video) or its song panel.
class StartDriver final : public Driver {
  public:
    struct Goal {
        GameType mode = GameType::Standard;
        std::optional<std::string> song;  // a song of the mode's list instead of the mode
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

// Presses the game-over menu's Replay once the tally is done, until enough games are played.
class ReplayDriver final : public Driver {
  public:
    ReplayDriver(const GameReport& report, std::size_t games) : report_(report), games_(games) {}
    void Drive(platform::Engine& engine, InputQueue& input) override;

  private:
    const GameReport& report_;
    std::size_t games_;
    std::size_t pressedAfter_ = static_cast<std::size_t>(-1);  // games finished at the last press
    ButtonPresser presser_;
};

}  // namespace lanefall
