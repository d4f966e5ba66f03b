// Measures rendered songs: loudness, true peak, loudness range and the timbre figures, and
// the timbre distance of every pair.
//
//   sound_stats [--pairs] GROUP:NAME=FILE.wav ...
//
// With --pairs it prints each pair's distance, the closest pair overall and the closest pair of
// different groups (styles, or soundfonts).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "sound/Features.hpp"
#include "sound/Loudness.hpp"
#include "sound/Wav.hpp"

namespace sound = lanefall::sound;

// Reads each named file in argument order, measures it and prints its line at once, so the lines
// of earlier songs stand even if a later file fails. The features and loudness range are kept for
// the group means, and for the pair distances if asked for. It returns 2 for a malformed argument,
// 1 when an exception ends the measuring and 0 otherwise.
int main(int argc, char** argv) {
    bool pairs = false;
    // What outlives the loop for each file: the samples themselves are dropped after measuring, so
    // memory does not grow with the length of all songs together.
    struct Song {
        std::string group, name;
        sound::Features features;
        double lra;
    };
    std::vector<Song> songs;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--pairs") {
                pairs = true;
                continue;
            }
            // The first colon and the first equals sign split the argument, so the path may hold
            // more of either: "rock:intro=out/a.wav" has them at 4 and 10, giving group "rock",
            // name "intro" and path "out/a.wav".
            auto colon = a.find(':'), equals = a.find('=');
            if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
                std::cerr << "usage: sound_stats [--pairs] GROUP:NAME=FILE.wav ...\n";
                return 2;
            }
            sound::Sound s = sound::ReadWav(a.substr(equals + 1));
            Song song{a.substr(0, colon), a.substr(colon + 1, equals - colon - 1),
                      sound::Measure(s.samples, s.channels, s.rate),
                      sound::LoudnessRange(s.samples, s.channels, s.rate)};
            std::printf("%-10s %-12s %6.1f LUFS %6.1f dBTP LRA %4.1f LU %5.1f s  %s\n",
                        song.group.c_str(), song.name.c_str(),
                        sound::IntegratedLoudness(s.samples, s.channels, s.rate),
                        sound::TruePeak(s.samples, s.channels),
                        song.lra,
                        static_cast<double>(s.Frames()) / s.rate,
                        sound::Describe(song.features).c_str());
            songs.push_back(std::move(song));
        }
    } catch (const std::exception& e) {
        std::cerr << "sound_stats: " << e.what() << "\n";
        return 1;
    }
    // Each group's means: its balance is the evenness of its energy over the four bands (1 when
    // they share it equally, 0 when one band holds it all).
    std::vector<std::string> groups;
    // Groups are listed in the order they first appear. Each comes from a song, so n below is at
    // least 1 when the sums are divided by it.
    for (const Song& s : songs)
        if (std::find(groups.begin(), groups.end(), s.group) == groups.end())
            groups.push_back(s.group);
    for (const std::string& g : groups) {
        double n = 0, balance = 0, width = 0, lra = 0, crest = 0, high = 0;
        for (const Song& s : songs) {
            if (s.group != g) continue;
            n += 1;
            double entropy = 0;
            // Dividing by log 4 makes this an entropy in base 4: shares of 0.5, 0.5, 0 and 0 add
            // 0.25 twice and give 0.5. Zero shares are skipped because their logarithm is not
            // finite.
            for (double share : s.features.bands)
                if (share > 0) entropy -= share * std::log(share) / std::log(4.0);
            balance += entropy;
            width += s.features.width;
            lra += s.lra;
            crest += s.features.crest;
            // The upper two bands together are the share printed as above 2 kHz.
            high += s.features.bands[2] + s.features.bands[3];
        }
        std::printf("%-10s mean: balance %.3f, above 2 kHz %.3f, width %.1f dB, LRA %.1f LU, "
                    "crest %.1f dB\n",
                    g.c_str(), balance / n, high / n, width / n, lra / n, crest / n);
    }
    if (!pairs) return 0;
    // Both minimums start at the largest double, so the first distance compared replaces them.
    double closest = std::numeric_limits<double>::max(), apart = closest;
    std::string closestPair, apartPair;
    // Starting j after i visits each pair once and no song with itself: three songs give three
    // pairs.
    for (std::size_t i = 0; i < songs.size(); ++i)
        for (std::size_t j = i + 1; j < songs.size(); ++j) {
            double d = sound::Distance(songs[i].features, songs[j].features);
            std::string pair = songs[i].group + ":" + songs[i].name + " " + songs[j].group + ":" +
                               songs[j].name;
            std::printf("%6.2f %s\n", d, pair.c_str());
            // The strict comparison keeps the earlier pair on a tie.
            if (d < closest) closest = d, closestPair = pair;
            if (songs[i].group != songs[j].group && d < apart) apart = d, apartPair = pair;
        }
    std::printf("closest %.2f %s\nclosest of different groups %.2f %s\n", closest,
                closestPair.c_str(), apart, apartPair.c_str());
    return 0;
}
