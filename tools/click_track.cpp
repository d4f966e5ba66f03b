// Writes a song for measuring sync: a short click exactly on every beat, and its delay file.
//
//   click_track <out-stem> [bpm] [seconds]   writes <out-stem>.ogg and <out-stem>.mid.txt
//
// The first click comes two seconds in, so the song's start and its first beat are apart.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "midi/DelayFile.hpp"
#include "ogg/VorbisWriter.hpp"

namespace {

constexpr int kRate = 44100;
constexpr double kLeadIn = 2.0;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <out-stem> [bpm] [seconds]\n", argv[0]);
        return 2;
    }
    const std::string stem = argv[1];
    const double bpm = argc > 2 ? std::atof(argv[2]) : 120.0;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 90.0;
    if (!(bpm >= 30 && bpm <= 300) || !(seconds >= 5 && seconds <= 4 * 3600)) {
        std::fprintf(stderr, "bpm from 30 to 300, seconds from 5 to 14400\n");
        return 2;
    }
    // Whole milliseconds between beats, so the delay file says exactly where each click is.
    const auto beatMs = static_cast<std::int32_t>(std::lround(60000.0 / bpm));
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate), 0.0f);
    std::vector<std::int32_t> delays;
    constexpr int kClick = kRate / 200;  // 5 ms of a 3 kHz burst with a sharp front
    for (std::int64_t ms = static_cast<std::int64_t>(kLeadIn * 1000);
         (ms + 100) * kRate / 1000 < static_cast<std::int64_t>(samples.size()); ms += beatMs) {
        delays.push_back(delays.empty() ? static_cast<std::int32_t>(ms) : beatMs);
        const auto first = static_cast<std::size_t>(ms * kRate / 1000);
        for (int i = 0; i < kClick; ++i) {
            const double t = static_cast<double>(i) / kRate;
            samples[first + static_cast<std::size_t>(i)] = static_cast<float>(
                0.8 * std::exp(-t * 600.0) * std::sin(2.0 * std::numbers::pi * 3000.0 * t + 1.0));
        }
    }
    if (!lanefall::tools::WriteVorbis(samples, kRate, 0.6f, 7, "click_track", stem + ".ogg")) {
        std::fprintf(stderr, "cannot write %s.ogg\n", stem.c_str());
        return 1;
    }
    std::ofstream text(stem + ".mid.txt", std::ios::binary);
    char comment[64];
    std::snprintf(comment, sizeof comment, "A click on every beat, %g BPM", bpm);
    text << lanefall::FormatDelayFile(delays, comment);
    if (!text.flush()) {
        std::fprintf(stderr, "cannot write %s.mid.txt\n", stem.c_str());
        return 1;
    }
    std::printf("%s.ogg: %zu clicks\n", stem.c_str(), delays.size());
    return 0;
}
