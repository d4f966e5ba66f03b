#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "platform/audio/AudioClip.hpp"
#include "platform/audio/TempoReader.hpp"

namespace lanefall::platform {
namespace {

constexpr int kRate = 44100;

// A sine tone, with a loud click at `clickAt` seconds when given.
AudioClip tone(double hertz, double seconds, int channels, double clickAt = -1) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        double v = 0.4 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / kRate);
        if (clickAt >= 0 && std::abs(static_cast<double>(i) / kRate - clickAt) < 0.002) v = 0.95;
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<std::int16_t>(std::lround(v * 32767));
    }
    return AudioClip("tone", channels, kRate, std::move(samples));
}

// Every frame of the reader, its first channel only.
std::vector<float> readAll(PcmReader& reader, int channels) {
    std::vector<float> out;
    std::vector<std::int16_t> block(1000 * static_cast<std::size_t>(channels));
    while (std::size_t n = reader.Read(block.data(), 1000))
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(static_cast<float>(block[i * static_cast<std::size_t>(channels)]) /
                          32768.0f);
    return out;
}

// The strongest frequency between 200 and 800 Hz in `count` samples from `from`, by the power
// of each candidate (a DFT bin at any frequency).
double dominantHertz(const std::vector<float>& s, std::size_t from, std::size_t count) {
    double best = 0, bestPower = -1;
    for (double f = 200; f <= 800; f += 1) {
        double re = 0, im = 0;
        const double w = 2 * std::numbers::pi * f / kRate;
        for (std::size_t i = 0; i < count; ++i) {
            re += s[from + i] * std::cos(w * static_cast<double>(i));
            im += s[from + i] * std::sin(w * static_cast<double>(i));
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

TEST(TempoReader, SlowerAtTheSamePitchForTheStretchedLength) {
    struct Case {
        double tempo;
        int channels;
    };
    for (const Case& c : {Case{0.75, 1}, Case{0.5, 2}, Case{1.0, 1}}) {
        SCOPED_TRACE(c.tempo);
        const AudioClip clip = tone(440, 2.0, c.channels);
        TempoReader reader(clip.OpenReader(), c.channels, kRate, c.tempo);
        const std::vector<float> out = readAll(reader, c.channels);
        const double seconds = static_cast<double>(out.size()) / kRate;
        EXPECT_NEAR(seconds, 2.0 / c.tempo, 0.03 * 2.0 / c.tempo);
        // Played slower by resampling, the tone would drop to 440 × tempo.
        ASSERT_GT(out.size(), 16384u);
        EXPECT_NEAR(dominantHertz(out, out.size() / 2 - 4096, 8192), 440, 3);
    }
}

// A moment of the source comes out at its time over the tempo, from the very start, and from
// a point sought in the stretched output (a practice section again).
TEST(TempoReader, OutputLinesUpWithTheSourceAndRewindsToTheSame) {
    const AudioClip clip = tone(300, 1.5, 1, 0.5);
    TempoReader reader(clip.OpenReader(), 1, kRate, 0.5);
    // Where the click is, in seconds: the centre of what rises above the tone (which stays
    // below 0.4), since the stretcher spreads it over a few milliseconds either side.
    auto click = [](const std::vector<float>& out) {
        double sum = 0, weight = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const double above = std::max(0.0, std::abs(static_cast<double>(out[i])) - 0.45);
            sum += above * static_cast<double>(i);
            weight += above;
        }
        return weight > 0 ? sum / weight / kRate : -1.0;
    };
    const std::vector<float> first = readAll(reader, 1);
    EXPECT_NEAR(click(first), 1.0, 0.02);

    ASSERT_TRUE(reader.Rewind());
    const std::vector<float> again = readAll(reader, 1);
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(again, first);

    // 0.6 s of output is 0.3 s of the source: the click, at 0.5 s of it, comes 0.4 s in.
    ASSERT_TRUE(reader.Seek(kRate * 6 / 10));
    const std::vector<float> later = readAll(reader, 1);
    EXPECT_NEAR(click(later), 0.4, 0.02);
    EXPECT_NEAR(static_cast<double>(later.size()), static_cast<double>(first.size()) - 0.6 * kRate,
                0.02 * kRate);
}

}  // namespace
}  // namespace lanefall::platform
