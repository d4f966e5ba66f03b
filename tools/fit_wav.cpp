// Cuts a rendered WAV to its MIDI file's length and sets its level, so a clip lasts exactly as
// long as its song and the songs sound equally loud.
//
//   fit_wav SONG.mid IN.wav OUT.wav [--loop] [--fade SECONDS] [--rms DBFS | --peak DBFS]
//
// The synthesiser keeps ringing past the end of the MIDI file. A song fades out over its last
// --fade seconds (0.5 by default); with --loop the ringing is mixed back into the start, so the
// clip repeats without a seam. The gain brings the RMS level to --rms (-17 dBFS by default)
// without letting peaks above -1 dBFS, or brings the peak to --peak.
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

namespace {

struct Sound {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;  // interleaved
};

std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int count) {
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

Sound ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open the file");
    std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    auto fail = [&path](const std::string& what) { return std::runtime_error(path + ": " + what); };
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        throw fail("not a WAV file");
    Sound s;
    int format = 0;
    int bits = 0;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::uint32_t size = Little(b, at + 4, 4);
        std::size_t body = at + 8;
        if (b.size() - body < size) size = static_cast<std::uint32_t>(b.size() - body);
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<int>(Little(b, body, 2));
            s.channels = static_cast<int>(Little(b, body + 2, 2));
            s.rate = static_cast<int>(Little(b, body + 4, 4));
            bits = static_cast<int>(Little(b, body + 14, 2));
            if (format == 0xFFFE && size >= 26) format = static_cast<int>(Little(b, body + 24, 2));
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            if (s.channels <= 0) throw fail("the data comes before its format");
            if (format == 1 && bits == 16) {
                for (std::size_t i = 0; i + 1 < size; i += 2)
                    s.samples.push_back(
                        static_cast<float>(static_cast<std::int16_t>(Little(b, body + i, 2))) /
                        32768.0f);
            } else if (format == 3 && bits == 32) {
                for (std::size_t i = 0; i + 3 < size; i += 4) {
                    std::uint32_t raw = Little(b, body + i, 4);
                    float f;
                    std::memcpy(&f, &raw, sizeof f);
                    s.samples.push_back(f);
                }
            } else {
                throw fail("only 16-bit PCM and 32-bit float WAV files are read");
            }
        }
        at = body + size + (size & 1);
    }
    if (s.channels <= 0 || s.rate <= 0) throw fail("no format chunk");
    return s;
}

void WriteWav(const std::string& path, const Sound& s) {
    std::vector<std::uint8_t> b;
    auto put = [&b](std::uint32_t v, int count) {
        for (int i = 0; i < count; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
    const auto dataBytes = static_cast<std::uint32_t>(s.samples.size() * 2);
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(static_cast<std::uint32_t>(s.channels), 2);
    put(static_cast<std::uint32_t>(s.rate), 4);
    put(static_cast<std::uint32_t>(s.rate * s.channels * 2), 4);
    put(static_cast<std::uint32_t>(s.channels * 2), 2);
    put(16, 2);
    tag("data");
    put(dataBytes, 4);
    for (float f : s.samples) {
        long v = std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
        put(static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) & 0xFFFF, 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot write the file");
}

double Decibels(double db) {
    return std::pow(10.0, db / 20.0);
}

int Usage() {
    std::cerr << "usage: fit_wav SONG.mid IN.wav OUT.wav [--loop] [--fade SECONDS] "
                 "[--rms DBFS | --peak DBFS]\n";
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
        Sound in = ReadWav(files[1]);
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
        WriteWav(files[2], out);
        std::cout << files[2] << ": " << seconds << " s\n";
    } catch (const std::exception& e) {
        std::cerr << "fit_wav: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
