#include "platform/web/WebAudioDevice.hpp"

#include <emscripten.h>

#include "platform/openal/OpenALState.hpp"

// Seconds from what the page's audio context renders to what is heard; negative while the
// context does not run (lanefall-page.js).
// The page's JavaScript: clang-format would split its operators (!== into != =).
// clang-format off
EM_JS(double, lanefall_audio_latency, (), { return Module.lanefallAudioLatency(); });
// clang-format on

namespace lanefall::platform {

std::unique_ptr<WebAudioDevice> WebAudioDevice::Open(std::string& why) {
    OpenALOptions options;
    options.noDevice = "the browser has no Web Audio";
    // The offset stands where the context renders; the listener is the output's latency
    // behind, read afresh at each call, so the context's steps of a render block cancel out.
    options.heard = [](ALuint source) {
        ALfloat seconds = 0;
        alGetSourcef(source, AL_SEC_OFFSET, &seconds);
        const double latency = lanefall_audio_latency();
        return AudioVoice::Position{seconds, latency > 0 ? latency : 0};
    };
    auto state = OpenALState::Open(std::move(options), why);
    if (!state) return nullptr;
    return std::unique_ptr<WebAudioDevice>(new WebAudioDevice(std::move(state)));
}

bool WebAudioDevice::KeepsOwnTime() const {
    // A context still waiting for the player's first gesture stands at 0: until it runs the
    // game keeps the page's clock.
    return lanefall_audio_latency() >= 0;
}

}  // namespace lanefall::platform
