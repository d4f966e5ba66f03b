#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/Clock.hpp"
#include "platform/Input.hpp"
#include "platform/headless/ScriptedAdService.hpp"

namespace lanefall::platform {

// No window: a virtual clock, scripted key presses, nothing drawn.
class HeadlessBackend final : public Backend {
  public:
    FrameClock& Clock() override { return clock_; }
    VirtualClock& Virtual() { return clock_; }

    void PollInput(Input& input) override;
    void Render(const Scene&) override { ++rendered_; }
    bool QuitRequested() const override { return false; }
    Vector2 ScreenSize() const override { return screen_; }
    AdService& Ads() override { return ads_; }
    ScriptedAdService& ScriptedAds() { return ads_; }
    void SetScreenSize(Vector2 size) { screen_ = size; }

    // Key events delivered at the start of the given frame (frames count from 1).
    void PressAt(std::uint64_t frame, Key key) { script_[frame].push_back({key, true}); }
    void ReleaseAt(std::uint64_t frame, Key key) { script_[frame].push_back({key, false}); }

    std::uint64_t FramesRendered() const { return rendered_; }

  private:
    struct KeyEvent {
        Key key;
        bool down;
    };
    VirtualClock clock_;
    ScriptedAdService ads_;
    std::map<std::uint64_t, std::vector<KeyEvent>> script_;
    std::uint64_t polled_ = 0;
    std::uint64_t rendered_ = 0;
    Vector2 screen_{1080, 1920};
};

}  // namespace lanefall::platform
