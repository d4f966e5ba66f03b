/*
 * Opens the output device through OpenALState with a set of options, then reports its name, rate,
 * latency and clock. Open fills in the options first and adds the joint offset and latency query
 * only once the state exists. Latency and clock both go through the device clock extension and
 * give -1 without it. An error read from the environment at opening is added to the latency that
 * callers use, while the raw figure stays available.
 */
#include "platform/sdl/OpenALAudioDevice.hpp"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/audio/TempoReader.hpp"
#include "platform/openal/OpenALState.hpp"

namespace lanefall::platform {

namespace {

// A period this short keeps what the mixer has queued near 10 ms (3 periods); drivers that
// cannot go that low round it up.
constexpr ALCint kRefreshHz = 300;

// The latency error a measurement of sync asks for, in seconds; 0 when none or unreadable.
double TestLatencyError() {
    const char* error = std::getenv("LANEFALL_TEST_LATENCY_ERROR_MS");
    if (error == nullptr) return 0;
    char* end = nullptr;
    const double ms = std::strtod(error, &end);
    // The whole text must be a number within 1000 either way: "25" gives 0.025, while an empty
    // text or "25ms" gives 0.
    if (end != error && *end == '\0' && std::isfinite(ms) && std::abs(ms) <= 1000) return ms / 1000;
    return 0;
}

// The device clock's query, where OpenAL Soft has it.
LPALCGETINTEGER64VSOFT DeviceClock(ALCdevice* device) {
    // Callers must check for null, which stands for a device without this clock.
    if (alcIsExtensionPresent(device, "ALC_SOFT_device_clock") != ALC_TRUE) return nullptr;
    return reinterpret_cast<LPALCGETINTEGER64VSOFT>(
        alcGetProcAddress(device, "alcGetInteger64vSOFT"));
}

}  // namespace

std::unique_ptr<OpenALAudioDevice> OpenALAudioDevice::Open(std::string& why) {
    // Pairs of attribute and value, closed by a 0 that ends the list.
    static constexpr ALCint kAttributes[] = {ALC_REFRESH, kRefreshHz, 0};
    OpenALOptions options;
    options.attributes = kAttributes;
    options.streams = true;
    options.stretch = [](std::unique_ptr<PcmReader> reader, int channels, int sampleRate,
                         float tempo) -> std::unique_ptr<PcmReader> {
        return std::make_unique<TempoReader>(std::move(reader), channels, sampleRate, tempo);
    };
    options.latencyError = TestLatencyError();
    auto state = OpenALState::Open(std::move(options), why);
    if (!state) return nullptr;
    // The offset and the latency behind it read together, where the context can.
    if (alIsExtensionPresent("AL_SOFT_source_latency") == AL_TRUE) {
        // Asked after the state has opened, because al queries answer for the current context. If
        // the function is missing, `heard` keeps what it had.
        if (auto get = reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT")))
            state->options.heard = [get](ALuint source) {
                // One call fills both values, the offset first and the latency second, each in
                // seconds.
                ALdouble offset[2] = {0, 0};
                get(source, AL_SEC_OFFSET_LATENCY_SOFT, offset);
                return AudioVoice::Position{offset[0], offset[1]};
            };
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<OpenALAudioDevice>(new OpenALAudioDevice(std::move(state)));
}

std::string OpenALAudioDevice::Name() const {
    const ALCchar* name = alcGetString(state().device, ALC_DEVICE_SPECIFIER);
    return name != nullptr ? std::string("OpenAL: ") + name : std::string("OpenAL");
}

std::string OpenALAudioDevice::Describe() const {
    ALCint frequency = 0, refresh = 0;
    alcGetIntegerv(state().device, ALC_FREQUENCY, 1, &frequency);
    alcGetIntegerv(state().device, ALC_REFRESH, 1, &refresh);
    std::string text = Name() + ", " + std::to_string(frequency) + " Hz";
    // Frames per period: 48000 Hz at 300 periods a second gives 160. The check also keeps a failed
    // query, which leaves 0, from dividing by zero.
    if (refresh > 0 && frequency > 0)
        text += ", mixing every " + std::to_string(frequency / refresh) + " frames";
    if (double latency = Latency(); latency >= 0) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.1f", latency * 1000.0);
        text += std::string(", output latency ") + ms + " ms";
    }
    if (const double error = state().options.latencyError; error != 0) {
        char ms[48];
        std::snprintf(ms, sizeof ms, ", %+.1f ms of test latency error", error * 1000);
        text += ms;
    }
    return text;
}

double OpenALAudioDevice::Latency() const {
    auto get = DeviceClock(state().device);
    if (get == nullptr) return -1;
    // The query writes a pair, the device clock and then the latency, in nanoseconds; 12000000 in
    // the second becomes 0.012.
    ALCint64SOFT values[2] = {0, 0};
    get(state().device, ALC_DEVICE_CLOCK_LATENCY_SOFT, 2, values);
    return static_cast<double>(values[1]) / 1e9;
}

double OpenALAudioDevice::OutputLatency() const {
    // The unknown value -1 becomes 0 before the error is added, so an error of 0.02 then gives
    // 0.02 and not -0.98.
    return std::max(0.0, Latency()) + state().options.latencyError;
}

double OpenALAudioDevice::ClockSeconds() const {
    auto get = DeviceClock(state().device);
    if (get == nullptr) return -1;
    ALCint64SOFT clock = 0;
    get(state().device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return static_cast<double>(clock) / 1e9;
}

}  // namespace lanefall::platform
