/*
 * Reduces a song to a few figures and compares two songs by them. Measure makes one pass over the
 * samples for stereo width and crest, then takes spectra of spaced windows for timbre, brightness
 * and band shares, and last follows the level in short steps to count attacks. Distance combines
 * timbre, brightness and attack rate into one number, leaving out bands, width and crest, which
 * Describe prints.
 */
#include "sound/Features.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

namespace lanefall::sound {

namespace {

// Must stay a power of two, as Fft halves its length down to pairs.
constexpr std::size_t kFft = 2048;
constexpr std::size_t kHop = 4096;  // every other window: the means need no more
constexpr int kMelBands = 40;

// In-place radix-2 transform without scaling; the length must be a power of two.
void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    // Puts the values in bit-reversed order, j being i with its bits mirrored: for n = 8, 1 swaps
    // with 4 and 3 with 6. The test i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length into ones of length len, w being the rotation for bin k.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < len / 2; ++k, w *= step) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

double Mel(double hz) {
    return 2595 * std::log10(1 + hz / 700);
}

double Hz(double mel) {
    return 700 * (std::pow(10.0, mel / 2595) - 1);
}

// Triangular mel filters over the bins of one spectrum, 20 Hz to 16 kHz: each its first bin and
// its weights from there, as most of a filter's bins are zero.
struct MelFilter {
    std::size_t first = 0;
    std::vector<double> weights;
};

// 40 filters need 42 edges, evenly spaced in mel: filter m rises from edge m to m + 1 and falls to
// m + 2, so neighbours overlap by half.
std::vector<MelFilter> MelFilters(int rate) {
    std::vector<double> edges;
    for (int i = 0; i < kMelBands + 2; ++i)
        edges.push_back(Hz(Mel(20) + (Mel(16000) - Mel(20)) * i / (kMelBands + 1)));
    std::vector<MelFilter> filters(kMelBands);
    for (int m = 0; m < kMelBands; ++m) {
        const double lo = edges[m], mid = edges[m + 1], hi = edges[m + 2];
        for (std::size_t b = 0; b <= kFft / 2; ++b) {
            double hz = static_cast<double>(b) * rate / kFft;
            // Bins on the outer edges would weigh zero. The bins that remain are consecutive, so
            // first and the weights describe the filter fully.
            if (hz <= lo || hz >= hi) continue;
            if (filters[m].weights.empty()) filters[m].first = b;
            filters[m].weights.push_back(hz <= mid ? (hz - lo) / (mid - lo) : (hi - hz) / (hi - mid));
        }
    }
    return filters;
}

}  // namespace

Features Measure(const std::vector<float>& x, int channels, int rate) {
    Features out;
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t frames = x.size() / ch;
    std::vector<double> mono(frames);
    double mid = 0, side = 0, sum = 0, peak = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        // A mono song uses its one channel for both sides, which makes side zero; channels past
        // the second are not read.
        double l = x[f * ch], r = ch > 1 ? x[f * ch + 1] : l;
        mono[f] = (l + r) / 2;
        mid += mono[f] * mono[f];
        side += (l - r) * (l - r) / 4;
        sum += l * l + r * r;
        peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    // The tiny terms keep the logarithms finite: for digital silence both ratios become 1, giving
    // 0 dB.
    out.width = 10 * std::log10((side + 1e-12) / (mid + 1e-12));
    out.crest = 20 * std::log10((peak + 1e-12) / std::sqrt(sum / (2.0 * static_cast<double>(frames)) + 1e-24));

    const auto filters = MelFilters(rate);
    std::vector<double> window(kFft);
    for (std::size_t i = 0; i < kFft; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / kFft);
    std::vector<std::complex<double>> buffer(kFft);
    std::vector<double> power(kFft / 2 + 1);
    double centroids = 0, rolloffs = 0, weight = 0;
    std::array<double, 4> bands{};
    std::size_t counted = 0;
    // Only full windows are used, so a song shorter than 2048 frames leaves the spectral figures
    // at zero.
    for (std::size_t at = 0; at + kFft <= frames; at += kHop) {
        for (std::size_t i = 0; i < kFft; ++i) buffer[i] = mono[at + i] * window[i];
        Fft(buffer);
        double total = 0, moment = 0;
        // For real input the upper half of the spectrum mirrors the lower, so bins 0 to 1024
        // suffice. At 44100 Hz they lie about 21.5 Hz apart.
        for (std::size_t b = 0; b <= kFft / 2; ++b) {
            power[b] = std::norm(buffer[b]);
            total += power[b];
            double hz = static_cast<double>(b) * rate / kFft;
            moment += hz * power[b];
            // Summed as raw energy, so loud windows weigh more here, while centroid, rolloff and
            // cepstrum count each window kept equally.
            bands[hz < 250 ? 0 : hz < 2000 ? 1 : hz < 8000 ? 2 : 3] += power[b];
        }
        if (total < 1e-6) continue;  // silence says nothing of the timbre
        double below = 0;
        std::size_t roll = 0;
        while (roll <= kFft / 2 && below < 0.85 * total) below += power[roll++];
        centroids += moment / total;
        rolloffs += static_cast<double>(roll) * rate / kFft;
        weight += 1;
        std::array<double, kMelBands> logs{};
        for (int m = 0; m < kMelBands; ++m) {
            // A floor that keeps the logarithm finite for a band without energy.
            double e = 1e-10;
            const MelFilter& f = filters[static_cast<std::size_t>(m)];
            for (std::size_t i = 0; i < f.weights.size(); ++i) e += f.weights[i] * power[f.first + i];
            logs[m] = std::log(e);
        }
        // A cosine transform of the log bands. It starts at 1 because coefficient 0 is the overall
        // level: playing louder adds nearly the same amount to each log, which the cosines of the
        // others cancel.
        for (std::size_t k = 1; k <= out.mfcc.size(); ++k) {
            double c = 0;
            for (int m = 0; m < kMelBands; ++m)
                c += logs[m] * std::cos(std::numbers::pi * static_cast<double>(k) * (m + 0.5) / kMelBands);
            out.mfcc[k - 1] += c * std::sqrt(2.0 / kMelBands);
        }
        ++counted;
    }
    if (counted > 0) {
        for (double& c : out.mfcc) c /= static_cast<double>(counted);
        out.centroid = centroids / weight;
        out.rolloff = rolloffs / weight;
    }
    double all = bands[0] + bands[1] + bands[2] + bands[3] + 1e-12;
    for (std::size_t i = 0; i < 4; ++i) out.bands[i] = bands[i] / all;

    // Attacks: the level of a 10 ms step rising 3 dB over the 50 ms before it, at most one per
    // 50 ms.
    const auto step = static_cast<std::size_t>(rate / 100);
    // Level of each 10 ms step in dB, from the mean power of the mono mix.
    std::vector<double> level;
    for (std::size_t at = 0; at + step <= frames; at += step) {
        double e = 1e-10;
        for (std::size_t i = at; i < at + step; ++i) e += mono[i] * mono[i];
        level.push_back(10 * std::log10(e / static_cast<double>(step)));
    }
    int onsets = 0;
    std::size_t last = 0;
    // Starts at 5 so that five earlier steps exist to average.
    for (std::size_t i = 5; i < level.size(); ++i) {
        double before = 0;
        for (std::size_t k = i - 5; k < i; ++k) before += level[k] / 5;
        // The last condition rejects a held note: after five steps at -30 dB, a step to -20 is an
        // attack, but the next one at -20 is not, though it still lies 8 dB above its average.
        bool rises = level[i] > -50 && level[i] - before >= 3 && level[i] > level[i - 1] + 1;
        if (rises && (onsets == 0 || i - last >= 5)) {
            ++onsets;
            last = i;
        }
    }
    out.onsetRate = frames > 0 ? onsets / (static_cast<double>(frames) / rate) : 0;
    return out;
}

double Distance(const Features& a, const Features& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.mfcc.size(); ++i) sum += (a.mfcc[i] - b.mfcc[i]) * (a.mfcc[i] - b.mfcc[i]);
    // Four cepstral units for an octave of brightness and for an attack a second more: the mean
    // cepstrum alone hears a busy song and a sparse one of one band as one sound.
    auto octaves = [](double x, double y) { return x > 0 && y > 0 ? std::log2(x / y) : 0.0; };
    // A centroid of 2000 Hz against 1000 is one octave and gives 4. A zero on either side, as a
    // silent song has, adds nothing.
    const double centroid = 4 * octaves(a.centroid, b.centroid);
    const double rolloff = 4 * octaves(a.rolloff, b.rolloff);
    // Linear, not in octaves, so a rate of zero needs no special case: 3.5 against 1.5 attacks a
    // second gives 8.
    const double onsets = 4 * (a.onsetRate - b.onsetRate);
    return std::sqrt(sum + centroid * centroid + rolloff * rolloff + onsets * onsets);
}

std::string Describe(const Features& f) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "centroid %.0f Hz, rolloff %.0f Hz, onsets %.2f/s, bands %.2f %.2f %.2f %.3f, "
                  "width %.1f dB, crest %.1f dB",
                  f.centroid, f.rolloff, f.onsetRate, f.bands[0], f.bands[1], f.bands[2],
                  f.bands[3], f.width, f.crest);
    return line;
}

}  // namespace lanefall::sound
