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

// The candidate periods (hops per beat), slowest first, and each one's prior.
struct Candidates {
    std::vector<double> periods, prior;
};

Candidates candidatesAt(double hopsPerSecond) {
    Candidates c;
    for (double bpm = kMinBpm; bpm <= kMaxBpm; bpm *= kCandidateStep) {
        c.periods.push_back(60 * hopsPerSecond / bpm);
        const double octaves = std::log2(bpm / kPreferredBpm) / kPreferredSpreadOctaves;
        c.prior.push_back(-0.5 * octaves * octaves);
    }
    return c;
}

// The first hop of each stretch: one a step, the last one ending with the song.
std::vector<std::size_t> stretchStarts(std::size_t n, std::size_t window, std::size_t step) {
    std::vector<std::size_t> starts;
    for (std::size_t a = 0; a + window <= n; a += step) starts.push_back(a);
    if (starts.empty() || starts.back() + window < n) starts.push_back(n - window);
    return starts;
}

void autocorrelate(const std::vector<double>& e, std::size_t a, std::size_t b,
                   std::vector<double>& acf) {
    for (std::size_t l = 0; l < acf.size(); ++l) {
        double s = 0;
        for (std::size_t i = a; i + l < b; ++i) s += e[i] * e[i + l];
        acf[l] = s / static_cast<double>(b - a - l);
    }
}

// How well a period's first four multiples line up with the strength.
double combAt(const std::vector<double>& acf, double period) {
    double comb = 0;
    int terms = 0;
    for (int k = 1; k <= 4 && k * period + 1 < static_cast<double>(acf.size()); ++k) {
        comb += acfAt(acf, k * period);
        ++terms;
    }
    return terms > 0 ? std::max(0.0, comb / terms) : 0.0;
}

// Per stretch, each candidate's comb as a log share of the stretch's best; and how much the
// best stands out of the rest, on average.
struct Scores {
    std::vector<std::vector<double>> log;
    double contrast = 0;
};

Scores combScores(const std::vector<double>& e, const std::vector<std::size_t>& starts,
                  std::size_t window, const std::vector<double>& periods,
                  const std::atomic<bool>* cancel) {
    // The comb reaches four beats, or two of the slowest tempo.
    const auto maxLag =
        std::min(window - 1, static_cast<std::size_t>(std::ceil(2 * periods.front())) + 2);
    Scores scores;
    scores.log.assign(starts.size(), std::vector<double>(periods.size()));
    std::vector<double> acf(maxLag + 1);
    for (std::size_t w = 0; w < starts.size(); ++w) {
        if (Stopped(cancel)) return {};
        autocorrelate(e, starts[w], starts[w] + window, acf);
        std::vector<double>& row = scores.log[w];
        double best = 0, sum = 0;
        for (std::size_t c = 0; c < periods.size(); ++c) {
            row[c] = combAt(acf, periods[c]);
            best = std::max(best, row[c]);
            sum += row[c];
        }
        if (best > 0) scores.contrast += 1 - sum / static_cast<double>(periods.size()) / best;
        for (double& x : row) x = std::log((best > 0 ? x / best : 0.0) + kFloor);
    }
    scores.contrast /= static_cast<double>(starts.size());
    return scores;
}

// The best way into candidate c from the previous stretch's totals, changes paid for.
std::pair<double, std::size_t> bestInto(const std::vector<double>& total, std::size_t c,
                                        std::size_t reach, double costPerStep) {
    const std::size_t lo = c > reach ? c - reach : 0, hi = std::min(total.size() - 1, c + reach);
    double best = -1e300;
    std::size_t link = c;
    for (std::size_t d = lo; d <= hi; ++d) {
        const double v = total[d] - costPerStep * static_cast<double>(c > d ? c - d : d - c);
        if (v > best) {
            best = v;
            link = d;
        }
    }
    return {best, link};
}

// The path of tempi through the stretches that scores best, changes paid for: one period a
// stretch, empty when cancelled.
std::vector<double> bestPath(const Scores& scores, const Candidates& cand,
                             const std::atomic<bool>* cancel) {
    const std::size_t states = cand.periods.size(), stretches = scores.log.size();
    const auto reach = static_cast<std::size_t>(kLargestChangeOctaves / std::log2(kCandidateStep));
    const double costPerStep = kChangeCostPerOctave * std::log2(kCandidateStep);
    std::vector<double> total(states), next(states);
    std::vector<std::vector<unsigned short>> from(stretches, std::vector<unsigned short>(states));
    for (std::size_t c = 0; c < states; ++c) total[c] = scores.log[0][c] + cand.prior[c];
    for (std::size_t w = 1; w < stretches; ++w) {
        if (Stopped(cancel)) return {};
        for (std::size_t c = 0; c < states; ++c) {
            const auto [best, link] = bestInto(total, c, reach, costPerStep);
            next[c] = best + scores.log[w][c] + cand.prior[c];
            from[w][c] = static_cast<unsigned short>(link);
        }
        total.swap(next);
    }
    auto state =
        static_cast<std::size_t>(std::max_element(total.begin(), total.end()) - total.begin());
    std::vector<double> chosen(stretches);
    for (std::size_t w = stretches; w-- > 0;) {
        chosen[w] = cand.periods[state];
        state = from[w][state];
    }
    return chosen;
}

// Hop by hop, straight between the middles of the stretches.
std::vector<double> periodPerHop(const std::vector<double>& chosen,
                                 const std::vector<std::size_t>& starts, std::size_t window,
                                 std::size_t n) {
    std::vector<double> period(n);
    const double half = static_cast<double>(window) / 2;
    std::size_t w = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto t = static_cast<double>(i);
        while (w + 1 < starts.size() && static_cast<double>(starts[w + 1]) + half <= t) ++w;
        const double c0 = static_cast<double>(starts[w]) + half;
        if (w + 1 >= starts.size() || t <= c0) {
            period[i] = chosen[w];
            continue;
        }
        const double c1 = static_cast<double>(starts[w + 1]) + half;
        const double f = std::clamp((t - c0) / std::max(1.0, c1 - c0), 0.0, 1.0);
        period[i] = chosen[w] * (1 - f) + chosen[w + 1] * f;
    }
    return period;
}

}  // namespace

Tempo FollowTempo(const std::vector<double>& e, double hopsPerSecond,
                  const std::atomic<bool>* cancel) {
    const std::size_t n = e.size();
    if (n < 16 || hopsPerSecond <= 0) return {};
    const Candidates cand = candidatesAt(hopsPerSecond);
    const auto window = std::min(n, static_cast<std::size_t>(kWindowSeconds * hopsPerSecond));
    const auto step =
        std::max<std::size_t>(1, static_cast<std::size_t>(kStepSeconds * hopsPerSecond));
    const std::vector<std::size_t> starts = stretchStarts(n, window, step);
    const Scores scores = combScores(e, starts, window, cand.periods, cancel);
    if (scores.log.empty()) return {};
    const std::vector<double> chosen = bestPath(scores, cand, cancel);
    if (chosen.empty()) return {};
    Tempo tempo;
    tempo.period = periodPerHop(chosen, starts, window, n);
    tempo.strength = std::clamp(scores.contrast, 0.0, 1.0);
    return tempo;
}

}  // namespace lanefall::platform::listening
