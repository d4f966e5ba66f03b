#pragma once

#include <cstddef>

#include "platform/time/Routine.hpp"
#include "platform/time/Scheduler.hpp"

namespace lanefall::platform {

class ComponentConfig;
class Engine;
class GameObject;
class Transform;

// Behaviour attached to a scene object. The scene calls the hooks:
//   OnCreate  once, when its template (or AddComponent) has finished building the object tree;
//   OnStart   once, at the start of the first frame it is active in;
//   OnUpdate  each frame while its object is active in the hierarchy and it is enabled;
//   OnEnable / OnDisable when its object becomes active or inactive in the hierarchy;
//   OnDestroy once, when its object is destroyed.
// Deactivating the object stops every routine the component hosts.
class Component : public RoutineHost {
  public:
    Component() = default;
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    // The running engine, for the game's components (defined with the engine, at the top of
    // the layer: pieces below it use the scene's host instead).
    Engine& engine() const;

    bool enabled = true;
    bool IsActiveAndEnabled() const;

    // Starts a routine on this component; its first step runs before this returns. A routine
    // cannot start on an inactive object: an error line is written and an empty handle returned.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // Reads the authored values of a template node; throws TemplateError on bad values.
    virtual void Configure(const ComponentConfig& config);

    virtual void OnCreate() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    std::string_view RoutineHostName() const override;

  private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    bool created_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    std::size_t order_ = 0;  // index in the scene's creation-order list
};

}  // namespace lanefall::platform
