#pragma once

#include <vector>

#include "platform/input/Input.hpp"

namespace lanefall {

namespace platform {
class Engine;
}

// Input a driver sends for the coming frame. A tapped key goes down now and up one frame later,
// as a quick press of a real key does.
class InputQueue {
  public:
    void Tap(platform::Key key) {
        pending_.push_back({platform::InputEvent::Kind::Press, key, {}});
    }
    void Point(platform::Vector2 at) {
        pending_.push_back({platform::InputEvent::Kind::Pointer, platform::Key::Space, at});
    }
    // Lets go of last frame's taps, then delivers this frame's events.
    void Deliver(platform::Input& input);

  private:
    std::vector<platform::InputEvent> pending_;
    std::vector<platform::Key> release_;
};

// Plays like a person: looks at the scene each frame and answers with input.
class Driver {
  public:
    virtual ~Driver() = default;
    // Called as the frame's input is gathered, before anything of the frame has run.
    virtual void Drive(platform::Engine& engine, InputQueue& input) = 0;
};

}  // namespace lanefall
