#include "sound/Loudness.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace lanefall::sound {

namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;
    double z1 = 0, z2 = 0;

    double Step(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K weighting, designed for any sample rate by the bilinear transform
// (at 48 kHz they give the standard's own coefficients).
Biquad Shelf(int rate) {
    const double gain = 3.999843853973347, q = 0.7071752369554196, fc = 1681.974450955533;
    const double k = std::tan(std::numbers::pi * fc / rate);
    const double vh = std::pow(10.0, gain / 20), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

Biquad HighPass(int rate) {
    const double q = 0.5003270373238773, fc = 38.13547087602444;
    const double k = std::tan(std::numbers::pi * fc / rate);
    const double a0 = 1 + k / q + k * k;
    return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// Mean K-weighted power, summed over the channels, of blocks `block` long every `step`.
std::vector<double> BlockPowers(const std::vector<float>& x, int channels, int rate,
                                double block, double step) {
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t frames = x.size() / ch;
    std::vector<double> power(frames, 0.0);
    for (std::size_t c = 0; c < ch; ++c) {
        Biquad shelf = Shelf(rate), pass = HighPass(rate);
        for (std::size_t f = 0; f < frames; ++f) {
            double y = pass.Step(shelf.Step(x[f * ch + c]));
            power[f] += y * y;
        }
    }
    const auto length = static_cast<std::size_t>(block * rate);
    const auto hop = static_cast<std::size_t>(step * rate);
    std::vector<double> blocks;
    if (frames < length || hop == 0) return blocks;
    std::vector<double> sum(frames + 1, 0.0);
    for (std::size_t f = 0; f < frames; ++f) sum[f + 1] = sum[f] + power[f];
    for (std::size_t at = 0; at + length <= frames; at += hop)
        blocks.push_back((sum[at + length] - sum[at]) / static_cast<double>(length));
    return blocks;
}

double Lufs(double power) {
    return -0.691 + 10 * std::log10(std::max(power, 1e-20));
}

// The blocks above the absolute gate and within `relative` LU of their own mean.
std::vector<double> Gated(const std::vector<double>& blocks, double relative) {
    std::vector<double> loud;
    for (double p : blocks)
        if (Lufs(p) > -70) loud.push_back(p);
    if (loud.empty()) return loud;
    double mean = 0;
    for (double p : loud) mean += p;
    const double gate = Lufs(mean / static_cast<double>(loud.size())) + relative;
    std::vector<double> kept;
    for (double p : loud)
        if (Lufs(p) > gate) kept.push_back(p);
    return kept;
}

constexpr int kOversample = 4;
constexpr int kHalfTaps = 8;  // input samples each side of an interpolated point

// Windowed-sinc interpolation weights for the points between two samples.
struct Interpolator {
    double taps[kOversample][2 * kHalfTaps];

    Interpolator() {
        for (int p = 0; p < kOversample; ++p)
            for (int k = 0; k < 2 * kHalfTaps; ++k) {
                double t = (k - kHalfTaps + 1) - static_cast<double>(p) / kOversample;
                double sinc = t == 0 ? 1 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
                double window = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (kHalfTaps + 0.5));
                taps[p][k] = sinc * window;
            }
    }

    // The largest magnitude from frame f to just before f + 1 of channel c.
    double Peak(const std::vector<float>& x, std::size_t ch, std::size_t c, std::size_t f,
                std::size_t frames) const {
        double peak = std::fabs(x[f * ch + c]);
        for (int p = 1; p < kOversample; ++p) {
            double y = 0;
            for (int k = 0; k < 2 * kHalfTaps; ++k) {
                auto at = static_cast<std::ptrdiff_t>(f) + k - kHalfTaps + 1;
                if (at < 0 || at >= static_cast<std::ptrdiff_t>(frames)) continue;
                y += taps[p][k] * x[static_cast<std::size_t>(at) * ch + c];
            }
            peak = std::max(peak, std::fabs(y));
        }
        return peak;
    }
};

const Interpolator& Interpolation() {
    static const Interpolator interpolator;
    return interpolator;
}

// Per frame, the true peak over the channels of the stretch up to the next frame.
std::vector<float> PeakEnvelope(const std::vector<float>& x, int channels, double from) {
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t frames = x.size() / ch;
    std::vector<float> envelope(frames, 0.0f);
    const Interpolator& in = Interpolation();
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < ch; ++c) {
            float here = std::fabs(x[f * ch + c]);
            float next = f + 1 < frames ? std::fabs(x[(f + 1) * ch + c]) : 0.0f;
            double peak = std::max(here, next) >= from ? in.Peak(x, ch, c, f, frames) : here;
            envelope[f] = std::max(envelope[f], static_cast<float>(peak));
        }
    return envelope;
}

float SamplePeak(const std::vector<float>& x) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

double Decibels(double gain) {
    return 20 * std::log10(std::max(gain, 1e-10));
}

double Gain(double db) {
    return std::pow(10.0, db / 20);
}

// The limiter's gain per frame: never above what keeps the frame's peak under the ceiling,
// reached over the look-ahead before a peak and let go slowly after it.
std::vector<float> LimiterGain(const std::vector<float>& envelope, double ceiling, int rate,
                               bool loop) {
    const std::size_t n = envelope.size();
    const auto ahead = static_cast<std::size_t>(0.004 * rate);
    const double release = std::exp(-1.0 / (0.12 * rate));
    // A loop is processed with its end in front of its start and its start after its end.
    const std::size_t pre = loop ? std::min(n, static_cast<std::size_t>(rate)) : 0;
    const std::size_t post = loop ? std::min(n, ahead) : 0;
    std::vector<double> need(pre + n + post);
    for (std::size_t i = 0; i < need.size(); ++i) {
        std::size_t f = (i + n - pre % n) % n;
        if (!loop) f = i;
        need[i] = envelope[f] > ceiling ? ceiling / envelope[f] : 1.0;
    }
    // The lowest need over the next `ahead` frames (a sliding minimum).
    std::vector<double> low(need.size());
    std::deque<std::size_t> window;
    for (std::size_t i = need.size(); i-- > 0;) {
        while (!window.empty() && need[window.back()] >= need[i]) window.pop_back();
        window.push_back(i);
        while (window.front() > i + ahead) window.pop_front();
        low[i] = need[window.front()];
    }
    double held = 1;
    for (double& g : low) {
        held = std::min(g, 1 - (1 - held) * release);
        g = held;
    }
    // Averaging the last `ahead` + 1 values of a look-ahead minimum keeps every frame under its
    // own need and turns the gain's steps into ramps.
    std::vector<float> gain(n);
    double sum = 0;
    for (std::size_t i = 0; i < low.size(); ++i) {
        sum += low[i];
        if (i > ahead) sum -= low[i - ahead - 1];
        std::size_t count = std::min(i, ahead) + 1;
        if (i >= pre && i < pre + n) gain[i - pre] = static_cast<float>(sum / static_cast<double>(count));
    }
    return gain;
}

}  // namespace

double IntegratedLoudness(const std::vector<float>& x, int channels, int rate) {
    std::vector<double> kept = Gated(BlockPowers(x, channels, rate, 0.4, 0.1), -10);
    if (kept.empty()) return -70;
    double mean = 0;
    for (double p : kept) mean += p;
    return Lufs(mean / static_cast<double>(kept.size()));
}

double LoudnessRange(const std::vector<float>& x, int channels, int rate) {
    std::vector<double> kept = Gated(BlockPowers(x, channels, rate, 3.0, 0.1), -20);
    if (kept.size() < 2) return 0;
    std::vector<double> levels;
    for (double p : kept) levels.push_back(Lufs(p));
    std::sort(levels.begin(), levels.end());
    auto at = [&](double q) {
        return levels[static_cast<std::size_t>(q * static_cast<double>(levels.size() - 1))];
    };
    return at(0.95) - at(0.10);
}

double TruePeak(const std::vector<float>& x, int channels) {
    float sample = SamplePeak(x);
    if (sample <= 0) return -200;
    std::vector<float> envelope = PeakEnvelope(x, channels, sample * Gain(-6));
    return Decibels(*std::max_element(envelope.begin(), envelope.end()));
}

double Master(std::vector<float>& x, int channels, int rate, const MasterSettings& settings) {
    const std::vector<float> original = x;
    const auto ch = static_cast<std::size_t>(channels);
    const double ceiling = Gain(settings.ceiling);
    double gainDb = settings.loudness - IntegratedLoudness(x, channels, rate);
    double reduction = 0;
    // The limiter takes some loudness away: raise the gain by what is missing and limit again.
    for (int pass = 0; pass < 4; ++pass) {
        const auto gain = static_cast<float>(Gain(gainDb));
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = original[i] * gain;
        std::vector<float> envelope = PeakEnvelope(x, channels, ceiling * Gain(-6));
        std::vector<float> limit = LimiterGain(envelope, ceiling, rate, settings.loop);
        reduction = 0;
        for (std::size_t f = 0; f < limit.size(); ++f) {
            reduction = std::max(reduction, -Decibels(limit[f]));
            for (std::size_t c = 0; c < ch; ++c) x[f * ch + c] *= limit[f];
        }
        double missing = settings.loudness - IntegratedLoudness(x, channels, rate);
        if (std::fabs(missing) < 0.05) break;
        gainDb += missing;
    }
    return reduction;
}

}  // namespace lanefall::sound
