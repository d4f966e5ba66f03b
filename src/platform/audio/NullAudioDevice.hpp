#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioDevice.hpp"

namespace lanefall::platform {

// Plays nothing, but keeps time: a playing voice advances by frame time × pitch, a voice that
// does not loop stops at its clip's end, a looping one wraps. Deterministic, for tests and
// for machines without a sound card.
class NullAudioDevice final : public AudioDevice {
  public:
    NullAudioDevice() = default;
    ~NullAudioDevice() override;
    NullAudioDevice(const NullAudioDevice&) = delete;
    NullAudioDevice& operator=(const NullAudioDevice&) = delete;

    std::string Name() const override { return "null"; }
    std::unique_ptr<AudioVoice> CreateVoice() override;
    void Update(float deltaTime) override;
    void Pause() override { paused_ = true; }
    void Resume() override { paused_ = false; }
    bool IsPaused() const override { return paused_; }

    std::size_t VoiceCount() const { return voices_.size(); }

  private:
    class Voice;
    friend class Voice;
    std::vector<Voice*> voices_;
    bool paused_ = false;
};

}  // namespace lanefall::platform
