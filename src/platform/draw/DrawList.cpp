/*
 * Flattens the scene's hierarchy into a list ordered for painting. Build runs in two passes:
 * findCanvases walks down from the roots and records the canvases, then, once these are sorted,
 * collect walks each canvas's own subtree and appends its visible elements. Both walks stop at an
 * inactive object, which hides everything below it. The entries are plain pointers into the scene,
 * so the list has to be rebuilt after elements are removed and before it is read again.
 */
#include "platform/draw/DrawList.hpp"

#include <algorithm>
#include <cmath>

#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/ParticleEffect.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"

namespace lanefall::platform {

// The cast is unchecked, here and in the three accessors below: the caller must have looked at
// kind first, since reading an item as another type is undefined behaviour.
const Image& DrawList::Item::image() const {
    return static_cast<const Image&>(*element);
}
const Slider& DrawList::Item::slider() const {
    return static_cast<const Slider&>(*element);
}
const Text& DrawList::Item::text() const {
    return static_cast<const Text&>(*element);
}
const ParticleEffect& DrawList::Item::particles() const {
    return static_cast<const ParticleEffect&>(*element);
}

namespace {

const Canvas* canvasOf(const GameObject& o) {
    const Canvas* c = o.GetComponent<Canvas>();
    return c != nullptr && c->IsActiveAndEnabled() ? c : nullptr;
}

}  // namespace

void DrawList::Build(const Scene& scene) {
    canvases_.clear();
    items_.clear();
    for (const Transform* root : scene.Roots()) findCanvases(root->gameObject());
    // Not stable_sort: it may allocate, and the discovery index already breaks ties.
    std::sort(canvases_.begin(), canvases_.end(), [](const CanvasEntry& a, const CanvasEntry& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder)
            return a.canvas->sortingOrder < b.canvas->sortingOrder;
        return a.found < b.found;
    });
    for (const CanvasEntry& e : canvases_) {
        const GameObject& object = e.canvas->gameObject();
        // Only the parents are summed here because collect adds the object's own angle. A canvas
        // turned 10 degrees under a parent turned 20 starts with 20 and is listed with 30.
        float rotation = 0;
        for (const Transform* t = object.transform().parent(); t != nullptr; t = t->parent())
            rotation += t->localEulerAngles.z;
        collect(object, object, *e.canvas, rotation);
    }
}

void DrawList::findCanvases(const GameObject& object) {
    if (!object.activeInHierarchy()) return;
    // The list's size before the insertion serves as the discovery index: 0 for the first canvas,
    // 1 for the next.
    for (const auto& c : object.Components())
        if (const auto* canvas = dynamic_cast<const Canvas*>(c.get());
            canvas != nullptr && canvas->enabled)
            canvases_.push_back({canvas, canvases_.size()});
    for (const Transform* child : object.transform().children()) findCanvases(child->gameObject());
}

void DrawList::collect(const GameObject& object, const GameObject& canvasObject,
                       const Canvas& canvas, float rotation) {
    if (!object.activeInHierarchy()) return;
    // The canvas's own object has to pass, or nothing would be collected. A nested canvas that is
    // switched off does not end the walk, so its subtree is drawn with the outer canvas.
    if (&object != &canvasObject && canvasOf(object) != nullptr) return;
    const Transform& t = object.transform();
    rotation += t.localEulerAngles.z;
    Vector3 position = t.position();
    Vector3 scale = t.lossyScale();
    // One item is filled per object and copied into the list for each element. The size drops the
    // sign of a mirroring scale while the scale keeps it: width 100 at scale -1 gives size 100,
    // scale -1.
    Item item{Kind::Image,
              nullptr,
              &canvas,
              {position.x, position.y},
              {std::abs(t.sizeDelta.x * scale.x), std::abs(t.sizeDelta.y * scale.y)},
              {scale.x, scale.y},
              rotation};
    auto add = [&](Kind kind, const Component* element) {
        if (element == nullptr || !element->enabled) return;
        item.kind = kind;
        item.element = element;
        items_.push_back(item);
    };
    add(Kind::Image, object.GetComponent<Image>());
    add(Kind::Slider, object.GetComponent<Slider>());
    add(Kind::Text, object.GetComponent<Text>());
    if (const auto* effect = object.GetComponent<ParticleEffect>();
        effect != nullptr && effect->isPlaying())
        add(Kind::Particles, effect);
    // The angle is passed by value, so one child's turn does not leak into its siblings.
    for (const Transform* child : t.children())
        collect(child->gameObject(), canvasObject, canvas, rotation);
}

}  // namespace lanefall::platform
