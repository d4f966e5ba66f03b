#pragma once

#include <cstddef>
#include <vector>

namespace lanefall::sound {

// Loudness as broadcast meters measure it: K-weighted, gated, in LUFS (-70 for silence).
double IntegratedLoudness(const std::vector<float>& interleaved, int channels, int rate);

// The loudness range in LU: the spread of the 3-second loudness between its 10th and 95th
// percentiles, gated as the integrated loudness is.
double LoudnessRange(const std::vector<float>& interleaved, int channels, int rate);

// The highest level of the signal between its samples as well (four times oversampled), in
// dBFS (-200 for silence). Only the stretches whose samples come within 6 dB of the loudest
// sample are oversampled: a band-limited signal does not overshoot its samples by more.
double TruePeak(const std::vector<float>& interleaved, int channels);

struct MasterSettings {
    double loudness = -14;  // LUFS
    double ceiling = -1;    // dBTP
    bool loop = false;      // the end runs on into the start
};

// Gain to the target loudness and a look-ahead limiter holding the true peak under the ceiling.
// Returns the gain reduction the limiter applied at most, in dB.
double Master(std::vector<float>& interleaved, int channels, int rate,
              const MasterSettings& settings);

}  // namespace lanefall::sound
