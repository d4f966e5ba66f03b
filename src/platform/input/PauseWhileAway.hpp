#pragma once

namespace lanefall::platform {

class AudioDevice;
class Input;

// The window or page went away (focus lost, minimised, hidden) or came back: `paused` is the
// backend's clock flag; on the way out the audio pauses and held keys are let go, since their
// key-up events never arrive; on the way back the audio resumes. Nothing happens when `away`
// is what `paused` already says.
void PauseWhileAway(bool& paused, bool away, AudioDevice& audio, Input& input);

}  // namespace lanefall::platform
