/*
 * Hands out scripted frame times in order, each once; a target rate of zero or less counts as 60.
 */
#include "platform/time/Clock.hpp"

namespace lanefall::platform {

float VirtualClock::NextFrameTime(int targetFrameRate) {
    if (!script_.empty()) {
        float t = script_.front();
        script_.pop_front();
        return t;
    }
    if (fixed_) return *fixed_;
    return 1.0f / static_cast<float>(targetFrameRate > 0 ? targetFrameRate : 60);
}

}  // namespace lanefall::platform
