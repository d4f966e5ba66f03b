// Writes the placeholder songs: a few seconds of short tone beeps on a steady beat, so the
// beats the catalogue lists can be heard. Output is the same on every run (fixed stream serial).
//
//   make_tone_clips <folder>     writes <folder>/tone-a.ogg, tone-b.ogg, tone-c.ogg

#include "ogg/VorbisWriter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;

struct Song {
    const char* name;
    double seconds;
    double beat;       // seconds between beeps; the first beep is one beat in
    double frequency;  // of the beep
};

constexpr Song kSongs[] = {
    {"tone-a", 4.0, 0.5, 440.0},
    {"tone-b", 3.0, 0.6, 660.0},
    {"tone-c", 3.2, 0.4, 330.0},
};

std::vector<float> render(const Song& song) {
    const auto frames = static_cast<std::size_t>(song.seconds * kRate);
    std::vector<float> out(frames, 0.0f);
    constexpr double kBeep = 0.12;
    for (double at = song.beat; at + kBeep <= song.seconds; at += song.beat) {
        const auto first = static_cast<std::size_t>(at * kRate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(kBeep * kRate); ++i) {
            double t = static_cast<double>(i) / kRate;
            double envelope = std::exp(-t * 30.0);
            out[first + i] += static_cast<float>(
                0.6 * envelope * std::sin(2.0 * std::numbers::pi * song.frequency * t));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    int serial = 1;
    for (const Song& song : kSongs) {
        std::filesystem::path path = folder / (std::string(song.name) + ".ogg");
        if (!lanefall::tools::WriteVorbis(render(song), kRate, 0.1f, serial++, "make_tone_clips",
                                          path)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
