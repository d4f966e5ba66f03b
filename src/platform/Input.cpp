#include "platform/Input.hpp"

namespace lanefall::platform {

void Input::BeginFrame() {
    down_.fill(false);
    up_.fill(false);
    presses_.clear();
}

void Input::Press(Key key) {
    if (!held_[index(key)]) down_[index(key)] = true;
    held_[index(key)] = true;
}

void Input::Release(Key key) {
    if (held_[index(key)]) up_[index(key)] = true;
    held_[index(key)] = false;
}

}  // namespace lanefall::platform
