/*
 * Owns the objects, runs component hooks and frees what was destroyed in a later step. Objects sit
 * in an unordered list with their index stored on them, components in a list kept in creation
 * order. Destroying moves an object to the graveyard and leaves a null in the component list, so
 * pointers and indexes held by a running pass stay usable. CollectDestroyed then closes the gaps
 * and frees the memory, so it must not run from inside a hook or a frame pass.
 */
#include "platform/scene/Scene.hpp"

#include <algorithm>
#include <utility>

#include "platform/scene/SceneHost.hpp"
#include "platform/time/Scheduler.hpp"

namespace lanefall::platform {

Scene::Scene(SceneHost& host) : host_(&host) {}

Scene::~Scene() {
    // Tear down with the hooks, so that managers can let go of what they registered.
    while (!roots_.empty()) Destroy(roots_.back()->gameObject());
    CollectDestroyed();
}

GameObject& Scene::CreateRect(std::string name, GameObject& parent, Vector2 pos, Vector2 size) {
    GameObject& o = CreateObject(std::move(name), &parent.transform());
    o.transform().localPosition = {pos.x, pos.y, 0};
    o.transform().sizeDelta = size;
    return o;
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
    auto owned = std::make_unique<GameObject>(*this, std::move(name));
    GameObject& object = *owned;
    // The slot the object is about to take; bury relies on this index.
    object.sceneIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    // Each object starts as a root, even one that is given a parent on the next line.
    roots_.push_back(&object.transform_);
    if (parent != nullptr) object.transform_.SetParent(parent);
    return object;
}

void Scene::registerComponent(Component& component) {
    component.order_ = components_.size();
    components_.push_back(&component);
}

void Scene::createComponent(Component& c) {
    if (c.created_ || c.destroyed_) return;
    // Marked before the hook, so a nested call can't run OnCreate twice.
    c.created_ = true;
    c.OnCreate();
    // OnCreate may have destroyed the component or deactivated its object, so both are checked
    // afresh.
    if (!c.destroyed_ && c.owner_->activeInHierarchy()) c.OnEnable();
}

void Scene::FinishBuild(GameObject& root) {
    // Pre-order, so a parent's components are created before its children's.
    std::vector<GameObject*> order;
    // Children are pushed in reverse so that the first one is popped first: A with children B and
    // D, where B has child C, gives A, B, C, D.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        order.push_back(o);
        const auto& kids = o->transform_.children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(&(*it)->gameObject());
    }
    // Cleared on the whole tree before any hook runs, so a component that a hook adds to any of
    // these objects is created at once.
    for (GameObject* o : order) o->building_ = false;
    for (GameObject* o : order) {
        // An earlier component's OnCreate may destroy this object (a second manager host).
        for (std::size_t i = 0; i < o->components_.size() && !o->destroyed_; ++i)
            createComponent(*o->components_[i]);
    }
}

void Scene::Destroy(GameObject& object) {
    if (object.destroyed_) return;
    destroyTree(object);
    object.transform_.detach();
    bury(object);
}

void Scene::bury(GameObject& object) {
    std::size_t index = object.sceneIndex_;
    // Swap and pop: burying index 1 of 5 moves the object in slot 4 to slot 1 and sets its stored
    // index to 1. The last object needs no swap.
    graveyard_.push_back(std::move(objects_[index]));
    if (index + 1 != objects_.size()) {
        objects_[index] = std::move(objects_.back());
        objects_[index]->sceneIndex_ = index;
    }
    objects_.pop_back();
}

void Scene::destroyTree(GameObject& object) {
    // Set first, so a hook that destroys this object again, or calls SetActive on it, returns
    // without effect.
    object.destroyed_ = true;
    for (auto& owned : object.components_) {
        Component& c = *owned;
        if (c.destroyed_) continue;
        if (c.created_ && object.activeInHierarchy_) c.OnDisable();
        host_->scheduler().StopAllOf(&c);
        if (c.created_) c.OnDestroy();
        c.destroyed_ = true;
        host_->ComponentDestroyed(c);
        // The slot is emptied, not erased, because RunStarts and RunUpdates may be walking this
        // list by index.
        components_[c.order_] = nullptr;
        componentsHaveHoles_ = true;
    }
    // Children go with their parent but stay attached to it until it is freed.
    std::vector<Transform*> kids = object.transform_.children_;
    // Walks a copy, since a hook may change the child list; a child that a hook has already
    // destroyed is skipped.
    for (Transform* child : kids) {
        GameObject& g = child->gameObject();
        if (g.destroyed_) continue;
        destroyTree(g);
        bury(g);
    }
}

void Scene::DontDestroyOnLoad(GameObject& object) {
    Transform* t = &object.transform_;
    while (t->parent() != nullptr) t = t->parent();
    // UnloadRoots looks at this flag on roots only, so it goes on the topmost ancestor.
    t->gameObject().keepOnLoad_ = true;
}

void Scene::UnloadRoots() {
    // A copy, because Destroy changes roots_. A hook may destroy a root further along; its memory
    // is still held by the graveyard, so its flag can be read.
    std::vector<Transform*> roots = roots_;
    for (Transform* r : roots)
        if (!r->gameObject().keepOnLoad_ && !r->gameObject().destroyed_) Destroy(r->gameObject());
}

void Scene::removeRoot(Transform& t) {
    auto it = std::find(roots_.begin(), roots_.end(), &t);
    if (it != roots_.end()) roots_.erase(it);
}

GameObject* Scene::Find(std::string_view path) const {
    std::size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (Transform* r : roots_) {
        if (r->gameObject().Name() != rootName) continue;
        if (slash == std::string_view::npos) return &r->gameObject();
        // Roots may share a name: when this one lacks the rest of the path, the search goes on to
        // the next.
        if (Transform* t = r->Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

void Scene::RunStarts() {
    // Components made during this pass start next frame.
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        // A component that is inactive or disabled now stays unstarted and is looked at again next
        // frame.
        if (c == nullptr || c->started_ || !c->created_ || !c->IsActiveAndEnabled()) continue;
        c->started_ = true;
        c->OnStart();
    }
}

void Scene::RunUpdates() {
    std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c == nullptr || !c->started_ || !c->IsActiveAndEnabled()) continue;
        c->OnUpdate();
    }
}

void Scene::CollectDestroyed() {
    if (componentsHaveHoles_) {
        std::size_t out = 0;
        // Compacts in place and keeps creation order: A, null, B, C becomes A, B, C with indexes
        // 0, 1, 2. The write position never passes the read position.
        for (Component* c : components_) {
            if (c == nullptr) continue;
            c->order_ = out;
            components_[out++] = c;
        }
        components_.resize(out);
        componentsHaveHoles_ = false;
    }
    graveyard_.clear();
}

}  // namespace lanefall::platform
