#pragma once

#include <cstdint>

#include "platform/scene/Component.hpp"

namespace lanefall::platform {

// What draws the canvases. The renderer of a later backend reads it; the game only hands it on.
class Camera : public Component {};

// A layer of UI: every element below it (up to a nested canvas) belongs to it. Canvases are
// drawn in sort order, highest on top, and presses go to the highest first.
class Canvas : public Component {
  public:
    std::int32_t sortingOrder = 0;
    float planeDistance = 100;
    Camera* worldCamera = nullptr;
};

}  // namespace lanefall::platform
