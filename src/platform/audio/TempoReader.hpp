#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/AudioClip.hpp"

namespace RubberBand {
class RubberBandStretcher;
}

namespace lanefall::platform {

// Another reader's sound slower or faster at the same pitch, through a real-time stretcher
// (practice): at tempo 0.5 a second of the source lasts two, with the same notes. Frame n of
// the source comes out at frame n / tempo, from the first frame on.
class TempoReader final : public PcmReader {
  public:
    TempoReader(std::unique_ptr<PcmReader> source, int channels, int sampleRate, double tempo);
    ~TempoReader() override;
    TempoReader(const TempoReader&) = delete;
    TempoReader& operator=(const TempoReader&) = delete;

    std::size_t Read(std::int16_t* out, std::size_t frames) override;
    bool Rewind() override;
    // `frame` counts this reader's own (stretched) frames.
    bool Seek(std::int64_t frame) override;

  private:
    void start();
    // Hands the stretcher its next block of the source; false once nothing more can go in.
    bool feed();

    std::unique_ptr<PcmReader> source_;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    std::size_t channels_;
    std::vector<std::int16_t> pcm_;           // one block of the source, interleaved
    std::vector<std::vector<float>> planes_;  // the same per channel, for the stretcher
    std::vector<float*> pointers_;            // into planes_
    std::size_t skip_ = 0;                    // output frames of the stretcher's delay
    bool ended_ = false;                      // the source is read to its end
    double tempo_ = 1;
};

}  // namespace lanefall::platform
