#pragma once

#include "app/InputDriver.hpp"
#include "platform/base/Math.hpp"

namespace lanefall {

namespace platform {
class Button;
class Scene;
}  // namespace platform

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

}  // namespace lanefall
