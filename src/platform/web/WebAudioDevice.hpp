#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioDevice.hpp"

namespace lanefall::platform {

// The page's sound: emscripten's OpenAL over Web Audio, one AL source per voice and one AL
// buffer per clip while a voice holds it. Web Audio mixes on its own, so Update has nothing to
// do. Sources are heard as the context's output timestamp says (see Voice::Heard). A phone's
// audio context stays suspended until the player's first gesture, which the page
// turns into a resume (lanefall-page.js); until then sources count as playing at offset 0.
class WebAudioDevice final : public AudioDevice {
  public:
    // The browser's audio output, or null with the reason in `why` when it has none.
    static std::unique_ptr<WebAudioDevice> Open(std::string& why);

    ~WebAudioDevice() override;
    WebAudioDevice(const WebAudioDevice&) = delete;
    WebAudioDevice& operator=(const WebAudioDevice&) = delete;

    std::string Name() const override;
    std::unique_ptr<AudioVoice> CreateVoice() override;
    void Update(float) override {}
    void Pause() override;
    void Resume() override;
    bool IsPaused() const override;
    // Game time follows the page's audio clock while its context runs.
    bool KeepsOwnTime() const override;
    // The page has no stretcher: a practice game would slow while its song did not.
    bool StretchesTempo() const override { return false; }

    struct State;

  private:
    explicit WebAudioDevice(std::shared_ptr<State> state);
    // Shared with the voices, so a voice left behind finds the device closed.
    std::shared_ptr<State> state_;
};

}  // namespace lanefall::platform
