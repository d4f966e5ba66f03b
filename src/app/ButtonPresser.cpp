/*
 * Holds a press back until two looks in a row find the same button unmoved, then queues the point
 * to press.
 */
#include "app/ButtonPresser.hpp"

#include "app/SceneView.hpp"
#include "platform/draw/Button.hpp"
#include "platform/scene/GameObject.hpp"

namespace lanefall {

bool ButtonPresser::Press(const platform::Scene& scene, const platform::Button* button,
                          InputQueue& input) {
    if (button == nullptr) {
        last_ = nullptr;
        return false;
    }
    const platform::Vector3 at = button->transform().position();
    const platform::Vector3 size = button->transform().lossyScale();
    // Scale is added to position so that growing in place counts as moving: x 10 with scale 0.5,
    // then 0.6, gives 10.5, then 10.6.
    const platform::Vector3 look{at.x + size.x, at.y + size.y, 0};
    const bool still = button == last_ && look.x == at_.x && look.y == at_.y;
    last_ = button;
    at_ = look;
    if (!still) return false;
    std::optional<platform::Vector2> point = view::PressPoint(scene, *button);
    if (!point) return false;
    input.Point(*point);
    last_ = nullptr;  // the next press waits for another still look
    return true;
}

}  // namespace lanefall
