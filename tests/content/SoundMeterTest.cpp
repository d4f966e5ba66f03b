#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "sound/Features.hpp"
#include "sound/Loudness.hpp"

namespace lanefall::sound {
namespace {

constexpr int kRate = 48000;

// A stereo sine, the same in both channels.
std::vector<float> Sine(double hz, double amplitude, double seconds, double phase = 0) {
    std::vector<float> x;
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t f = 0; f < frames; ++f) {
        auto v = static_cast<float>(
            amplitude *
            std::sin(2 * std::numbers::pi * hz * static_cast<double>(f) / kRate + phase));
        x.push_back(v);
        x.push_back(v);
    }
    return x;
}

double Db(double v) {
    return 20 * std::log10(v);
}

// The broadcast meters' reference: a 1 kHz sine at -23 dBFS in both channels reads -23 LUFS.
TEST(SoundMeter, LoudnessReadsTheReferenceToneAndIgnoresSilence) {
    std::vector<float> tone = Sine(1000, std::pow(10.0, -23.0 / 20), 20);
    EXPECT_NEAR(IntegratedLoudness(tone, 2, kRate), -23.0, 0.1);
    // Silence either side is gated out.
    std::vector<float> padded(static_cast<std::size_t>(10 * kRate * 2), 0.0f);
    padded.insert(padded.end(), tone.begin(), tone.end());
    padded.resize(padded.size() + static_cast<std::size_t>(10 * kRate * 2), 0.0f);
    EXPECT_NEAR(IntegratedLoudness(padded, 2, kRate), -23.0, 0.1);
    EXPECT_LE(IntegratedLoudness(std::vector<float>(kRate * 4, 0.0f), 2, kRate), -70.0);
}

// A quarter of the sample rate, 45 degrees off: every sample is at 0.707 of the crest, which
// falls between them.
TEST(SoundMeter, TruePeakFindsTheCrestBetweenTheSamples) {
    std::vector<float> x = Sine(kRate / 4.0, 0.5, 1, std::numbers::pi / 4);
    EXPECT_NEAR(Db(std::fabs(x[0])), Db(0.5) - 3.0, 0.1);
    EXPECT_NEAR(TruePeak(x, 2), Db(0.5), 0.6);
}

TEST(SoundMeter, TheMasterReachesItsLoudnessUnderItsCeiling) {
    // A quiet tone with loud bursts: the gain brings it to -14 LUFS and the limiter holds the
    // bursts under -1 dBTP.
    std::vector<float> x = Sine(220, 0.05, 20);
    for (std::size_t f = 0; f < x.size() / 2; f += kRate)
        for (std::size_t i = 0; i < 2000 && f + i < x.size() / 2; ++i) {
            x[2 * (f + i)] *= 4;
            x[2 * (f + i) + 1] *= 4;
        }
    Master(x, 2, kRate, {});
    EXPECT_NEAR(IntegratedLoudness(x, 2, kRate), -14.0, 0.5);
    EXPECT_LE(TruePeak(x, 2), -1.0 + 1e-3);
}

TEST(SoundMeter, TimbresOfOneSoundMatchAndOfDifferentSoundsDiffer) {
    const std::vector<float> low = Sine(200, 0.3, 5), high = Sine(3000, 0.3, 5);
    const Features a = Measure(low, 2, kRate), b = Measure(high, 2, kRate);
    EXPECT_EQ(Distance(a, Measure(low, 2, kRate)), 0.0);
    EXPECT_GT(Distance(a, b), 1.0);
    EXPECT_LT(a.centroid, b.centroid);
}

}  // namespace
}  // namespace lanefall::sound
