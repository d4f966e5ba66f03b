#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/base/Math.hpp"

namespace lanefall::platform {

class GameObject;

// Place of a scene object in its parent: local position, scale, euler rotation in degrees and,
// for UI rectangles, a size. UI positions are relative to the parent's centre, y up. The
// hierarchy (parent, ordered children) lives here.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }

    Vector3 localPosition{};
    Vector3 localScale{1, 1, 1};
    Vector3 localEulerAngles{};
    Vector2 sizeDelta{};  // rectangle size; zero for objects that are not UI
    // A turn in three dimensions, kept apart from the euler angles: the flat renderer draws
    // localEulerAngles.z only and ignores this.
    Quaternion localRotation{};

    // Position in the scene: parents' positions and scales applied (rotation is not composed;
    // nothing in the game rotates a parent of positioned children).
    Vector3 position() const;
    void SetPosition(Vector3 world);
    Vector3 lossyScale() const;
    // localRotation with the parents' turns applied.
    Quaternion rotation() const;
    void SetRotation(Quaternion world);

    Transform* parent() const { return parent_; }
    // Moves this object under a new parent (null: the scene root), as its last child.
    void SetParent(Transform* newParent, bool worldPositionStays = false);

    std::size_t childCount() const { return children_.size(); }
    Transform* GetChild(std::size_t index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Room for this many children, for a holder that pooled objects come and go under.
    void ReserveChildren(std::size_t count) { children_.reserve(count); }
    // Finds a descendant by a path of names separated by '/'.
    Transform* Find(std::string_view path) const;

    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    bool IsChildOf(const Transform& other) const;

  private:
    friend class GameObject;
    friend class Scene;
    void detach();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

using RectTransform = Transform;

}  // namespace lanefall::platform
