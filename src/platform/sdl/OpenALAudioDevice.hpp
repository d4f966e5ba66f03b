#pragma once

#include <memory>
#include <string>

#include "platform/AudioDevice.hpp"

namespace lanefall::platform {

// The sound card, through OpenAL Soft: one AL source per voice, one AL buffer per clip while
// a voice holds it. OpenAL mixes on its own thread, so Update has nothing to do.
class OpenALAudioDevice final : public AudioDevice {
  public:
    // The default output device, or null with the reason in `why` when none opens (no sound
    // card, a server, CI).
    static std::unique_ptr<OpenALAudioDevice> Open(std::string& why);

    ~OpenALAudioDevice() override;
    OpenALAudioDevice(const OpenALAudioDevice&) = delete;
    OpenALAudioDevice& operator=(const OpenALAudioDevice&) = delete;

    std::string Name() const override;
    std::unique_ptr<AudioVoice> CreateVoice() override;
    void Update(float) override {}
    void Pause() override;
    void Resume() override;
    bool IsPaused() const override;

    struct State;

  private:
    explicit OpenALAudioDevice(std::shared_ptr<State> state);
    // Shared with the voices, so a voice left behind finds the device closed.
    std::shared_ptr<State> state_;
};

}  // namespace lanefall::platform
