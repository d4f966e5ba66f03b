// The third and last stages: the beats along the tempo, and the obstacles on what is heard.
#include <algorithm>
#include <cmath>

#include "platform/listen/BeatListenerStages.hpp"

namespace lanefall::platform::listening {
namespace {

// How dearly the beat-by-beat path pays for a gap other than the period (per squared log ratio).
constexpr double kTightness = 300;
// A beat is moved onto an onset this close to it: the tracker's grid lags or leads the notes.
constexpr double kSnapSeconds = 0.07;
// Onsets stronger than this share of all onsets may stand between beats.
constexpr double kStrongOnsetShare = 0.75;
// A pulse faster than this whose every other beat is weaker than this share of the others is
// the eighth note of a slower beat (a ballad's quavers); a drummed fast song accents its
// beats more evenly than that.
constexpr double kHalveAboveBpm = 130;
constexpr double kWeakAlternateShare = 0.55;
// In threes the weak eighths are heard as the beat's own subdivision sooner.
constexpr double kWeakTripletShare = 0.75;
// Alternate beats with less than this share of the others' bass have none of their own.
constexpr double kBasslessShare = 0.45;
// A pulse slower than this whose off-beats are as strong as its beats (within this share
// either way) is half the beat a listener taps (rock'n'roll's backbeat between its kicks).
constexpr double kDoubleBelowBpm = 110;
constexpr double kEvenOffBeatShare = 0.85;

// The strongest strength within a hop of a beat.
double strengthAt(const std::vector<double>& e, double hop) {
    const auto i = static_cast<long>(std::lround(hop));
    double m = 0;
    for (long j = std::max(0L, i - 1); j <= i + 1 && j < static_cast<long>(e.size()); ++j)
        m = std::max(m, e[static_cast<std::size_t>(j)]);
    return m;
}

double nearestTo(const std::vector<double>& sorted, double t) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    if (it == sorted.begin()) return it != sorted.end() ? *it : t;
    if (it == sorted.end() || t - *std::prev(it) < *it - t) return *std::prev(it);
    return *it;
}

double nearestDistance(const std::vector<double>& sorted, double t) {
    return sorted.empty() ? 1e9 : std::abs(nearestTo(sorted, t) - t);
}

}  // namespace

std::vector<double> PlaceBeats(const std::vector<double>& e, const std::vector<double>& period,
                               const std::atomic<bool>* cancel) {
    const std::size_t n = e.size();
    if (n == 0 || period.size() != n) return {};
    std::vector<double> score(n);
    std::vector<long> from(n, -1);
    for (std::size_t t = 0; t < n; ++t) {
        if ((t & 1023) == 0 && Stopped(cancel)) return {};
        const double p = period[t];
        const auto shortest = static_cast<std::size_t>(std::max(1.0, std::round(p / 2)));
        const auto longest = static_cast<std::size_t>(std::round(p * 2));
        double best = 0;
        long link = -1;
        for (std::size_t g = shortest; g <= longest && g <= t; ++g) {
            const double r = std::log(static_cast<double>(g) / p);
            const double s = score[t - g] - kTightness * r * r;
            if (link < 0 || s > best) {
                best = s;
                link = static_cast<long>(t - g);
            }
        }
        score[t] = e[t] + std::max(0.0, best);
        if (best > 0) from[t] = link;
    }
    const auto tail = static_cast<std::size_t>(std::round(period.back() * 2));
    std::size_t last = n - 1;
    for (std::size_t t = n > tail ? n - tail : 0; t < n; ++t)
        if (score[t] > score[last]) last = t;
    std::vector<double> beats;
    for (long t = static_cast<long>(last); t >= 0; t = from[static_cast<std::size_t>(t)])
        beats.push_back(static_cast<double>(t));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

std::vector<double> SettleOctave(const std::vector<double>& e, const std::vector<double>& bass,
                                 std::vector<double> period, double hopsPerSecond,
                                 std::vector<double> beats, const std::atomic<bool>* cancel) {
    if (beats.size() < 8) return beats;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const double bpm = 60 * hopsPerSecond / gaps[gaps.size() / 2];
    // A fast pulse with every other beat weak, or two in three (a compound metre's eighths):
    // the strong ones are the beat.
    if (bpm >= kHalveAboveBpm) {
        // Bass under every other beat only: those are the beats, the others chords between.
        if (bass.size() == e.size()) {
            double even = 0, odd = 0;
            for (std::size_t i = 0; i < beats.size(); ++i)
                (i % 2 != 0 ? odd : even) += strengthAt(bass, beats[i]);
            if (std::min(even, odd) < kBasslessShare * std::max(even, odd)) {
                std::vector<double> strong;
                for (std::size_t i = odd > even ? 1 : 0; i < beats.size(); i += 2)
                    strong.push_back(beats[i]);
                return strong;
            }
        }
        for (std::size_t group : {2u, 3u}) {
            std::vector<double> phase(group, 0.0);
            for (std::size_t i = 0; i < beats.size(); ++i)
                phase[i % group] += strengthAt(e, beats[i]);
            const auto strongest = static_cast<std::size_t>(
                std::max_element(phase.begin(), phase.end()) - phase.begin());
            double others = 0;
            for (std::size_t k = 0; k < group; ++k)
                if (k != strongest) others = std::max(others, phase[k]);
            if (others >= (group == 2 ? kWeakAlternateShare : kWeakTripletShare) * phase[strongest])
                continue;
            std::vector<double> strong;
            for (std::size_t i = strongest; i < beats.size(); i += group)
                strong.push_back(beats[i]);
            return strong;
        }
        return beats;
    }
    // A slow pulse with off-beats as strong as its beats: the off-beats are beats too.
    if (bpm < kDoubleBelowBpm) {
        double on = 0, off = 0;
        for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
            on += strengthAt(e, beats[i]);
            off += strengthAt(e, (beats[i] + beats[i + 1]) / 2);
        }
        // Much stronger off-beats are chords against the beat, not beats of their own.
        if (off >= kEvenOffBeatShare * on && on >= kEvenOffBeatShare * off) {
            for (double& p : period) p /= 2;
            std::vector<double> doubled = PlaceBeats(e, period, cancel);
            // The doubled pulse may itself group in threes (a compound metre's eighths).
            if (!doubled.empty() && 2 * bpm >= kHalveAboveBpm)
                return SettleOctave(e, bass, period, hopsPerSecond, std::move(doubled), cancel);
            if (!doubled.empty()) return doubled;
        }
    }
    return beats;
}

double TempoOf(const std::vector<double>& beats) {
    if (beats.size() < 2) return 0;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double period = sorted[sorted.size() / 2];
    if (period <= 0) return 0;
    // The middle gap says roughly how long a beat is; then every gap counts as the whole number
    // of beats it spans, so one missed beat does not halve the tempo and the hop grid does not
    // round it.
    double seconds = 0, count = 0;
    for (double g : gaps) {
        const double k = std::round(g / period);
        if (k < 1 || k > 4 || std::abs(g - k * period) > 0.1 * period) continue;
        seconds += g;
        count += k;
    }
    return seconds > 0 ? 60.0 * count / seconds : 60.0 / period;
}

std::vector<double> ObstacleTimes(const std::vector<double>& beats,
                                  const std::vector<Onset>& onsets, double firstSound,
                                  double minGap) {
    std::vector<double> onsetTimes;
    for (const Onset& o : onsets) onsetTimes.push_back(o.time);
    std::sort(onsetTimes.begin(), onsetTimes.end());

    // Beats first, each on the nearest onset when one is close, so obstacles land on notes.
    std::vector<double> kept;
    for (double b : beats) {
        // Nothing starts there (a held chord, a rest the grid runs through): no obstacle.
        const double t = nearestTo(onsetTimes, b);
        if (onsetTimes.empty() || std::abs(t - b) >= kSnapSeconds) continue;
        if (t + 1e-9 < firstSound) continue;
        if (!kept.empty() && t - kept.back() < minGap) continue;
        kept.push_back(t);
    }

    // Then the strongest onsets, where they leave the gap free on both sides.
    std::vector<Onset> strong = onsets;
    std::stable_sort(strong.begin(), strong.end(),
                     [](const Onset& a, const Onset& b) { return a.strength > b.strength; });
    if (strong.empty()) return kept;
    // The strength at that share from the weakest, read off the strongest-first order.
    const auto weaker =
        static_cast<std::size_t>(kStrongOnsetShare * static_cast<double>(strong.size() - 1));
    const float cut = strong[strong.size() - 1 - weaker].strength;
    for (const Onset& o : strong) {
        if (o.strength < cut) break;
        if (o.time + 1e-9 < firstSound) continue;
        if (nearestDistance(kept, o.time) < minGap) continue;
        kept.insert(std::lower_bound(kept.begin(), kept.end(), o.time), o.time);
    }
    return kept;
}

}  // namespace lanefall::platform::listening
