#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/openal/OpenALDevice.hpp"

namespace lanefall::platform {

// The sound card, through OpenAL Soft: songs stream, practice songs are stretched at their
// pitch, and positions come with the output latency OpenAL Soft reports. A short mixing period
// keeps what the mixer has queued small.
class OpenALAudioDevice final : public OpenALDevice {
  public:
    // The default output device, or null with the reason in `why` when none opens (no sound
    // card, a server, CI).
    static std::unique_ptr<OpenALAudioDevice> Open(std::string& why);

    std::string Name() const override;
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

  private:
    explicit OpenALAudioDevice(std::shared_ptr<OpenALState> state)
        : OpenALDevice(std::move(state)) {}
};

}  // namespace lanefall::platform
