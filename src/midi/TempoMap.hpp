#pragma once

#include <cstdint>
#include <vector>

#include "midi/MidiFile.hpp"

namespace lanefall::midi {

// Converts ticks to seconds through every tempo change of a file (120 BPM until the first).
class TempoMap {
  public:
    // Throws MidiError for a tempo of 0.
    explicit TempoMap(const File& file);

    double Seconds(std::uint64_t tick) const;
    // Beats per minute at the start of the file.
    double StartBpm() const;

  private:
    struct Change {
        std::uint64_t tick;
        double seconds;  // at the change
        double secondsPerTick;
    };
    std::vector<Change> changes_;
    double smpteSecondsPerTick_ = 0;  // non-zero for SMPTE timing, where tempo does not apply
    std::uint32_t firstTempo_ = 500000;
};

// The song's length: the time of its last event over all tracks.
double LengthSeconds(const File& file);

}  // namespace lanefall::midi
