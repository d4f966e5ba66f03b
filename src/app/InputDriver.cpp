/*
 * Passes queued driver input on to the engine's input once per frame.
 */
#include "app/InputDriver.hpp"

namespace lanefall {

using platform::InputEvent;

void InputQueue::Deliver(platform::Input& input) {
    // Releases go first, so a key tapped in consecutive frames goes up before it goes down again.
    for (platform::Key key : release_) input.Release(key);
    release_.clear();
    for (const InputEvent& e : pending_) {
        input.Apply(e);
        if (e.kind == InputEvent::Kind::Press) release_.push_back(e.key);
    }
    pending_.clear();
}

}  // namespace lanefall
