#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lanefall::platform {

// Decoded sound: interleaved 16-bit PCM. A clip's name is its asset's file name without the
// extension.
class AudioClip {
  public:
    AudioClip(std::string name, int channels, int sampleRate, std::vector<std::int16_t> samples)
        : name_(std::move(name)),
          channels_(channels),
          sampleRate_(sampleRate),
          samples_(std::move(samples)) {}

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    const std::vector<std::int16_t>& samples() const { return samples_; }
    // Seconds of sound.
    float length() const {
        if (channels_ <= 0 || sampleRate_ <= 0) return 0;
        return static_cast<float>(samples_.size() / static_cast<std::size_t>(channels_)) /
               static_cast<float>(sampleRate_);
    }

  private:
    std::string name_;
    int channels_;
    int sampleRate_;
    std::vector<std::int16_t> samples_;
};

using ClipRef = std::shared_ptr<const AudioClip>;

}  // namespace lanefall::platform
