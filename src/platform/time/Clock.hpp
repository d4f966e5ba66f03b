#pragma once

#include <deque>
#include <initializer_list>
#include <optional>

namespace lanefall::platform {

// Source of frame times. The engine asks once per frame; nothing else in the game reads time.
class FrameClock {
  public:
    virtual ~FrameClock() = default;
    // Seconds since the previous frame, given the target frame rate (frames per second).
    virtual float NextFrameTime(int targetFrameRate) = 0;
};

// Deterministic clock: scripted frame times first, then a fixed frame time, or else one frame
// of the target rate.
class VirtualClock final : public FrameClock {
  public:
    float NextFrameTime(int targetFrameRate) override;

    void SetFrameTime(float seconds) { fixed_ = seconds; }
    void UseTargetRate() { fixed_.reset(); }
    void Script(std::initializer_list<float> frameTimes) {
        script_.insert(script_.end(), frameTimes);
    }
    void Script(float frameTime) { script_.push_back(frameTime); }

  private:
    std::deque<float> script_;
    std::optional<float> fixed_;
};

}  // namespace lanefall::platform
