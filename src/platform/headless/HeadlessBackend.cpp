/*
 * Plays scripted input back by poll number: each poll applies that frame's pointer events before
 * its key events, then erases both entries so they are delivered once.
 */
#include "platform/headless/HeadlessBackend.hpp"

namespace lanefall::platform {

void HeadlessBackend::PollInput(Input& input) {
    // Counted before either lookup, so the first poll reads the entries for frame 1.
    ++polled_;
    if (auto p = pointerScript_.find(polled_); p != pointerScript_.end()) {
        for (const InputEvent& e : p->second) input.Apply(e);
        pointerScript_.erase(p);
    }
    auto it = script_.find(polled_);
    if (it == script_.end()) return;
    for (const KeyEvent& e : it->second) {
        if (e.down)
            input.Press(e.key, e.early);
        else
            input.Release(e.key);
    }
    script_.erase(it);
}

}  // namespace lanefall::platform
