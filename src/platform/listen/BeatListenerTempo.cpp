// The second stage: the tempo the music keeps as it goes.
#include <algorithm>
#include <cmath>

#include "platform/listen/BeatListenerStages.hpp"

namespace lanefall::platform::listening {
namespace {

constexpr double kMinBpm = 40, kMaxBpm = 240;
// Candidate tempi one per cent apart.
constexpr double kCandidateStep = 1.01;
// The pace a listener taps when the music allows two: candidates are weighed by how far, in
// octaves, they lie from it. The comb over the bar's multiples can outweigh it.
constexpr double kPreferredBpm = 125;
constexpr double kPreferredSpreadOctaves = 0.9;
// Each local tempo hears this long a stretch, one stretch a second.
constexpr double kWindowSeconds = 8;
constexpr double kStepSeconds = 1;
// What a change of tempo between neighbouring stretches costs, per octave: a drift of a few
// per cent is cheap, a step to a new tempo is paid for once, a jump to the half or double
// (a whole octave) costs more than a few stretches that hear it better.
constexpr double kChangeCostPerOctave = 8;
// No faster change than this between two stretches a second apart.
constexpr double kLargestChangeOctaves = 0.6;
// An empty stretch's comb is flat: the neighbours' tempo carries through it.
constexpr double kFloor = 0.02;

// Linear between the whole lags.
double acfAt(const std::vector<double>& acf, double lag) {
    if (lag < 0 || lag + 1 >= static_cast<double>(acf.size())) return 0;
    const auto i = static_cast<std::size_t>(lag);
    const double f = lag - static_cast<double>(i);
    return acf[i] * (1 - f) + acf[i + 1] * f;
}

}  // namespace

Tempo FollowTempo(const std::vector<double>& e, double hopsPerSecond,
                  const std::atomic<bool>* cancel) {
    const std::size_t n = e.size();
    if (n < 16 || hopsPerSecond <= 0) return {};
    std::vector<double> periods, prior;
    for (double bpm = kMinBpm; bpm <= kMaxBpm; bpm *= kCandidateStep) {
        periods.push_back(60 * hopsPerSecond / bpm);
        const double octaves = std::log2(bpm / kPreferredBpm) / kPreferredSpreadOctaves;
        prior.push_back(-0.5 * octaves * octaves);
    }
    const std::size_t states = periods.size();
    const auto window = std::min(n, static_cast<std::size_t>(kWindowSeconds * hopsPerSecond));
    const auto step =
        std::max<std::size_t>(1, static_cast<std::size_t>(kStepSeconds * hopsPerSecond));
    // The comb reaches four beats, or two of the slowest tempo.
    const auto maxLag =
        std::min(window - 1, static_cast<std::size_t>(std::ceil(2 * periods.front())) + 2);
    std::vector<std::size_t> starts;
    for (std::size_t a = 0; a + window <= n; a += step) starts.push_back(a);
    if (starts.empty() || starts.back() + window < n) starts.push_back(n - window);

    // Per stretch: how well each candidate's multiples line up with the strength.
    std::vector<std::vector<double>> score(starts.size(), std::vector<double>(states));
    std::vector<double> acf(maxLag + 1);
    double contrast = 0;
    for (std::size_t w = 0; w < starts.size(); ++w) {
        if (Stopped(cancel)) return {};
        const std::size_t a = starts[w], b = a + window;
        for (std::size_t l = 0; l <= maxLag; ++l) {
            double s = 0;
            for (std::size_t i = a; i + l < b; ++i) s += e[i] * e[i + l];
            acf[l] = s / static_cast<double>(b - a - l);
        }
        double best = 0, sum = 0;
        for (std::size_t c = 0; c < states; ++c) {
            double comb = 0;
            int terms = 0;
            for (int k = 1; k <= 4 && k * periods[c] + 1 < static_cast<double>(acf.size()); ++k) {
                comb += acfAt(acf, k * periods[c]);
                ++terms;
            }
            score[w][c] = terms > 0 ? std::max(0.0, comb / terms) : 0.0;
            best = std::max(best, score[w][c]);
            sum += score[w][c];
        }
        if (best > 0) contrast += 1 - sum / static_cast<double>(states) / best;
        for (double& s : score[w]) s = std::log((best > 0 ? s / best : 0.0) + kFloor);
    }

    // The path of tempi through the stretches that scores best, changes paid for.
    const auto reach = static_cast<std::size_t>(kLargestChangeOctaves / std::log2(kCandidateStep));
    const double costPerStep = kChangeCostPerOctave * std::log2(kCandidateStep);
    std::vector<double> total(states), next(states);
    std::vector<std::vector<unsigned short>> from(starts.size(),
                                                  std::vector<unsigned short>(states));
    for (std::size_t c = 0; c < states; ++c) total[c] = score[0][c] + prior[c];
    for (std::size_t w = 1; w < starts.size(); ++w) {
        if (Stopped(cancel)) return {};
        for (std::size_t c = 0; c < states; ++c) {
            const std::size_t lo = c > reach ? c - reach : 0, hi = std::min(states - 1, c + reach);
            double best = -1e300;
            std::size_t link = c;
            for (std::size_t d = lo; d <= hi; ++d) {
                const double v =
                    total[d] - costPerStep * static_cast<double>(c > d ? c - d : d - c);
                if (v > best) {
                    best = v;
                    link = d;
                }
            }
            next[c] = best + score[w][c] + prior[c];
            from[w][c] = static_cast<unsigned short>(link);
        }
        total.swap(next);
    }
    std::size_t state =
        static_cast<std::size_t>(std::max_element(total.begin(), total.end()) - total.begin());
    std::vector<double> chosen(starts.size());
    for (std::size_t w = starts.size(); w-- > 0;) {
        chosen[w] = periods[state];
        state = from[w][state];
    }

    // Hop by hop, straight between the middles of the stretches.
    Tempo tempo;
    tempo.period.resize(n);
    const double half = static_cast<double>(window) / 2;
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto t = static_cast<double>(i);
        while (w + 1 < starts.size() && static_cast<double>(starts[w + 1]) + half <= t) ++w;
        const double c0 = static_cast<double>(starts[w]) + half;
        if (w + 1 >= starts.size() || t <= c0) {
            tempo.period[i] = chosen[w];
            continue;
        }
        const double c1 = static_cast<double>(starts[w + 1]) + half;
        const double f = std::clamp((t - c0) / std::max(1.0, c1 - c0), 0.0, 1.0);
        tempo.period[i] = chosen[w] * (1 - f) + chosen[w + 1] * f;
    }
    tempo.strength = std::clamp(contrast / static_cast<double>(starts.size()), 0.0, 1.0);
    return tempo;
}

}  // namespace lanefall::platform::listening
