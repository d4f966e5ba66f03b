#pragma once

#include <chrono>
#include <optional>

#include "platform/Clock.hpp"

namespace lanefall::platform {

// Frame times from the steady clock, sleeping out what is left of each frame so the game runs
// at its target rate instead of as fast as the processor allows.
class RealTimeClock final : public FrameClock {
  public:
    float NextFrameTime(int targetFrameRate) override;

  private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace lanefall::platform
