#pragma once

#include "platform/base/Math.hpp"
#include "platform/services/FileDialog.hpp"

namespace lanefall::platform {

class AdService;
class AudioDevice;
class FrameClock;
class Input;
class Scene;
class SceneHost;

// What a backend gives the engine: time, input and drawing. Chosen once, by the application.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual FrameClock& Clock() = 0;
    // Fills this frame's input (Input::BeginFrame has been called).
    virtual void PollInput(Input& input) = 0;
    virtual void Render(const Scene& scene) = 0;
    virtual bool QuitRequested() const = 0;
    // Size of the drawing surface in pixels.
    virtual Vector2 ScreenSize() const = 0;
    virtual AdService& Ads() = 0;
    // Where sources play; advanced once per frame by the engine.
    virtual AudioDevice& Audio() = 0;
    // Keeps the display from dimming or locking while the game runs.
    virtual void KeepScreenAwake() {}
    // Whether the player is with the game: false while its window is out of focus or minimised.
    virtual bool HasFocus() const { return true; }
    // Where the player picks a file of their own.
    virtual FileDialog& Files() = 0;
    // Whether the game fills the screen. A backend without a window keeps what it was told,
    // so that the choice still reads back.
    virtual bool Fullscreen() const { return false; }
    virtual void SetFullscreen(bool on) { (void)on; }
    // The engine running on this backend, from its start to its end (null then): what the
    // backend's own services wait on.
    virtual void Host(SceneHost* host) { (void)host; }
};

}  // namespace lanefall::platform
