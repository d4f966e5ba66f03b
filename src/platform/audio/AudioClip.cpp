/*
 * Opens readers for clips and checks sound formats. A streamed clip uses its own factory; a clip
 * in memory gets a reader that copies from the clip's samples and keeps just a frame position of
 * its own.
 */
#include "platform/audio/AudioClip.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace lanefall::platform {

namespace {

class MemoryReader final : public PcmReader {
  public:
    explicit MemoryReader(const AudioClip& clip) : clip_(clip) {}
    std::size_t Read(std::int16_t* out, std::size_t frames) override {
        const auto channels = static_cast<std::size_t>(clip_.channels());
        const std::size_t total = clip_.samples().size() / channels;
        // With 1000 frames in total and at_ at 900, a request for 512 gives 100, then 0. The inner
        // min keeps the subtraction from wrapping after a Seek past the end.
        const std::size_t n = std::min(frames, total - std::min(total, at_));
        std::memcpy(out, clip_.samples().data() + at_ * channels,
                    n * channels * sizeof(std::int16_t));
        at_ += n;
        return n;
    }
    bool Rewind() override {
        at_ = 0;
        return true;
    }
    bool Seek(std::int64_t frame) override {
        if (frame < 0) return false;
        at_ = static_cast<std::size_t>(frame);
        return true;
    }

  private:
    const AudioClip& clip_;
    std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<PcmReader> AudioClip::OpenReader() const {
    if (open_) return open_();
    // Read() divides by the channel count, so zero must not get that far.
    if (channels_ <= 0) return nullptr;
    return std::make_unique<MemoryReader>(*this);
}

std::string SoundFormatProblem(int channels, int sampleRate) {
    if (channels <= 0 || sampleRate <= 0) return "unsupported format (no channels or sample rate)";
    if (sampleRate < kLowestSampleRate || sampleRate > kHighestSampleRate)
        return "unsupported format (a sample rate of " + std::to_string(sampleRate) +
               " Hz; songs are 8 to 384 kHz)";
    if (channels > kMostChannels)
        return "unsupported format (" + std::to_string(channels) +
               " channels; songs have at most 8)";
    return {};
}

}  // namespace lanefall::platform
