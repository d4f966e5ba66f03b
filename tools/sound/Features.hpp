#pragma once

#include <array>
#include <string>
#include <vector>

namespace lanefall::sound {

// What a song sounds like, in a few figures.
struct Features {
    std::array<double, 12> mfcc{};  // mean mel-cepstrum, coefficients 1 to 12 (timbre)
    double centroid = 0;            // Hz, the spectrum's centre of mass
    double rolloff = 0;             // Hz, under which 85% of the energy lies
    double onsetRate = 0;           // attacks per second
    std::array<double, 4> bands{};  // share of the energy under 250 Hz, to 2 kHz, to 8 kHz, above
    double width = 0;               // side over mid energy, dB (more is wider)
    double crest = 0;               // peak over RMS, dB
};

Features Measure(const std::vector<float>& interleaved, int channels, int rate);

// The distance between two songs' sounds: Euclidean over their mean mel-cepstra, their
// spectral centroids and rolloffs (in octaves) and their onset rates.
double Distance(const Features& a, const Features& b);

// One line: "centroid 1234 Hz, rolloff ...".
std::string Describe(const Features& f);

}  // namespace lanefall::sound
