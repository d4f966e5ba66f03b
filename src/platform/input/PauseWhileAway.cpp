/*
 * Compares the new state with the flag before acting, so repeated reports of the same state change
 * nothing.
 */
#include "platform/input/PauseWhileAway.hpp"

#include "platform/audio/AudioDevice.hpp"
#include "platform/input/Input.hpp"

namespace lanefall::platform {

void PauseWhileAway(bool& paused, bool away, AudioDevice& audio, Input& input) {
    if (away == paused) return;
    paused = away;
    if (away) {
        audio.Pause();
        // Each held key leaves an up flag and a Release event, just as if the player had let go.
        input.ReleaseAll();
    } else {
        audio.Resume();
    }
}

}  // namespace lanefall::platform
