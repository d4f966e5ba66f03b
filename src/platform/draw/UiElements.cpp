/*
 * Builds UI components from template nodes and routes pointer presses to buttons. A press goes
 * from a point to the front-most image that catches it (HitTest), then up the parents to a button
 * (ButtonAt), whose bound action Press runs. DispatchPress does this in one go, while
 * PointerButtons splits it into down and up and remembers the held button between frames. The hit
 * test orders canvases the opposite way to drawing, so what is painted last is asked first.
 */
#include "platform/draw/UiElements.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/Log.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Canvas.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/Slider.hpp"
#include "platform/draw/Text.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "platform/scene/SceneHost.hpp"
#include "platform/scene/Templates.hpp"

namespace lanefall::platform {

void Button::Press() {
    if (onPress_) {
        // A copy, so an operation that rebinds its own button finishes safely.
        std::function<void()> action = onPress_;
        action();
        return;
    }
    gameObject().scene().host().log().Error("Button on '" + gameObject().Name() +
                                            "' has no bound operation '" + operation_ + "'");
}

namespace {

// Members of an element's object; anything else is a typo worth failing on.
void onlyMembers(const Json& value, std::initializer_list<const char*> allowed) {
    // Checked before iterating, since the loop and the later member lookups expect an object. An
    // empty allowed list, as the camera uses, accepts only {}.
    if (!value.is_object()) throw std::invalid_argument("expected an object");
    for (auto it = value.begin(); it != value.end(); ++it) {
        bool known = std::any_of(allowed.begin(), allowed.end(),
                                 [&](const char* a) { return it.key() == a; });
        if (!known) throw std::invalid_argument("unknown member '" + it.key() + "'");
    }
}

// Copies an optional member into out. When the key is absent, out keeps what it held, which is how
// the components' own defaults survive; a value of the wrong type throws with the key's name in
// front.
template <typename T>
void readMember(const Json& value, const char* key, T& out) {
    auto it = value.find(key);
    if (it == value.end()) return;
    try {
        out = it->template get<T>();
    } catch (const std::exception& e) {
        throw std::invalid_argument(std::string("'") + key + "': " + e.what());
    }
}

// The new element of type T on the object; an object carries at most one of each.
template <typename T>
T& addElement(GameObject& object, const char* member) {
    // GetComponent returns a single component, so a second one of the same type could be missed by
    // the code that looks elements up.
    if (object.GetComponent<T>() != nullptr)
        throw std::invalid_argument(std::string("the node already has a ") + member);
    return object.AddComponent<T>();
}

// The match is exact and case-sensitive: "Left" is refused rather than falling back to a default.
TextAlignment alignmentOf(const std::string& name) {
    if (name == "left") return TextAlignment::Left;
    if (name == "center") return TextAlignment::Center;
    if (name == "right") return TextAlignment::Right;
    throw std::invalid_argument("'align': expected \"left\", \"center\" or \"right\", not \"" +
                                name + "\"");
}

}  // namespace

void RegisterUiNodeKeys(TemplateLoader& loader) {
    loader.AddNodeKey("canvas", [](GameObject& object, const Json& value) {
        // Member names are checked before the component is added, so a misspelt key fails without
        // touching the object. A value of the wrong type is found only afterwards, when the canvas
        // is already there.
        onlyMembers(value, {"sortOrder", "planeDistance"});
        auto& canvas = addElement<Canvas>(object, "canvas");
        readMember(value, "sortOrder", canvas.sortingOrder);
        readMember(value, "planeDistance", canvas.planeDistance);
    });
    loader.AddNodeKey("camera", [](GameObject& object, const Json& value) {
        onlyMembers(value, {});
        addElement<Camera>(object, "camera");
    });
    loader.AddNodeKey("image", [](GameObject& object, const Json& value) {
        onlyMembers(value, {"color", "sprite", "enabled", "presses", "backdrop"});
        auto& image = addElement<Image>(object, "image");
        readMember(value, "color", image.color);
        readMember(value, "sprite", image.sprite);
        readMember(value, "enabled", image.enabled);
        readMember(value, "presses", image.raycastTarget);
        readMember(value, "backdrop", image.backdrop);
    });
    loader.AddNodeKey("text", [](GameObject& object, const Json& value) {
        onlyMembers(value, {"value", "size", "color", "align"});
        auto& text = addElement<Text>(object, "text");
        readMember(value, "value", text.text);
        readMember(value, "size", text.fontSize);
        readMember(value, "color", text.color);
        // Stays empty when the node has no "align", and the label then keeps its default
        // alignment.
        std::string align;
        readMember(value, "align", align);
        if (!align.empty()) text.alignment = alignmentOf(align);
    });
    loader.AddNodeKey("slider", [](GameObject& object, const Json& value) {
        onlyMembers(value, {"min", "max", "value"});
        // Read into locals first because the slider clamps on each set, so the values cannot be
        // handed over in just any order.
        float min = 0, max = 1, v = 0;
        readMember(value, "min", min);
        readMember(value, "max", max);
        readMember(value, "value", v);
        auto& slider = addElement<Slider>(object, "slider");
        // The range must be set before the value. For min 10, max 20, value 15, the first call
        // lifts the value to 10, the second keeps it and the third stores 15; setting 15 first
        // would clamp it to the default maximum of 1 and lose it.
        slider.SetMinValue(min);
        slider.SetMaxValue(max);
        slider.SetValue(v);
    });
    loader.AddNodeKey("button", [](GameObject& object, const Json& value) {
        // The type is tested first, so get<std::string> runs only on a string. An empty name is
        // refused because it could not identify an operation.
        if (!value.is_string() || value.get<std::string>().empty())
            throw std::invalid_argument("expected the name of an operation");
        addElement<Button>(object, "button").SetOperation(value.get<std::string>());
    });
}

namespace {

// Uses absolute sizes, so a mirrored object can still be hit. Edges count as inside: a width of
// 100 centred on 0 holds x = 50. An object with zero width or height holds nothing, not even its
// own centre.
bool holds(const Transform& t, Vector2 p) {
    Vector3 centre = t.position();
    Vector3 scale = t.lossyScale();
    float w = std::abs(t.sizeDelta.x * scale.x);
    float h = std::abs(t.sizeDelta.y * scale.y);
    return w > 0 && h > 0 && std::abs(p.x - centre.x) <= w / 2 && std::abs(p.y - centre.y) <= h / 2;
}

// A canvas that is switched off does not count, so images below it are tested as part of the
// enclosing canvas.
bool ownsCanvas(const GameObject& o) {
    const Canvas* c = o.GetComponent<Canvas>();
    return c != nullptr && c->IsActiveAndEnabled();
}

// Pre-order is drawing order, so the last hit is the front-most one.
void frontMost(const GameObject& o, const GameObject& canvasObject, Vector2 p, Image*& hit) {
    // Ends the whole branch: children of an inactive object cannot be hit either. A disabled
    // image, by contrast, is only passed over itself and its children are still tested.
    if (!o.activeInHierarchy()) return;
    if (&o != &canvasObject && ownsCanvas(o)) return;  // a nested canvas is tested on its own
    if (auto* image = o.GetComponent<Image>(); image != nullptr && image->raycastTarget &&
                                               image->IsActiveAndEnabled() &&
                                               holds(o.transform(), p))
        hit = image;
    for (const Transform* child : o.transform().children())
        frontMost(child->gameObject(), canvasObject, p, hit);
}

// A canvas with its place in hierarchy pre-order, needed because std::sort does not keep equal
// elements in their original order.
struct CanvasEntry {
    Canvas* canvas;
    std::size_t order;
};

// Appends to out and numbers the canvases by its current size, so the list must be empty before
// the first root for the numbers to start at 0.
void findCanvases(const GameObject& o, std::vector<CanvasEntry>& out) {
    if (!o.activeInHierarchy()) return;
    for (const auto& c : o.Components())
        if (auto* canvas = dynamic_cast<Canvas*>(c.get());
            canvas != nullptr && canvas->IsActiveAndEnabled())
            out.push_back({canvas, out.size()});
    for (const Transform* child : o.transform().children()) findCanvases(child->gameObject(), out);
}

}  // namespace

Image* HitTest(const Scene& scene, Vector2 point) {
    // Presses and the drivers' looks come every frame: the list's storage is kept.
    static thread_local std::vector<CanvasEntry> canvases;
    // The vector outlives the call and still holds the previous call's pointers, which may be
    // stale by now; they are dropped before anything reads them.
    canvases.clear();
    for (const Transform* root : scene.Roots()) findCanvases(root->gameObject(), canvases);
    // Highest sort order first; of equal ones, the later drawn is on top.
    std::sort(canvases.begin(), canvases.end(), [](const CanvasEntry& a, const CanvasEntry& b) {
        if (a.canvas->sortingOrder != b.canvas->sortingOrder)
            return a.canvas->sortingOrder > b.canvas->sortingOrder;
        return a.order > b.order;
    });
    // The first canvas with a hit settles the press. An image that catches presses therefore
    // shields the canvases beneath it even when no button belongs to it, while a canvas without a
    // hit lets the press through.
    for (const CanvasEntry& e : canvases) {
        Image* hit = nullptr;
        frontMost(e.canvas->gameObject(), e.canvas->gameObject(), point, hit);
        if (hit != nullptr) return hit;
    }
    return nullptr;
}

Button* ButtonAt(const Scene& scene, Vector2 point) {
    Image* hit = HitTest(scene, point);
    if (hit == nullptr) return nullptr;
    // Starts at the image's own object, so the button may sit beside the image or on a parent, as
    // with an icon inside a larger button. A disabled button is skipped and the search goes on
    // upwards.
    for (Transform* t = &hit->transform(); t != nullptr; t = t->parent()) {
        auto* button = t->gameObject().GetComponent<Button>();
        if (button != nullptr && button->IsActiveAndEnabled()) return button;
    }
    return nullptr;
}

Button* DispatchPress(const Scene& scene, Vector2 point) {
    Button* button = ButtonAt(scene, point);
    if (button != nullptr) button->Press();
    return button;
}

// The raw pointer is handed out only while its object lives. The lock fails once the object is
// freed, and IsDestroyed covers an object that something still keeps in memory after its
// destruction. The button itself is not touched to find out.
Button* PointerButtons::ref::get() const {
    std::shared_ptr<GameObject> o = object.lock();
    return o == nullptr || o->IsDestroyed() ? nullptr : button;
}

// Both fields change together, so the weak reference tells about the very object that carries the
// stored button.
void PointerButtons::ref::set(Button* b) {
    button = b;
    object = b != nullptr ? b->gameObject().WeakRef() : std::weak_ptr<GameObject>{};
}

Button* PointerButtons::Hovered() const {
    return hovered_.get();
}

Button* PointerButtons::Held() const {
    return held_.get();
}

void PointerButtons::down(const Scene& scene, Vector2 at) {
    Button* button = ButtonAt(scene, at);
    // Each new press drops the earlier hold, even when it lands on no button. It happens before
    // Press, so an action run from here sees nothing held.
    held_.set(nullptr);
    if (button == nullptr) return;
    // Such a button is not stored as held, so the release that follows does not press it a second
    // time.
    if (button->actOnDown) {
        button->Press();
        return;
    }
    held_.set(button);
}

void PointerButtons::up(const Scene& scene, Vector2 at) {
    // Read and cleared before acting, so the hold is over by the time the action runs, whatever it
    // does to the scene. The result is null if the button's object was destroyed in the meantime.
    Button* held = held_.get();
    held_.set(nullptr);
    // Looked up again: the scene may have changed while the pointer was down.
    if (held != nullptr && ButtonAt(scene, at) == held) held->Press();
}

void PointerButtons::Step(const Scene& scene, const Input& input) {
    for (const InputEvent& e : input.Events()) {
        switch (e.kind) {
            // A complete tap at one point. An ordinary button is held by the first call and
            // pressed by the second; one that acts on down is pressed by the first, and the second
            // finds nothing held.
            case InputEvent::Kind::Pointer:
                down(scene, e.at);
                up(scene, e.at);
                break;
            case InputEvent::Kind::PointerDown:
                down(scene, e.at);
                break;
            case InputEvent::Kind::PointerUp:
                up(scene, e.at);
                break;
            case InputEvent::Kind::PointerLeave:
                held_.set(nullptr);  // let go somewhere else: nothing acts
                break;
            default:
                break;
        }
    }
    // Hover is worked out after the events, so it reflects any change their actions made to the
    // scene. Without a pointer position nothing is hovered.
    const std::optional<Vector2> at = input.PointerPosition();
    Button* over = at ? ButtonAt(scene, *at) : nullptr;
    Button* held = held_.get();
    // With A held and the pointer moved onto B, neither is hovered; moving back onto A makes it
    // hovered again. With nothing held, whatever lies under the pointer counts.
    hovered_.set(held == nullptr || over == held ? over : nullptr);
}

}  // namespace lanefall::platform
