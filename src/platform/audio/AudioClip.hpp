#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lanefall::platform {

// Reads a clip's sound in order, block by block, as interleaved 16-bit PCM. One reader serves
// one play at a time; it may be used from a device's own thread.
class PcmReader {
  public:
    virtual ~PcmReader() = default;
    // Up to `frames` frames into `out` (frames × channels samples); 0 at the end or when the
    // sound cannot be read further.
    virtual std::size_t Read(std::int16_t* out, std::size_t frames) = 0;
    // Back to the first frame; false when that fails.
    virtual bool Rewind() = 0;
    // To a frame at once, without reading what comes before it; false when the reader cannot
    // (the caller reads its way there instead).
    virtual bool Seek(std::int64_t frame) {
        (void)frame;
        return false;
    }
};

// Sound to play: either decoded PCM held in memory (short sounds, clips made in code) or a
// stream read from its file as it plays (songs), so a song of any length costs a few blocks.
// A clip's name is its asset's file name without the extension.
class AudioClip {
  public:
    using ReaderFactory = std::function<std::unique_ptr<PcmReader>()>;

    AudioClip(std::string name, int channels, int sampleRate, std::vector<std::int16_t> samples)
        : name_(std::move(name)),
          channels_(channels),
          sampleRate_(sampleRate),
          samples_(std::move(samples)),
          frames_(channels > 0 ? static_cast<std::int64_t>(samples_.size()) / channels : 0) {}
    // A streamed clip of `frames` frames; `open` makes a reader from its start (null when the
    // file went away).
    AudioClip(std::string name, int channels, int sampleRate, std::int64_t frames,
              ReaderFactory open)
        : name_(std::move(name)),
          channels_(channels),
          sampleRate_(sampleRate),
          frames_(frames),
          open_(std::move(open)) {}

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The decoded samples; empty for a streamed clip.
    const std::vector<std::int16_t>& samples() const { return samples_; }
    bool streamed() const { return static_cast<bool>(open_); }
    std::int64_t frames() const { return frames_; }
    // Seconds of sound.
    float length() const {
        if (channels_ <= 0 || sampleRate_ <= 0) return 0;
        return static_cast<float>(static_cast<double>(frames_) / sampleRate_);
    }
    // A reader from the start: over the samples, or the file's stream. The clip must outlive
    // it.
    std::unique_ptr<PcmReader> OpenReader() const;

  private:
    std::string name_;
    int channels_;
    int sampleRate_;
    std::vector<std::int16_t> samples_;
    std::int64_t frames_;
    ReaderFactory open_;
};

using ClipRef = std::shared_ptr<const AudioClip>;

// Sound formats a song may have: 8 to 384 kHz, one to eight channels. Empty when the format
// is one, else why not, in the player's words. A header's absurd rate would have the beat
// listener work for hours on what is no song.
inline constexpr int kLowestSampleRate = 8000;
inline constexpr int kHighestSampleRate = 384000;
inline constexpr int kMostChannels = 8;
std::string SoundFormatProblem(int channels, int sampleRate);

}  // namespace lanefall::platform
