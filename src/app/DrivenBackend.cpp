/*
 * Gathers one frame's input from a script, or from the inner backend and then the drivers, and
 * records the outcome.
 */
#include "app/DrivenBackend.hpp"

#include "platform/Engine.hpp"

namespace lanefall {

using platform::InputEvent;

void DrivenBackend::PollInput(platform::Input& input) {
    const std::uint64_t frame = engine_ != nullptr ? engine_->FrameCount() : 0;
    if (script_) {
        // The person's events go into a separate input, which the game never reads.
        ignored_.BeginFrame();
        inner_.PollInput(ignored_);
        if (const auto* events = script_->At(frame))
            for (const InputEvent& e : *events) input.Apply(e);
    } else {
        inner_.PollInput(input);
        if (engine_ != nullptr)
            for (Driver* d : drivers_) d->Drive(*engine_, queue_);
        queue_.Deliver(input);
    }
    // Read after both branches, so drivers' and replayed events are recorded too, under the frame
    // they arrived in.
    if (recorder_ != nullptr)
        for (const InputEvent& e : input.Events()) recorder_->Write(frame, e);
}

}  // namespace lanefall
