#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/openal/OpenALDevice.hpp"

namespace lanefall::platform {

// The page's sound: emscripten's OpenAL over Web Audio. Clips are held decoded (the page has
// no threads to stream on, and no stretcher: a practice song plays at its own speed). Sources
// are heard as the context's output timestamp says. A phone's audio context stays suspended
// until the player's first gesture, which the page turns into a resume (lanefall-page.js);
// until then sources count as playing at offset 0.
class WebAudioDevice final : public OpenALDevice {
  public:
    // The browser's audio output, or null with the reason in `why` when it has none.
    static std::unique_ptr<WebAudioDevice> Open(std::string& why);

    std::string Name() const override { return "Web Audio"; }
    // Game time follows the page's audio clock while its context runs.
    bool KeepsOwnTime() const override;

  private:
    explicit WebAudioDevice(std::shared_ptr<OpenALState> state) : OpenALDevice(std::move(state)) {}
};

}  // namespace lanefall::platform
