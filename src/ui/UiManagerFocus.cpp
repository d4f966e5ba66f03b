// The keyboard focus of the menus, and the marks that show it.
#include <algorithm>
#include <cmath>

#include "platform/Engine.hpp"
#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/UiElements.hpp"
#include "platform/scene/GameObject.hpp"
#include "platform/scene/Scene.hpp"
#include "ui/UiManager.hpp"
#include "ui/UiParent.hpp"

namespace lanefall {

using platform::Button;
using platform::GameObject;
using platform::Key;
using platform::Transform;
using platform::Vector2;
using platform::Vector3;

namespace {

constexpr float kRingThickness = 8;
constexpr float kRingMargin = 10;

Vector2 centreOf(const Button& button) {
    const Vector3 p = button.transform().position();
    return {p.x, p.y};
}

bool below(const Transform& node, const Transform& top) {
    for (const Transform* t = &node; t != nullptr; t = t->parent())
        if (t == &top) return true;
    return false;
}

}  // namespace

bool UiManager::Pressable(const Button& button) {
    if (!button.IsActiveAndEnabled() || !button.gameObject().activeInHierarchy()) return false;
    const auto* image = button.gameObject().GetComponent<platform::Image>();
    return image == nullptr || (image->enabled && image->raycastTarget);
}

GameObject& UiManager::makeMark(const char* name, platform::Color color, bool ring) {
    GameObject& mark = engine().scene().CreateObject(name, &transform());
    // A ring is four bars round the button, lined inside with four dark ones so that it shows
    // on light panels as on the dark backdrop; a shade is one rectangle over the button.
    const int parts = ring ? 8 : 1;
    for (int i = 0; i < parts; ++i) {
        GameObject& part = engine().scene().CreateRect(ring ? "Ring" : "Shade", mark, {}, {});
        auto& image = part.AddComponent<platform::Image>();
        image.color = i < 4 ? color : platform::Color{0.08f, 0.08f, 0.11f, 0.9f};
        image.raycastTarget = false;
    }
    mark.SetActive(false);
    return mark;
}

void UiManager::placeMark(GameObject& mark, const Button& on, UiParent& menu, float margin,
                          bool ring) {
    Transform& t = mark.transform();
    Transform& root = menu.transform();
    if (t.parent() != &root) t.SetParent(&root);
    // Drawn last in the menu's canvas: over the button and its label.
    if (root.children().back() != &t) t.SetAsLastSibling();
    if (!mark.activeSelf()) mark.SetActive(true);
    const Transform& b = on.transform();
    const Vector3 bs = b.lossyScale(), rs = root.lossyScale();
    const float sx = rs.x != 0 ? bs.x / rs.x : 1, sy = rs.y != 0 ? bs.y / rs.y : 1;
    const float w = std::abs(b.sizeDelta.x * sx) + 2 * margin;
    const float h = std::abs(b.sizeDelta.y * sy) + 2 * margin;
    t.localScale = {1, 1, 1};
    t.SetPosition(b.position());
    const auto& parts = t.children();
    if (!ring) {
        parts[0]->localPosition = {};
        parts[0]->sizeDelta = {w, h};
        return;
    }
    // Bars of thickness k just outside a width x height rectangle.
    auto frame = [&parts](std::size_t first, float width, float height, float k) {
        parts[first]->localPosition = {0, (height + k) / 2, 0};
        parts[first]->sizeDelta = {width + 2 * k, k};
        parts[first + 1]->localPosition = {0, -(height + k) / 2, 0};
        parts[first + 1]->sizeDelta = {width + 2 * k, k};
        parts[first + 2]->localPosition = {-(width + k) / 2, 0, 0};
        parts[first + 2]->sizeDelta = {k, height};
        parts[first + 3]->localPosition = {(width + k) / 2, 0, 0};
        parts[first + 3]->sizeDelta = {k, height};
    };
    const float inner = kRingThickness / 2;
    frame(4, w - 2 * inner, h - 2 * inner, inner);
    frame(0, w, h, kRingThickness);
}

// Whether a press at the button's centre reaches it, not something drawn over it (the pause
// panel over the play screen's own pause button).
bool UiManager::reachable(const Button& button) const {
    const platform::Image* hit = platform::HitTest(engine().scene(), centreOf(button));
    for (const Transform* t = hit != nullptr ? &hit->transform() : nullptr; t != nullptr;
         t = t->parent())
        if (const auto* b = t->gameObject().GetComponent<Button>();
            b != nullptr && b->IsActiveAndEnabled())
            return b == &button;
    return false;
}

void UiManager::collectFocusable(const GameObject& object) {
    if (!object.activeInHierarchy()) return;
    if (const auto* button = object.GetComponent<Button>();
        button != nullptr && !button->actOnDown && Pressable(*button) && reachable(*button))
        focusable_.push_back(const_cast<Button*>(button));
    for (const Transform* child : object.transform().children())
        collectFocusable(child->gameObject());
}

Button* UiManager::focusedIn(const UiParent& menu) const {
    const std::shared_ptr<GameObject> object = focusObject_.lock();
    if (object == nullptr || object->IsDestroyed() || focusButton_ == nullptr) return nullptr;
    if (!Pressable(*focusButton_) || !below(focusButton_->transform(), menu.transform()))
        return nullptr;
    return focusButton_;
}

Button* UiManager::FocusedButton() const {
    if (!keyboardFocus_ || openMenu.empty()) return nullptr;
    return focusedIn(*openMenu.back());
}

void UiManager::setFocus(Button* button) {
    focusButton_ = button;
    focusObject_ = button != nullptr ? button->gameObject().WeakRef() : std::weak_ptr<GameObject>{};
}

void UiManager::moveFocus(UiParent& menu, Key key, bool back) {
    focusable_.clear();
    collectFocusable(menu.gameObject());
    if (focusable_.empty()) return;
    // Reading order: rows from the top, each from the left.
    std::sort(focusable_.begin(), focusable_.end(), [](const Button* a, const Button* b) {
        const Vector2 pa = centreOf(*a), pb = centreOf(*b);
        const float ya = std::round(pa.y), yb = std::round(pb.y);
        return ya != yb ? ya > yb : pa.x < pb.x;
    });
    Button* current = focusedIn(menu);
    if (current == nullptr) {
        setFocus(focusable_.front());
        return;
    }
    if (key == Key::Tab) {
        auto it = std::find(focusable_.begin(), focusable_.end(), current);
        auto index = static_cast<std::size_t>(it - focusable_.begin());
        const std::size_t n = focusable_.size();
        setFocus(focusable_[back ? (index + n - 1) % n : (index + 1) % n]);
        return;
    }
    const Vector2 dir = key == Key::Up     ? Vector2{0, 1}
                        : key == Key::Down ? Vector2{0, -1}
                        : key == Key::Left ? Vector2{-1, 0}
                                           : Vector2{1, 0};
    const Vector2 from = centreOf(*current);
    Button* best = nullptr;
    float bestScore = 0;
    for (Button* candidate : focusable_) {
        if (candidate == current) continue;
        const Vector2 c = centreOf(*candidate);
        const float dx = c.x - from.x, dy = c.y - from.y;
        const float ahead = dx * dir.x + dy * dir.y;
        if (ahead <= 1) continue;
        // Straight ahead wins over nearer but off to the side.
        const float score = ahead + 2 * std::abs(dx * dir.y - dy * dir.x);
        if (best == nullptr || score < bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    if (best != nullptr) setFocus(best);
}

void UiManager::stepShade(UiParent* top) {
    if (shade_ == nullptr) return;
    const platform::PointerButtons& pointer = engine().pointerButtons();
    // A held button looks pressed only while the pointer is still over it.
    Button* held = pointer.Held();
    Button* on = pointer.Hovered();
    if (on == nullptr || top == nullptr || on->actOnDown || !Pressable(*on) ||
        !below(on->transform(), top->transform())) {
        if (shade_->activeSelf()) shade_->SetActive(false);
        return;
    }
    placeMark(*shade_, *on, *top, 0, false);
    auto* image = shade_->transform().children()[0]->gameObject().GetComponent<platform::Image>();
    image->color = held != nullptr ? platform::Color{0.05f, 0.05f, 0.08f, 0.3f}
                                   : platform::Color{1, 1, 1, 0.18f};
    // The button's own shape (its rounded sprite), not a rectangle round it.
    const auto* own = on->gameObject().GetComponent<platform::Image>();
    if (own != nullptr && image->sprite != own->sprite) image->sprite = own->sprite;
}

void UiManager::stepFocus() {
    const platform::Input& input = engine().input();
    UiParent* top = openMenu.empty() ? nullptr : openMenu.back();
    stepShade(top);
    // As for Esc, only what a press could do: the buttons' own images say whether they take
    // presses now (a menu flying in does not).
    const bool keys = top != nullptr && top->TakesMenuKeys();
    if (!input.PointerPresses().empty()) keyboardFocus_ = false;
    if (keys) {
        const bool back = input.GetKey(Key::LeftShift) || input.GetKey(Key::RightShift);
        for (Key key : {Key::Tab, Key::Up, Key::Down, Key::Left, Key::Right}) {
            if (!input.GetKeyDown(key)) continue;
            // The first press shows where the focus is; the next ones move it.
            if (keyboardFocus_) moveFocus(*top, key, back);
            keyboardFocus_ = true;
            break;
        }
        if (input.GetKeyDown(Key::Return) || input.GetKeyDown(Key::Space)) {
            if (Button* focused = keyboardFocus_ ? focusedIn(*top) : nullptr) {
                focused->Press();
                return;
            }
            keyboardFocus_ = true;
        }
    }
    Button* shown = keys && keyboardFocus_ ? focusedIn(*top) : nullptr;
    if (keys && keyboardFocus_ && shown == nullptr) {
        // The menu on top changed, or the focused button went away: its first one instead.
        moveFocus(*top, Key::Tab, false);
        shown = focusedIn(*top);
    }
    if (focusRing_ == nullptr) return;
    if (shown != nullptr)
        placeMark(*focusRing_, *shown, *top, kRingMargin, true);
    else if (focusRing_->activeSelf())
        focusRing_->SetActive(false);
}

}  // namespace lanefall
