#include "app/SceneView.hpp"

#include "platform/draw/Button.hpp"
#include "platform/draw/Image.hpp"
#include "platform/draw/UiElements.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall::view {

UiParent* TopMenu() {
    UiManager* ui = Manager::UI();
    if (ui == nullptr || ui->OpenMenus().empty()) return nullptr;
    return ui->OpenMenus().back();
}

platform::Button* FindButton(const platform::GameObject& root, std::string_view operation) {
    // Drivers look every frame: walked in place rather than gathered into a list.
    for (const auto& c : root.Components())
        if (auto* b = dynamic_cast<platform::Button*>(c.get());
            b != nullptr && b->operation() == operation && b->IsActiveAndEnabled())
            return b;
    for (const platform::Transform* child : root.transform().children())
        if (child->gameObject().activeSelf())
            if (platform::Button* b = FindButton(child->gameObject(), operation)) return b;
    return nullptr;
}

namespace {

// The button a press at this point reaches: the nearest one at or above the image it lands on.
const platform::Button* reached(const platform::Scene& scene, platform::Vector2 at) {
    const platform::Image* hit = platform::HitTest(scene, at);
    for (const platform::Transform* t = hit != nullptr ? &hit->transform() : nullptr; t != nullptr;
         t = t->parent()) {
        if (const auto* b = t->gameObject().GetComponent<platform::Button>();
            b != nullptr && b->IsActiveAndEnabled())
            return b;
    }
    return nullptr;
}

}  // namespace

std::optional<platform::Vector2> PressPoint(const platform::Scene& scene,
                                            const platform::Button& button) {
    const platform::Transform& t = button.transform();
    const platform::Vector3 scale = t.lossyScale();
    const float w = t.sizeDelta.x * scale.x, h = t.sizeDelta.y * scale.y;
    if (w == 0 || h == 0) return std::nullopt;
    const platform::Vector3 centre = t.position();
    // The centre first; then up and down the rectangle, for a tall one that something crosses.
    for (float f : {0.0f, -0.4f, 0.4f, -0.3f, 0.3f, -0.2f, 0.2f, -0.1f, 0.1f}) {
        platform::Vector2 at{centre.x, centre.y + f * h};
        if (reached(scene, at) == &button) return at;
    }
    return std::nullopt;
}

}  // namespace lanefall::view
