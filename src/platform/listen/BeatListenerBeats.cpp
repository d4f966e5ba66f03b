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
// Bass-less alternates at least this share of the others' strength over the whole band are a
// backbeat, not chords between beats.
constexpr double kBackbeatShare = 0.7;
// A fast pulse with one beat in four weaker than this share of the other three's mean is the
// eighths of a beat half as fast that rests on every other beat (a one-drop's empty beats
// between its off-beat chords); a drummed fast beat keeps its four far more even.
constexpr double kRestingQuarterShare = 0.4;
// The last beat kept lies at most this long after the last sound that starts: the last hop whose
// strength reaches one spread (a note's start; a fading tail does not rise).
constexpr double kAfterLastSoundSeconds = 0.1;
constexpr double kRiseOfASound = 1;
// A pulse slower than this whose off-beats are as strong as its beats (within this share
// either way) is half the beat a listener taps (rock'n'roll's backbeat between its kicks).
constexpr double kDoubleBelowBpm = 110;
constexpr double kEvenOffBeatShare = 0.85;
// Between those, beats at three halves the rate this strong on average (against the pulse's
// own) are the beat.
constexpr double kThreeHalvesShare = 0.8;
// A pulse whose halves are this empty against its beats divides in threes. When a bar of four
// beats at three quarters its rate repeats more alike than its own bars of three or four, by
// this much, the threes are sixteenths and the beat is four of them (a syncopated groove's
// dotted eighths); a compound metre or a swing keeps its bars of its own beats, and a bar of
// four at three halves the rate that repeats as alike makes that long bar two of its bars
// (drum and bass heard at two thirds).
constexpr double kEmptyHalvesShare = 0.15;
constexpr double kFourSixteenthsBarLead = 1.15;
constexpr double kLagSlack = 0.015;
// A middling pulse whose every other beat is weaker than this share of the others, and whose
// own halves are sounded but weaker than its beats, is the eighths of a slow beat (an
// arpeggio under a slow song); a steady drummed pulse keeps its alternates far stronger, and
// four on the floor has off-beats as loud as its beats.
constexpr double kWeakMiddlingShare = 0.35;
constexpr double kSoundedHalvesShare = 0.1, kSubdividedHalvesShare = 0.7;
constexpr double kHalveMiddlingAboveBpm = 95;

// A stretch of beats this many either way whose bass starts this much more strongly a little
// off the beats, within this reach (and this share of a gap), is moved there: a swell before
// each beat (an accordion's chord on the last eighth) outweighs the note struck on it.
constexpr std::size_t kLandBeats = 8;
constexpr double kLandLead = 1.15;
constexpr double kLandReachSeconds = 0.09, kLandReachOfGap = 0.2;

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

// The best beat before hop t for a beat at t, a period p apart as near as may be.
struct Link {
    double score = 0;
    long from = -1;
};

Link bestLink(const std::vector<double>& score, std::size_t t, double p) {
    const auto shortest = static_cast<std::size_t>(std::max(1.0, std::round(p / 2)));
    const auto longest = static_cast<std::size_t>(std::round(p * 2));
    Link best;
    for (std::size_t g = shortest; g <= longest && g <= t; ++g) {
        const double r = std::log(static_cast<double>(g) / p);
        const double s = score[t - g] - kTightness * r * r;
        if (best.from < 0 || s > best.score) best = {s, static_cast<long>(t - g)};
    }
    return best;
}

// From the best-scoring beat of the last two periods back to the first.
std::vector<double> backtrack(const std::vector<double>& score, const std::vector<long>& from,
                              double lastPeriod) {
    const std::size_t n = score.size();
    const auto tail = static_cast<std::size_t>(std::round(lastPeriod * 2));
    std::size_t last = n - 1;
    for (std::size_t t = n > tail ? n - tail : 0; t < n; ++t)
        if (score[t] > score[last]) last = t;
    std::vector<double> beats;
    for (long t = static_cast<long>(last); t >= 0; t = from[static_cast<std::size_t>(t)])
        beats.push_back(static_cast<double>(t));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

double medianGap(const std::vector<double>& beats) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<long>(gaps.size() / 2), gaps.end());
    return gaps[gaps.size() / 2];
}

// Every `group`th beat from `first`.
std::vector<double> everyOf(const std::vector<double>& beats, std::size_t first,
                            std::size_t group) {
    std::vector<double> kept;
    for (std::size_t i = first; i < beats.size(); i += group) kept.push_back(beats[i]);
    return kept;
}

// The strength summed over each of `group` phases of the beats.
std::vector<double> phaseSums(const std::vector<double>& e, const std::vector<double>& beats,
                              std::size_t group) {
    std::vector<double> phase(group, 0.0);
    for (std::size_t i = 0; i < beats.size(); ++i) phase[i % group] += strengthAt(e, beats[i]);
    return phase;
}

// Bass under every other beat only: those are the beats, the others chords between. Unless
// the others are nearly as loud over the whole band, and no louder: a backbeat's snare between
// the kicks is a beat too. Returns the bass's phase, or -1 when the bass does not tell.
int bassPhase(const std::vector<double>& e, const std::vector<double>& bass,
              const std::vector<double>& beats) {
    if (bass.size() != e.size()) return -1;
    const std::vector<double> low = phaseSums(bass, beats, 2), all = phaseSums(e, beats, 2);
    if (std::min(low[0], low[1]) >= kBasslessShare * std::max(low[0], low[1])) return -1;
    const std::size_t on = low[1] > low[0] ? 1 : 0, off = 1 - on;
    if (all[off] >= kBackbeatShare * all[on] && all[off] <= all[on]) return -1;
    return static_cast<int>(on);
}

// One phase in four of the pulse far weaker than the other three.
bool restsOneInFour(const std::vector<double>& e, const std::vector<double>& beats) {
    const std::vector<double> phase = phaseSums(e, beats, 4);
    const auto weakest = std::min_element(phase.begin(), phase.end());
    const double others = (phase[0] + phase[1] + phase[2] + phase[3] - *weakest) / 3;
    return *weakest < kRestingQuarterShare * others;
}

// A fast pulse with every other beat weak, or two in three (a compound metre's eighths): the
// strong ones are the beat.
std::vector<double> strongBeatsOf(const std::vector<double>& e, const std::vector<double>& bass,
                                  std::vector<double> beats) {
    const int low = bassPhase(e, bass, beats);
    if (low >= 0) return everyOf(beats, static_cast<std::size_t>(low), 2);
    for (std::size_t group : {2u, 3u}) {
        const std::vector<double> phase = phaseSums(e, beats, group);
        const auto strongest =
            static_cast<std::size_t>(std::max_element(phase.begin(), phase.end()) - phase.begin());
        double others = 0;
        for (std::size_t k = 0; k < group; ++k)
            if (k != strongest) others = std::max(others, phase[k]);
        const double weak = group == 2 ? kWeakAlternateShare : kWeakTripletShare;
        if (others < weak * phase[strongest]) return everyOf(beats, strongest, group);
    }
    if (bass.size() == e.size() && restsOneInFour(e, beats)) {
        const std::vector<double> halves = phaseSums(bass, beats, 2);
        return everyOf(beats, halves[1] > halves[0] ? 1 : 0, 2);
    }
    return beats;
}

// The strength halfway between the beats against the beats' own.
double offBeatShare(const std::vector<double>& e, const std::vector<double>& beats) {
    double on = 0, off = 0;
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
        on += strengthAt(e, beats[i]);
        off += strengthAt(e, (beats[i] + beats[i + 1]) / 2);
    }
    return on > 0 ? off / on : 0.0;
}

// Off-beats within a share of the beats' strength either way: much stronger ones are chords
// against the beat, not beats of their own.
bool offBeatsAsStrong(const std::vector<double>& e, const std::vector<double>& beats) {
    const double share = offBeatShare(e, beats);
    return share >= kEvenOffBeatShare && share * kEvenOffBeatShare <= 1;
}

// How alike the strength is with itself `lag` hops later, over the whole song.
double alikeAtHop(const std::vector<double>& e, std::size_t lag) {
    if (lag >= e.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i + lag < e.size(); ++i) sum += e[i] * e[i + lag];
    return sum / static_cast<double>(e.size() - lag);
}

// The best of that near a long lag, over three hops: the beats' median gap is a little off,
// and a note's peak falls on either of two hops.
double alikeAt(const std::vector<double>& e, double lag) {
    const double reach = std::max(1.0, kLagSlack * lag);
    double best = 0;
    for (auto l = static_cast<long>(std::floor(lag - reach)); l <= std::lround(lag + reach); ++l) {
        if (l < 2) continue;
        const auto at = static_cast<std::size_t>(l);
        best = std::max(best, alikeAtHop(e, at - 1) + alikeAtHop(e, at) + alikeAtHop(e, at + 1));
    }
    return best;
}

// A pulse dividing in threes whose bar is four beats at three quarters its rate: those are the
// beats (the threes were sixteenths). Empty when the pulse keeps its own bars.
std::vector<double> fourSixteenthsOf(const std::vector<double>& e, std::vector<double> period,
                                     const std::vector<double>& beats,
                                     const std::atomic<bool>* cancel) {
    if (offBeatShare(e, beats) >= kEmptyHalvesShare) return {};
    const double p = medianGap(beats);
    const double own = std::max({alikeAt(e, 3 * p), alikeAt(e, 4 * p), alikeAt(e, 8 * p / 3)});
    if (alikeAt(e, 16 * p / 3) < kFourSixteenthsBarLead * own) return {};
    for (double& x : period) x *= 4.0 / 3;
    return PlaceBeats(e, period, cancel);
}

// A middling pulse strong and weak by turns, its halves weaker still: its strong beats.
std::vector<double> strongOfSubdivided(const std::vector<double>& e,
                                       const std::vector<double>& beats) {
    const std::vector<double> phase = phaseSums(e, beats, 2);
    const std::size_t strong = phase[1] > phase[0] ? 1 : 0;
    if (phase[1 - strong] >= kWeakMiddlingShare * phase[strong]) return {};
    const double halves = offBeatShare(e, beats);
    if (halves < kSoundedHalvesShare || halves >= kSubdividedHalvesShare) return {};
    return everyOf(beats, strong, 2);
}

double lastRise(const std::vector<double>& e) {
    for (std::size_t i = e.size(); i-- > 0;)
        if (e[i] >= kRiseOfASound) return static_cast<double>(i);
    return static_cast<double>(e.size());
}

double meanStrength(const std::vector<double>& e, const std::vector<double>& beats) {
    double sum = 0;
    for (double b : beats) sum += strengthAt(e, b);
    return beats.empty() ? 0.0 : sum / static_cast<double>(beats.size());
}

// A middling pulse whose beats at three halves its rate are as strong, one by one, as its own
// is two thirds of a fast beat (drum and bass's two-step); a straight pulse's three halves fall
// half on its weak off-beats.
std::vector<double> threeHalvesOf(const std::vector<double>& e, std::vector<double> period,
                                  std::vector<double> beats, const std::atomic<bool>* cancel) {
    for (double& p : period) p /= 1.5;
    std::vector<double> faster = PlaceBeats(e, period, cancel);
    if (faster.empty() || meanStrength(e, faster) < kThreeHalvesShare * meanStrength(e, beats))
        return beats;
    return faster;
}

// A beat's hop moved onto the top of its strength's peak, between the hops.
double peakOf(const std::vector<double>& e, double hop) {
    const auto i = static_cast<std::size_t>(std::max(0.0, hop));
    if (i == 0 || i + 1 >= e.size() || e[i] < e[i - 1] || e[i] < e[i + 1]) return hop;
    const double curve = e[i - 1] - 2 * e[i] + e[i + 1];
    if (curve >= 0) return hop;
    return hop + std::clamp(0.5 * (e[i - 1] - e[i + 1]) / curve, -0.5, 0.5);
}

// The bass summed at a stretch of beats, each moved by `shift` hops.
double bassAtShift(const std::vector<double>& bass, const std::vector<double>& beats,
                   std::size_t from, std::size_t to, double shift) {
    double sum = 0;
    for (std::size_t j = from; j < to; ++j) sum += strengthAt(bass, beats[j] + shift);
    return sum;
}

}  // namespace

std::vector<double> LandOnBass(const std::vector<double>& bass, double hopsPerSecond,
                               std::vector<double> beats) {
    if (beats.size() < 2 || bass.empty()) return beats;
    const auto reach = static_cast<long>(
        std::min(kLandReachSeconds * hopsPerSecond, kLandReachOfGap * medianGap(beats)));
    const std::vector<double> placed = beats;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const std::size_t from = i > kLandBeats ? i - kLandBeats : 0;
        const std::size_t to = std::min(placed.size(), i + kLandBeats + 1);
        const double here = bassAtShift(bass, placed, from, to, 0);
        double best = here, bestShift = 0;
        for (long s = -reach; s <= reach; ++s) {
            const double sum = bassAtShift(bass, placed, from, to, static_cast<double>(s));
            if (sum > best) best = sum, bestShift = static_cast<double>(s);
        }
        if (best > kLandLead * here) beats[i] = placed[i] + bestShift;
    }
    return beats;
}

std::vector<double> PlaceBeats(const std::vector<double>& e, const std::vector<double>& period,
                               const std::atomic<bool>* cancel) {
    const std::size_t n = e.size();
    if (n == 0 || period.size() != n) return {};
    std::vector<double> score(n);
    std::vector<long> from(n, -1);
    for (std::size_t t = 0; t < n; ++t) {
        if ((t & 1023) == 0 && Stopped(cancel)) return {};
        const Link link = bestLink(score, t, period[t]);
        score[t] = e[t] + std::max(0.0, link.score);
        if (link.score > 0) from[t] = link.from;
    }
    return backtrack(score, from, period.back());
}

std::vector<double> SettleOctave(const std::vector<double>& e, const std::vector<double>& bass,
                                 std::vector<double> period, double hopsPerSecond,
                                 std::vector<double> beats, const std::atomic<bool>* cancel) {
    if (beats.size() < 8) return beats;
    if (std::vector<double> four = fourSixteenthsOf(e, period, beats, cancel); !four.empty())
        return four;
    const double bpm = 60 * hopsPerSecond / medianGap(beats);
    if (bpm >= kHalveAboveBpm) return strongBeatsOf(e, bass, std::move(beats));
    if (bpm >= kHalveMiddlingAboveBpm) {
        if (std::vector<double> slow = strongOfSubdivided(e, beats); !slow.empty()) return slow;
    }
    if (bpm >= kDoubleBelowBpm)
        return threeHalvesOf(e, std::move(period), std::move(beats), cancel);
    if (!offBeatsAsStrong(e, beats)) return beats;
    // A slow pulse with off-beats as strong as its beats: the off-beats are beats too.
    for (double& p : period) p /= 2;
    std::vector<double> doubled = PlaceBeats(e, period, cancel);
    if (doubled.empty()) return beats;
    // The doubled pulse may itself group in threes (a compound metre's eighths).
    if (2 * bpm >= kHalveAboveBpm)
        return SettleOctave(e, bass, period, hopsPerSecond, std::move(doubled), cancel);
    return doubled;
}

std::vector<double> BeatSeconds(const Detection& heard, const std::vector<double>& hops) {
    // The reverb tail and any silence after the song carry no beat the player could hear.
    const double lastSound = heard.Seconds(lastRise(heard.strength)) + kAfterLastSoundSeconds;
    std::vector<double> seconds;
    for (double hop : hops) {
        const double t = heard.Seconds(peakOf(heard.strength, hop));
        if (t + 1e-9 >= heard.firstSound && t <= lastSound) seconds.push_back(t);
    }
    return seconds;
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
