#include "gameplay/PlayMenu.hpp"
#include "platform/Engine.hpp"
#include "platform/input/Input.hpp"

namespace lanefall {

void PlayMenu::MoveTarget(bool goRight) {
    marker_.MoveTarget(goRight);
}

void PlayMenu::MoveTargetDouble(bool goRight) {
    marker_.MoveTargetDouble(goRight);
}

void PlayMenu::MoveTargetPoint(int point, bool) {
    marker_.MoveTargetPoint(point);
}

void PlayMenu::MoveTargetPoint(int point) {
    marker_.MoveTargetPoint(point);
}

void PlayMenu::TapLane(int point) {
    marker_.TapLane(point);
}

void PlayMenu::readKeys() {
    const platform::Input& input = engine().input();
    // A slide that a key starts is judged at the key's own moment.
    marker_.PressEarly(input.ActionDownEarly(platform::Action::MoveLeft));
    if (input.GetActionDown(platform::Action::MoveLeft)) MoveTarget(false);
    marker_.PressEarly(input.ActionDownEarly(platform::Action::MoveRight));
    if (input.GetActionDown(platform::Action::MoveRight)) MoveTarget(true);
    if (input.GetActionDown(platform::Action::Hit))
        UseButton(input.ActionDownEarly(platform::Action::Hit));
    if (input.GetActionDown(platform::Action::QuickRestart)) {
        QuickRestart();
        return;
    }
    // The template's own keys (lane jumps, double moves, A and D) yield to a key the player
    // bound to an action.
    for (const keyCodeInfo& entry : allKeyCode)
        if (input.GetKeyDown(entry.thisKey) && entry.MoveDirection &&
            !input.Bindings().ActionOf(entry.thisKey)) {
            marker_.PressEarly(input.KeyDownEarly(entry.thisKey));
            entry.MoveDirection();
        }
    marker_.PressEarly(0);
}

}  // namespace lanefall
