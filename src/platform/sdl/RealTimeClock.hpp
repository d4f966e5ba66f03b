#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/time/Clock.hpp"

namespace lanefall::platform {

// Frame times from the steady clock, sleeping out what is left of each frame so the game runs
// at its target rate instead of as fast as the processor allows. Frames are due one period
// after the previous one was due, not after it woke: a late wake-up shortens the next sleep
// instead of lengthening every frame.
class RealTimeClock final : public FrameClock {
  public:
    using Time = std::chrono::steady_clock::time_point;
    RealTimeClock();
    // With another time source (tests): what the time is, and a wait until a given time.
    RealTimeClock(std::function<Time()> now, std::function<void(Time)> sleepUntil);

    float NextFrameTime(int targetFrameRate) override;

    // Presents wait for the display's refresh at this rate (0: they do not wait). When it is
    // the target rate the display paces the frames, and the clock only stops a frame from
    // coming early (a driver that claims to wait and does not).
    void SetDisplayPacing(int refreshRate) { displayRate_ = refreshRate; }

  private:
    std::function<Time()> now_;
    std::function<void(Time)> sleepUntil_;
    std::optional<Time> last_;
    Time due_{};
    int displayRate_ = 0;
};

}  // namespace lanefall::platform
