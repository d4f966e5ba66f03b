#pragma once

namespace lanefall::platform {

class Scene;

// Draws the scene's canvases somewhere (a window, an image in memory). A backend calls it from
// its Render; the headless backend only when one is handed to it.
class SceneRenderer {
  public:
    virtual ~SceneRenderer() = default;
    virtual void Draw(const Scene& scene) = 0;
};

}  // namespace lanefall::platform
