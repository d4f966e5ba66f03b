/*
 * Places a transform in its scene by walking up the parent chain on each call; no world value is
 * cached, so a change to a parent shows in its children at the next read. The hierarchy is kept
 * twice, as a parent pointer and as an entry in the parent's child list or the scene's root list,
 * and reparenting updates both together. Sibling order is simply the order of that list.
 */
#include "platform/scene/Transform.hpp"

#include <algorithm>

#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"

namespace lanefall::platform {

Vector3 Transform::position() const {
    if (parent_ == nullptr) return localPosition;
    Vector3 ps = parent_->lossyScale();
    Vector3 p = parent_->position();
    return {p.x + localPosition.x * ps.x, p.y + localPosition.y * ps.y,
            p.z + localPosition.z * ps.z};
}

// Inverse of position(): with a parent at x 100 and scale 2, world x 120 stores local (120 - 100)
// / 2 = 10. An axis the parents scale to zero has no inverse and gets 0.
void Transform::SetPosition(Vector3 world) {
    if (parent_ == nullptr) {
        localPosition = world;
        return;
    }
    Vector3 ps = parent_->lossyScale();
    Vector3 p = parent_->position();
    auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    localPosition = {div(world.x - p.x, ps.x), div(world.y - p.y, ps.y), div(world.z - p.z, ps.z)};
}

Vector3 Transform::lossyScale() const {
    if (parent_ == nullptr) return localScale;
    Vector3 ps = parent_->lossyScale();
    return {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

Quaternion Transform::rotation() const {
    if (parent_ == nullptr) return localRotation;
    return parent_->rotation() * localRotation;
}

void Transform::SetRotation(Quaternion world) {
    // The conjugate undoes the parent's turn only for unit quaternions.
    localRotation = parent_ == nullptr ? world : parent_->rotation().Conjugate() * world;
}

Transform* Transform::GetChild(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "A//B" finds what "A/B" does and an empty path returns this
        // transform.
        if (name.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->gameObject().Name() == name) {
                next = c;
                break;
            }
        if (next == nullptr) return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

// Leaves the transform in no list at all, so the caller must insert it somewhere straight after.
void Transform::detach() {
    if (parent_ != nullptr) {
        auto& siblings = parent_->children_;
        siblings.erase(std::find(siblings.begin(), siblings.end(), this));
        parent_ = nullptr;
    } else {
        owner_->scene().removeRoot(*this);
    }
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    // Moving under itself or a descendant would close a loop that the parent walks never leave.
    if (newParent == this || (newParent != nullptr && newParent->IsChildOf(*this))) return;
    // Must be read before detach() clears the parent it depends on.
    Vector3 world = position();
    detach();
    parent_ = newParent;
    if (newParent != nullptr)
        newParent->children_.push_back(this);
    else
        owner_->scene().roots_.push_back(this);
    if (worldPositionStays) SetPosition(world);
    owner_->refreshActive(newParent == nullptr || newParent->gameObject().activeInHierarchy());
}

std::size_t Transform::GetSiblingIndex() const {
    const auto& siblings = parent_ != nullptr ? parent_->children_ : owner_->scene().Roots();
    return static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), this) -
                                    siblings.begin());
}

void Transform::SetSiblingIndex(std::size_t index) {
    auto& siblings = parent_ != nullptr ? parent_->children_ : owner_->scene().roots_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    siblings.erase(it);
    // The index counts places after the removal: in A B C, moving A to 1 gives B A C. Larger
    // values mean the end.
    index = std::min(index, siblings.size());
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), this);
}

void Transform::SetAsLastSibling() {
    SetSiblingIndex(static_cast<std::size_t>(-1));
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t != nullptr; t = t->parent_)
        if (t == &other) return true;
    return false;
}

}  // namespace lanefall::platform
