#pragma once

#include "core/ManagerParent.hpp"
#include "platform/Math.hpp"

namespace lanefall {

// The menu manager. Start-up measures the screen; the menus, transitions and tweens it owns
// are built on top of this.
class UiManager : public ManagerParent {
  public:
    // Screen width and height in pixels, each times 1.01.
    platform::Vector2 RectScreenSize{};
    // Uniform scale (r, r, r), r = RectScreenSize.x / 1920.
    platform::Vector3 RatioScreen{};

  protected:
    void InitializeManager() override;
};

}  // namespace lanefall
