/*
 * Attaches components to an object and carries changes of its active flag down the tree. An object
 * is active in the hierarchy when its own flag and its parent's hierarchy state are both true;
 * hooks run just where that result changes.
 */
#include "platform/scene/GameObject.hpp"

#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneHost.hpp"
#include "platform/time/Scheduler.hpp"

namespace lanefall::platform {

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

Component& GameObject::AddComponent(std::unique_ptr<Component> component) {
    return attach(std::move(component));
}

Component& GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // The owner must be set before createComponent, whose OnCreate may use it.
    c.owner_ = this;
    components_.push_back(std::move(component));
    scene_->registerComponent(c);
    if (!building_) scene_->createComponent(c);
    return c;
}

void GameObject::SetActive(bool active) {
    if (destroyed_ || activeSelf_ == active) return;
    activeSelf_ = active;
    Transform* parent = transform_.parent();
    refreshActive(parent == nullptr || parent->gameObject().activeInHierarchy());
}

void GameObject::refreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;  // the subtree already agrees
    // Set before the hooks, so they already see the new state.
    activeInHierarchy_ = now;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        // A component not yet created gets its OnEnable from Scene::createComponent instead.
        if (!c.created_ || c.destroyed_) continue;
        if (now) {
            c.OnEnable();
        } else {
            c.OnDisable();
            // Stopped after OnDisable, so the hook still finds its routines.
            scene_->host().scheduler().StopAllOf(&c);
        }
    }
    // A hook may reparent children; walk by index and re-check the bound.
    for (std::size_t i = 0; i < transform_.children_.size(); ++i)
        transform_.children_[i]->gameObject().refreshActive(activeInHierarchy_);
}

}  // namespace lanefall::platform
