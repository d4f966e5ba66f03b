#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall::platform {

class Engine;
class SceneHost;

// Owns every scene object and runs the components' hooks. Destroying an object takes effect at
// once (hooks called, removed from the hierarchy); its memory is freed at the end of the frame.
class Scene {
  public:
    explicit Scene(SceneHost& host);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    SceneHost& host() const { return *host_; }
    // The running engine, for the game's components (defined with the engine).
    Engine& engine() const;

    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    // A child rectangle of the UI: centred at pos in its parent, of that size.
    GameObject& CreateRect(std::string name, GameObject& parent, Vector2 pos, Vector2 size);
    // Destroys the object with its descendants and their components.
    void Destroy(GameObject& object);
    // Keeps the object's root alive when another scene is loaded.
    void DontDestroyOnLoad(GameObject& object);
    // Destroys every root object that is not kept (used before a scene is loaded).
    void UnloadRoots();

    const std::vector<Transform*>& Roots() const { return roots_; }
    // Finds an object by a path of names from a root ("Manager/Audio").
    GameObject* Find(std::string_view path) const;
    std::size_t ObjectCount() const { return objects_.size(); }

    // The player's text size: every label drawn this many times its authored size, as far as
    // its box leaves room (never smaller than authored).
    float TextScale() const { return textScale_; }
    void SetTextScale(float scale) { textScale_ = scale > 0 ? scale : 1; }

    // Frame phases.
    void RunStarts();
    void RunUpdates();
    void CollectDestroyed();

    // Template building: OnCreate is deferred until the whole tree exists.
    void BeginBuild(GameObject& object) { object.building_ = true; }
    void FinishBuild(GameObject& root);

  private:
    friend class GameObject;
    friend class Transform;

    void registerComponent(Component& component);
    void createComponent(Component& component);
    void destroyTree(GameObject& object);
    void bury(GameObject& object);
    void removeRoot(Transform& t);

    SceneHost* host_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<std::unique_ptr<GameObject>> graveyard_;
    std::vector<Component*> components_;  // creation order; null where destroyed
    std::vector<Transform*> roots_;
    float textScale_ = 1;
    bool componentsHaveHoles_ = false;
};

}  // namespace lanefall::platform
