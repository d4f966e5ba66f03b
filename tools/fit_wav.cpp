// Cuts a rendered WAV to its MIDI file's length and sets its level, so a clip lasts exactly as
// long as its song and the songs sound equally loud.
//
//   fit_wav SONG.mid IN.wav OUT.wav [--loop] [--fade SECONDS]
//           [--rms DBFS | --peak DBFS | --master LUFS --ceiling DBTP]
//
// The synthesiser keeps ringing past the end of the MIDI file. A song fades out over its last
// --fade seconds (0.5 by default); with --loop the ringing is mixed back into the start, so the
// clip repeats without a seam. The gain brings the RMS level to --rms (-17 dBFS by default)
// without letting peaks above -1 dBFS, or brings the peak to --peak; --master brings the
// loudness to LUFS with a look-ahead limiter holding the true peak under --ceiling.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi/TempoMap.hpp"
#include "sound/Loudness.hpp"
#include "sound/Wav.hpp"

namespace {

using lanefall::sound::Sound;

double Decibels(double db) {
    return std::pow(10.0, db / 20.0);
}

int Usage() {
    std::cerr << "usage: fit_wav SONG.mid IN.wav OUT.wav [--loop] [--fade SECONDS] "
                 "[--rms DBFS | --peak DBFS | --master LUFS --ceiling DBTP]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> files;
    bool loop = false;
    double fade = 0.5;
    double rms = -17;
    bool byPeak = false;
    double peakTarget = -1;
    bool master = false;
    lanefall::sound::MasterSettings settings;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            auto value = [&]() {
                if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
                return std::stod(args[++i]);
            };
            if (a == "--loop") {
                loop = true;
            } else if (a == "--fade") {
                fade = value();
            } else if (a == "--rms") {
                rms = value();
            } else if (a == "--peak") {
                byPeak = true;
                peakTarget = value();
            } else if (a == "--master") {
                master = true;
                settings.loudness = value();
            } else if (a == "--ceiling") {
                settings.ceiling = value();
            } else if (!a.empty() && a[0] == '-') {
                return Usage();
            } else {
                files.push_back(a);
            }
        }
    } catch (const std::exception&) {
        return Usage();
    }
    if (files.size() != 3) return Usage();

    try {
        const double seconds = lanefall::midi::LengthSeconds(lanefall::midi::ReadFile(files[0]));
        Sound in = lanefall::sound::ReadWav(files[1]);
        const auto ch = static_cast<std::size_t>(in.channels);
        const auto frames = static_cast<std::size_t>(std::llround(seconds * in.rate));
        Sound out{in.channels, in.rate, std::vector<float>(frames * ch, 0.0f)};
        const std::size_t have = in.samples.size() / ch;
        for (std::size_t f = 0; f < std::min(frames, have); ++f)
            for (std::size_t c = 0; c < ch; ++c) out.samples[f * ch + c] = in.samples[f * ch + c];
        if (loop) {
            // What rings past the end sounds again over the start of the next pass.
            for (std::size_t f = frames; f < have && f < 2 * frames; ++f)
                for (std::size_t c = 0; c < ch; ++c)
                    out.samples[(f - frames) * ch + c] += in.samples[f * ch + c];
        } else {
            const auto fadeFrames =
                std::min(frames, static_cast<std::size_t>(std::max(0.0, fade) * in.rate));
            for (std::size_t i = 0; i < fadeFrames; ++i) {
                double x = static_cast<double>(i + 1) / static_cast<double>(fadeFrames);
                auto gain = static_cast<float>(0.5 * (1.0 + std::cos(std::numbers::pi * x)));
                std::size_t f = frames - fadeFrames + i;
                for (std::size_t c = 0; c < ch; ++c) out.samples[f * ch + c] *= gain;
            }
        }
        if (master) {
            settings.loop = loop;
            double reduction =
                lanefall::sound::Master(out.samples, out.channels, out.rate, settings);
            lanefall::sound::WriteWav(files[2], out);
            std::cout << files[2] << ": " << seconds << " s, "
                      << lanefall::sound::IntegratedLoudness(out.samples, out.channels, out.rate)
                      << " LUFS, " << lanefall::sound::TruePeak(out.samples, out.channels)
                      << " dBTP, limited by " << reduction << " dB at most\n";
            return 0;
        }
        double sum = 0;
        float peak = 0;
        for (float v : out.samples) {
            sum += static_cast<double>(v) * v;
            peak = std::max(peak, std::fabs(v));
        }
        if (peak > 0) {
            double level = std::sqrt(sum / static_cast<double>(out.samples.size()));
            double gain = byPeak ? Decibels(peakTarget) / peak
                                 : std::min(Decibels(rms) / level, Decibels(-1) / peak);
            for (float& v : out.samples) v = static_cast<float>(v * gain);
        }
        lanefall::sound::WriteWav(files[2], out);
        std::cout << files[2] << ": " << seconds << " s\n";
    } catch (const std::exception& e) {
        std::cerr << "fit_wav: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
