/*
 * Pulls 16-bit frames from a source reader, passes them through Rubber Band as floats per channel
 * and returns them interleaved. Read drains the stretcher and calls feed whenever nothing is
 * ready. Input and output share planes_, each block being used up before the next overwrites it.
 * After the source is moved, start must run, to drop the old sound and set skip_ again.
 */
#include "platform/audio/TempoReader.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

namespace lanefall::platform {

namespace {
constexpr std::size_t kBlock = 1024;
}

// Members initialise in declared order: channels_ comes before the buffers sized by it, while
// stretcher_ comes before channels_ and tempo_ and is therefore made in the body.
TempoReader::TempoReader(std::unique_ptr<PcmReader> source, int channels, int sampleRate,
                         double tempo)
    : source_(std::move(source)),
      channels_(static_cast<std::size_t>(std::max(channels, 1))),
      pcm_(kBlock * channels_),
      planes_(channels_, std::vector<float>(kBlock)),
      tempo_(std::clamp(tempo, 0.1, 10.0)) {
    using RB = RubberBand::RubberBandStretcher;
    // The faster engine: the stretching runs on the device's feeding thread, block by block.
    stretcher_ =
        std::make_unique<RB>(static_cast<std::size_t>(std::max(sampleRate, 1)), channels_,
                             RB::OptionProcessRealTime | RB::OptionEngineFaster, 1.0 / tempo_, 1.0);
    // The planes hold kBlock frames, so start and feed never process more than that at once.
    stretcher_->setMaxProcessSize(kBlock);
    for (auto& plane : planes_) pointers_.push_back(plane.data());
    start();
}

TempoReader::~TempoReader() = default;

void TempoReader::start() {
    stretcher_->reset();
    ended_ = false;
    // Silence ahead of the sound, and the stretcher's delay cut from its output, line the
    // output up with the source.
    for (auto& plane : planes_) std::fill(plane.begin(), plane.end(), 0.0f);
    for (std::size_t pad = stretcher_->getPreferredStartPad(); pad > 0;) {
        const std::size_t n = std::min(pad, kBlock);
        stretcher_->process(pointers_.data(), n, false);
        pad -= n;
    }
    skip_ = stretcher_->getStartDelay();
}

bool TempoReader::feed() {
    if (ended_) return false;
    // At least 256 frames are asked for even if the stretcher requires none, so a call to feed
    // always moves the source on.
    std::size_t want = std::clamp<std::size_t>(stretcher_->getSamplesRequired(), 256, kBlock);
    const std::size_t got = source_ ? source_->Read(pcm_.data(), want) : 0;
    for (std::size_t i = 0; i < got; ++i)
        for (std::size_t c = 0; c < channels_; ++c)
            planes_[c][i] = static_cast<float>(pcm_[i * channels_ + c]) / 32768.0f;
    // Only an empty read counts as the end; a short one does not. The empty block goes in marked
    // as final, which lets the stretcher release its remaining sound.
    ended_ = got == 0;
    stretcher_->process(pointers_.data(), got, ended_);
    return true;
}

std::size_t TempoReader::Read(std::int16_t* out, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        const int available = stretcher_->available();
        if (available < 0) break;  // everything is out
        if (available == 0) {
            if (!feed()) break;
            continue;
        }
        const std::size_t want =
            std::min({static_cast<std::size_t>(available), frames - done, kBlock});
        const std::size_t got = stretcher_->retrieve(pointers_.data(), want);
        // The delay can span several blocks: with skip_ at 1500 and blocks of 1024, the first is
        // dropped whole and the second loses 476 frames.
        const std::size_t cut = std::min(skip_, got);
        skip_ -= cut;
        for (std::size_t i = cut; i < got; ++i, ++done)
            for (std::size_t c = 0; c < channels_; ++c) {
                // Stretching can overshoot full scale, and an unclamped 1.2 would become 39320,
                // too large for 16 bits.
                const float v = std::clamp(planes_[c][i], -1.0f, 1.0f) * 32767.0f;
                out[done * channels_ + c] = static_cast<std::int16_t>(std::lround(v));
            }
        if (got == 0) break;
    }
    return done;
}

bool TempoReader::Rewind() {
    if (!source_ || !source_->Rewind()) return false;
    start();
    return true;
}

bool TempoReader::Seek(std::int64_t frame) {
    if (!source_ || frame < 0) return false;
    // At tempo 0.5, stretched frame 1000 is source frame 500.
    const auto from = static_cast<std::int64_t>(std::llround(static_cast<double>(frame) * tempo_));
    if (!source_->Seek(from)) return false;
    // The stretcher starts afresh there, as at the start.
    start();
    return true;
}

}  // namespace lanefall::platform
