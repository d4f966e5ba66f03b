#pragma once

// A mono 16-bit PCM WAV file's bytes, for tests that hand the game a sound file of their own.
#include <cstdint>
#include <string>
#include <vector>

namespace lanefall::testing {

inline std::string MonoWav(const std::vector<std::int16_t>& pcm, std::uint32_t rate) {
    std::string wav;
    auto put = [&wav](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto data = static_cast<std::uint32_t>(pcm.size() * 2);
    wav += "RIFF";
    put(36 + data, 4);
    wav += "WAVEfmt ";
    put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
    wav += "data";
    put(data, 4);
    for (std::int16_t v : pcm) put(static_cast<std::uint16_t>(v), 2);
    return wav;
}

}  // namespace lanefall::testing
