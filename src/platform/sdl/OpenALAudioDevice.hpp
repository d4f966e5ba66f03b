#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioDevice.hpp"

namespace lanefall::platform {

// The sound card, through OpenAL Soft: one AL source per voice; a decoded clip in one AL
// buffer while a voice holds it, a streamed clip through a short queue of blocks that a
// feeder thread of the device refills. OpenAL mixes on its own thread, so Update has nothing
// to do, and positions come with the output latency where OpenAL Soft reports it.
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
    bool KeepsOwnTime() const override { return true; }
    // The reported latency, plus the error a measurement of sync injects to see itself
    // (LANEFALL_TEST_LATENCY_ERROR_MS); 0 when the device reports none.
    double OutputLatency() const override;

    // Name, rate, mixing period and output latency, for the log.
    std::string Describe() const;
    // Seconds the device reports between mixing a sample and playing it, as it reports them;
    // -1 when unknown.
    double Latency() const;
    // Seconds of sound the device has mixed since it opened; -1 when unknown.
    double ClockSeconds() const;

    struct State;

  private:
    explicit OpenALAudioDevice(std::shared_ptr<State> state);
    // Shared with the voices, so a voice left behind finds the device closed.
    std::shared_ptr<State> state_;
};

}  // namespace lanefall::platform
