#pragma once

#include <memory>

#include "platform/audio/AudioDevice.hpp"

namespace lanefall::platform {

struct OpenALState;

// Sound through OpenAL, as the desktop's OpenAL Soft and the page's OpenAL over Web Audio both
// play it: one AL source per voice; a decoded clip in one AL buffer while a voice holds it;
// where the device streams, a streamed or stretched clip through a short queue of blocks that
// a feeder thread of the device refills. OpenAL mixes on its own, so Update has nothing to do.
// What each device does its own way it says when it opens (OpenALOptions).
class OpenALDevice : public AudioDevice {
  public:
    ~OpenALDevice() override;
    OpenALDevice(const OpenALDevice&) = delete;
    OpenALDevice& operator=(const OpenALDevice&) = delete;

    std::unique_ptr<AudioVoice> CreateVoice() override;
    void Update(float) override {}
    void Pause() override;
    void Resume() override;
    bool IsPaused() const override;
    bool KeepsOwnTime() const override { return true; }
    bool StretchesTempo() const override;

  protected:
    explicit OpenALDevice(std::shared_ptr<OpenALState> state);
    OpenALState& state() const { return *state_; }

  private:
    // Shared with the voices, so a voice left behind finds the device closed.
    std::shared_ptr<OpenALState> state_;
};

}  // namespace lanefall::platform
