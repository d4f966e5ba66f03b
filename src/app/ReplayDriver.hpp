#pragma once

#include <cstddef>

#include "app/ButtonPresser.hpp"
#include "app/InputDriver.hpp"

namespace lanefall {

class GameReport;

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
