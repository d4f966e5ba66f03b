#pragma once

#include <string>
#include <vector>

namespace lanefall::sound {

// Interleaved samples in [-1, 1].
struct Sound {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;

    std::size_t Frames() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

// 16-bit PCM or 32-bit float WAV files; throws std::runtime_error.
Sound ReadWav(const std::string& path);
// Writes 16-bit PCM.
void WriteWav(const std::string& path, const Sound& sound);

}  // namespace lanefall::sound
