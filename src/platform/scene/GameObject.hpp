#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/scene/Component.hpp"
#include "platform/scene/Transform.hpp"

namespace lanefall::platform {

class Scene;

// A named node of the scene with an active flag, a transform and components. Objects are made
// and destroyed through the Scene; during a game they are deactivated and reused instead.
class GameObject {
  public:
    GameObject(Scene& scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    bool IsDestroyed() const { return destroyed_; }
    // A reference for holders that may outlive the object (tweens): it expires when the
    // object's memory is freed, at the end of the frame it was destroyed in.
    std::weak_ptr<GameObject> WeakRef() { return std::shared_ptr<GameObject>(life_, this); }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    // The running engine, for the game's components (defined with the engine).
    Engine& engine() const;

    // Adds a component; its OnCreate runs at once unless the object is still being built
    // from a template (then it runs when the whole tree is built).
    template <typename T, typename... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }
    Component& AddComponent(std::unique_ptr<Component> component);

    template <typename T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    // This object's components of type T, then its descendants' in hierarchy order.
    // Inactive descendants (and their subtrees) are skipped unless includeInactive.
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collect<T>(*this, includeInactive, out);
        return out;
    }
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        auto all = GetComponentsInChildren<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }

    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  private:
    friend class Scene;
    friend class Transform;
    friend class TemplateLoader;

    template <typename T>
    static void collect(const GameObject& o, bool includeInactive, std::vector<T*>& out) {
        for (const auto& c : o.components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* child : o.transform_.children()) {
            const GameObject& g = child->gameObject();
            if (includeInactive || g.activeSelf()) collect<T>(g, includeInactive, out);
        }
    }
    Component& attach(std::unique_ptr<Component> component);
    void refreshActive(bool parentActive);

    Scene* scene_;
    std::string name_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroyed_ = false;
    bool building_ = false;  // inside a template instantiation: OnCreate deferred
    bool keepOnLoad_ = false;
    std::size_t sceneIndex_ = 0;
    std::shared_ptr<char> life_ = std::make_shared<char>();
};

}  // namespace lanefall::platform
