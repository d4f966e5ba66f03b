#pragma once

namespace lanefall::platform {

class Component;
class Log;
class Scheduler;

// What the scene and its pieces use of whatever runs them (the engine): handed to the scene
// when it is made, so nothing below the engine reaches up for it.
class SceneHost {
  public:
    virtual Scheduler& scheduler() = 0;
    virtual Log& log() = 0;
    // Game time at this frame and the frame's length, in seconds.
    virtual double Time() const = 0;
    virtual float DeltaTime() const = 0;
    // A component has been destroyed: whatever the host holds of it must be let go.
    virtual void ComponentDestroyed(const Component& component) = 0;

  protected:
    ~SceneHost() = default;
};

}  // namespace lanefall::platform
