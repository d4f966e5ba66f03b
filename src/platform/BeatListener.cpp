#include "platform/BeatListener.hpp"

#ifndef __EMSCRIPTEN__
#include <aubio/aubio.h>
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace lanefall::platform {

#ifndef __EMSCRIPTEN__
namespace {

// About 12 ms a hop and 23 ms a window whatever the rate, so the detectors hear alike.
uint_t hopFor(uint_t rate) {
    return rate >= 32000 ? 512 : rate >= 16000 ? 256 : 128;
}
// A beat is moved onto an onset this close to it: the tracker's grid lags or leads the notes.
constexpr double kSnapSeconds = 0.07;
// Quieter than this (dB of the block's RMS) is not yet sound.
constexpr double kSilenceDb = -50;
// Onsets stronger than this share of all onsets may stand between beats.
constexpr double kStrongOnsetShare = 0.75;

// aubio brings ffmpeg's codecs and a hundred libraries with it: loaded at the first listening
// rather than linked, so that starting the game does not pay for them.
struct Aubio {
    decltype(&new_aubio_onset) newOnset = nullptr;
    decltype(&del_aubio_onset) delOnset = nullptr;
    decltype(&aubio_onset_do) onsetDo = nullptr;
    decltype(&aubio_onset_get_last_s) onsetLast = nullptr;
    decltype(&aubio_onset_get_descriptor) onsetDescriptor = nullptr;
    decltype(&aubio_onset_set_minioi_s) onsetMinIoi = nullptr;
    decltype(&new_aubio_pvoc) newPvoc = nullptr;
    decltype(&del_aubio_pvoc) delPvoc = nullptr;
    decltype(&aubio_pvoc_do) pvocDo = nullptr;
    decltype(&new_cvec) newCvec = nullptr;
    decltype(&del_cvec) delCvec = nullptr;
    decltype(&new_fvec) newVec = nullptr;
    decltype(&del_fvec) delVec = nullptr;
};

// Null when the library or one of its functions is missing.
const Aubio* aubio() {
    static const std::unique_ptr<Aubio> loaded = []() -> std::unique_ptr<Aubio> {
        void* lib = dlopen("libaubio.so.5", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) lib = dlopen("libaubio.so", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return nullptr;
        auto a = std::make_unique<Aubio>();
        bool ok = true;
        auto find = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            ok = ok && fn != nullptr;
        };
        find(a->newOnset, "new_aubio_onset");
        find(a->delOnset, "del_aubio_onset");
        find(a->onsetDo, "aubio_onset_do");
        find(a->onsetLast, "aubio_onset_get_last_s");
        find(a->onsetDescriptor, "aubio_onset_get_descriptor");
        find(a->onsetMinIoi, "aubio_onset_set_minioi_s");
        find(a->newPvoc, "new_aubio_pvoc");
        find(a->delPvoc, "del_aubio_pvoc");
        find(a->pvocDo, "aubio_pvoc_do");
        find(a->newCvec, "new_cvec");
        find(a->delCvec, "del_cvec");
        find(a->newVec, "new_fvec");
        find(a->delVec, "del_fvec");
        return ok ? std::move(a) : nullptr;
    }();
    return loaded.get();
}

template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;
using OnsetDetector = Owned<aubio_onset_t>;
using Vec = Owned<fvec_t>;

// The value of `sorted` nearest to t (the later one of two as near); t itself when empty.
double nearestTo(const std::vector<double>& sorted, double t) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    if (it == sorted.begin()) return it != sorted.end() ? *it : t;
    if (it == sorted.end() || t - *std::prev(it) < *it - t) return *std::prev(it);
    return *it;
}

double nearestDistance(const std::vector<double>& sorted, double t) {
    return sorted.empty() ? 1e9 : std::abs(nearestTo(sorted, t) - t);
}

// Beats per minute over the whole song: the middle gap says roughly how long a beat is, then
// every gap counts as the whole number of beats it spans, so one missed beat does not halve the
// tempo and the hop grid does not round it.
double tempoOf(const std::vector<double>& beats) {
    if (beats.size() < 2) return 0;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::vector<double> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double period = sorted[sorted.size() / 2];
    if (period <= 0) return 0;
    double seconds = 0, count = 0;
    for (double g : gaps) {
        const double n = std::round(g / period);
        if (n < 1 || n > 4 || std::abs(g - n * period) > 0.1 * period) continue;
        seconds += g;
        count += n;
    }
    return seconds > 0 ? 60.0 * count / seconds : 60.0 / period;
}

// The pace a listener taps when the music allows two: the pulse is weighed by how far, in
// octaves, it lies from this.
constexpr double kPreferredBpm = 140;
constexpr double kPreferredSpreadOctaves = 1.0;
constexpr double kMinBpm = 40, kMaxBpm = 240;
// The bass bins' share of the onset strength against the whole band's.
constexpr double kBassWeight = 1.0;
constexpr double kBassHz = 200;
// Log compression of the spectrum's magnitudes, so quiet notes rise as loud ones do.
constexpr double kCompression = 100;
// How dearly the beat-by-beat path pays for a gap other than the period (per squared log ratio).
constexpr double kTightness = 300;
// A pulse faster than this whose every other beat is weaker than this share of the others is
// the eighth note of a slower beat (a ballad's quavers); a drummed fast song accents its
// beats more evenly than that.
constexpr double kHalveAboveBpm = 130;
constexpr double kWeakAlternateShare = 0.47;

// Onset strength per hop: the rise of the log spectrum, summed over every bin and over the
// bass bins alone (kick and bass mark the beat; hats and off-beat chords do not).
struct Envelope {
    std::vector<double> full, bass;
};

double meanOf(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m += x;
    return v.empty() ? 0.0 : m / static_cast<double>(v.size());
}

// Linear between the whole lags.
double acfAt(const std::vector<double>& acf, double lag) {
    if (lag < 0 || lag + 1 >= static_cast<double>(acf.size())) return 0;
    const auto i = static_cast<std::size_t>(lag);
    const double f = lag - static_cast<double>(i);
    return acf[i] * (1 - f) + acf[i + 1] * f;
}

// The onset strength the tracker follows: both bands at the same weight, less its local mean
// (a second around), in units of its own spread, so loud passages do not outweigh quiet ones.
std::vector<double> strengthOf(const Envelope& env, double hopsPerSecond) {
    const std::size_t n = env.full.size();
    const double mf = std::max(meanOf(env.full), 1e-9), mb = std::max(meanOf(env.bass), 1e-9);
    std::vector<double> raw(n), sum(n + 1, 0), e(n);
    for (std::size_t i = 0; i < n; ++i) {
        raw[i] = env.full[i] / mf + kBassWeight * env.bass[i] / mb;
        sum[i + 1] = sum[i] + raw[i];
    }
    const auto half = static_cast<std::size_t>(hopsPerSecond / 2);
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i > half ? i - half : 0, b = std::min(n, i + half + 1);
        e[i] = std::max(0.0, raw[i] - (sum[b] - sum[a]) / static_cast<double>(b - a));
        squares += e[i] * e[i];
    }
    const double spread = std::sqrt(std::max(squares / static_cast<double>(n), 1e-12));
    for (double& x : e) x /= spread;
    return e;
}

// The beat period in hops (fractional): the lag whose multiples the strength repeats at most,
// weighed towards the preferred pace.
double periodOf(const std::vector<double>& e, double hopsPerSecond) {
    const std::size_t n = e.size();
    const double shortest = hopsPerSecond * 60 / kMaxBpm, longest = hopsPerSecond * 60 / kMinBpm;
    std::vector<double> acf(std::min(static_cast<std::size_t>(std::ceil(4 * longest)) + 2, n));
    for (std::size_t l = 0; l < acf.size(); ++l) {
        double a = 0;
        for (std::size_t i = 0; i + l < n; ++i) a += e[i] * e[i + l];
        acf[l] = a / static_cast<double>(n - l);
    }
    double best = 0, bestScore = 0;
    for (double lag = shortest; lag <= longest; lag += 0.25) {
        double comb = 0;
        for (int k = 1; k <= 4; ++k) comb += acfAt(acf, lag * k);
        const double octaves =
            std::log2(60 * hopsPerSecond / lag / kPreferredBpm) / kPreferredSpreadOctaves;
        const double score = comb * std::exp(-0.5 * octaves * octaves);
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The beats, in hops: each beat's score is its strength plus the best earlier beat's score, less
// a penalty for a gap other than the period, so the path keeps the pulse through rests and
// syncopation yet follows a song that drifts; then the best path back from the end.
std::vector<double> followBeats(const std::vector<double>& e, double period) {
    const std::size_t n = e.size();
    std::vector<double> score(n);
    std::vector<long> from(n, -1);
    const auto shortest = static_cast<std::size_t>(std::max(1.0, std::round(period / 2)));
    const auto longest = static_cast<std::size_t>(std::round(period * 2));
    for (std::size_t t = 0; t < n; ++t) {
        double best = 0;
        long link = -1;
        for (std::size_t g = shortest; g <= longest && g <= t; ++g) {
            const double r = std::log(static_cast<double>(g) / period);
            const double s = score[t - g] - kTightness * r * r;
            if (link < 0 || s > best) {
                best = s;
                link = static_cast<long>(t - g);
            }
        }
        score[t] = e[t] + std::max(0.0, best);
        if (best > 0) from[t] = link;
    }
    std::size_t last = n - 1;
    for (std::size_t t = n > longest ? n - longest : 0; t < n; ++t)
        if (score[t] > score[last]) last = t;
    std::vector<double> beats;
    for (long t = static_cast<long>(last); t >= 0; t = from[static_cast<std::size_t>(t)])
        beats.push_back(static_cast<double>(t));
    std::reverse(beats.begin(), beats.end());
    return beats;
}

// The strongest strength within a hop of a beat.
double strengthAt(const std::vector<double>& e, double hop) {
    const auto i = static_cast<long>(std::lround(hop));
    double m = 0;
    for (long j = std::max(0L, i - 1); j <= i + 1 && j < static_cast<long>(e.size()); ++j)
        m = std::max(m, e[static_cast<std::size_t>(j)]);
    return m;
}

std::vector<double> trackBeats(const Envelope& env, double hopsPerSecond) {
    if (env.full.size() < 16) return {};
    const std::vector<double> e = strengthOf(env, hopsPerSecond);
    const double period = periodOf(e, hopsPerSecond);
    if (period <= 0) return {};
    std::vector<double> beats = followBeats(e, period);
    // A fast pulse with every other beat weak: the strong ones are the beat.
    if (60 * hopsPerSecond / period >= kHalveAboveBpm) {
        double even = 0, odd = 0;
        for (std::size_t i = 0; i < beats.size(); ++i)
            (i % 2 != 0 ? odd : even) += strengthAt(e, beats[i]);
        if (std::min(even, odd) < kWeakAlternateShare * std::max(even, odd)) {
            std::vector<double> strong;
            for (std::size_t i = odd > even ? 1 : 0; i < beats.size(); i += 2)
                strong.push_back(beats[i]);
            beats = std::move(strong);
        }
    }
    return beats;
}

}  // namespace

FoundBeats ListenForBeats(const AudioClip& clip, double minGapSeconds, std::atomic<float>* progress,
                          const std::atomic<bool>* cancel) {
    FoundBeats found;
    const int channels = clip.channels();
    const auto rate = static_cast<uint_t>(clip.sampleRate());
    std::unique_ptr<PcmReader> reader = clip.OpenReader();
    if (!reader || channels <= 0 || rate == 0) return found;

    const uint_t hop = hopFor(rate);
    const uint_t window = 2 * hop;
    const Aubio* lib = aubio();
    if (lib == nullptr) return found;
    OnsetDetector onset(lib->newOnset("default", window, hop, rate), lib->delOnset);
    Vec in(lib->newVec(hop), lib->delVec), onsetOut(lib->newVec(1), lib->delVec);
    // The beat's own spectrum is four hops long: fine enough in pitch to part the bass.
    const uint_t spectrum = 4 * hop;
    Owned<aubio_pvoc_t> pvoc(lib->newPvoc(spectrum, hop), lib->delPvoc);
    Owned<cvec_t> grain(lib->newCvec(spectrum), lib->delCvec);
    if (!onset || !in || !onsetOut || !pvoc || !grain) return found;
    Envelope env;
    std::vector<double> previousLog(grain->length, 0);
    const auto bassBins = static_cast<std::size_t>(
        std::ceil(kBassHz * spectrum / static_cast<double>(rate)));
    lib->onsetMinIoi(onset.get(), 0.05f);

    std::vector<Onset> onsets;
    std::vector<std::int16_t> block(static_cast<std::size_t>(hop) * channels);
    const double frames = static_cast<double>(std::max<std::int64_t>(clip.frames(), 1));
    std::int64_t at = 0;
    bool heard = false;
    std::uint32_t dither = 1;
    for (;;) {
        if (cancel != nullptr && cancel->load()) return {};
        std::size_t got = reader->Read(block.data(), hop);
        if (got == 0) break;
        double energy = 0;
        for (std::size_t i = 0; i < hop; ++i) {
            float v = 0;
            if (i < got) {
                for (int c = 0; c < channels; ++c) v += block[i * channels + c];
                v /= 32768.0f * static_cast<float>(channels);
            }
            energy += static_cast<double>(v) * v;
            // A faint fixed hiss (-60 dB): after stretches of digital silence the detectors'
            // adaptive thresholds miss the notes that follow.
            dither = dither * 1664525u + 1013904223u;
            v += static_cast<float>(static_cast<int>(dither >> 20) - 2048) * 5e-7f;
            in->data[i] = v;
        }
        if (!heard && energy > 0 && 10 * std::log10(energy / hop) > kSilenceDb) {
            heard = true;
            found.firstSound = static_cast<double>(at) / rate;
        }
        lib->pvocDo(pvoc.get(), in.get(), grain.get());
        double full = 0, bass = 0;
        for (std::size_t k = 0; k < grain->length; ++k) {
            const double level = std::log1p(kCompression * grain->norm[k]);
            const double rise = std::max(0.0, level - previousLog[k]);
            previousLog[k] = level;
            full += rise;
            if (k >= 1 && k <= bassBins) bass += rise;
        }
        env.full.push_back(full);
        env.bass.push_back(bass);
        lib->onsetDo(onset.get(), in.get(), onsetOut.get());
        if (onsetOut->data[0] != 0)
            onsets.push_back({static_cast<double>(lib->onsetLast(onset.get())),
                              static_cast<float>(lib->onsetDescriptor(onset.get()))});
        at += static_cast<std::int64_t>(got);
        if (progress != nullptr)
            progress->store(static_cast<float>(std::min(1.0, static_cast<double>(at) / frames)));
        if (got < hop) break;
    }
    if (!heard) return found;

    std::vector<double> onsetTimes;
    for (const Onset& o : onsets) onsetTimes.push_back(o.time);
    std::sort(onsetTimes.begin(), onsetTimes.end());

    // A hop's strength is heard at the middle of its spectrum's window.
    const double hopSeconds = hop / static_cast<double>(rate);
    const double centre = (static_cast<double>(hop) - spectrum / 2.0) / rate;
    std::vector<double> beats;
    for (double b : trackBeats(env, 1 / hopSeconds)) {
        const double t = b * hopSeconds + centre;
        if (t + 1e-9 >= found.firstSound) beats.push_back(t);
    }
    found.beats = beats;
    found.bpm = tempoOf(beats);
    found.onsets = onsets;
    std::sort(found.onsets.begin(), found.onsets.end(),
              [](const Onset& a, const Onset& b) { return a.time < b.time; });
    float loudest = 0;
    for (const Onset& o : found.onsets) loudest = std::max(loudest, o.strength);
    for (Onset& o : found.onsets) o.strength = loudest > 0 ? o.strength / loudest : 0;
    // How sure the tempo is: the share of beats that fall on a sound, half of them being none.
    if (!beats.empty()) {
        std::size_t onSound = 0;
        for (double b : beats) onSound += nearestDistance(onsetTimes, b) < kSnapSeconds ? 1 : 0;
        const double share = static_cast<double>(onSound) / static_cast<double>(beats.size());
        found.tempoStrength = std::clamp(2 * share - 1, 0.0, 1.0);
    }

    // Beats first, each on the nearest onset when one is close, so obstacles land on notes.
    std::vector<double> kept;
    for (double b : beats) {
        // Nothing starts there (a held chord, a rest the grid runs through): no obstacle.
        const double t = nearestTo(onsetTimes, b);
        if (onsetTimes.empty() || std::abs(t - b) >= kSnapSeconds) continue;
        if (t + 1e-9 < found.firstSound) continue;
        if (!kept.empty() && t - kept.back() < minGapSeconds) continue;
        kept.push_back(t);
    }

    // Then the strongest onsets, where they leave the gap free on both sides.
    std::vector<Onset> strong = onsets;
    std::stable_sort(strong.begin(), strong.end(),
                     [](const Onset& a, const Onset& b) { return a.strength > b.strength; });
    if (!strong.empty()) {
        // The strength at that share from the weakest, read off the strongest-first order.
        const auto weaker = static_cast<std::size_t>(
            kStrongOnsetShare * static_cast<double>(strong.size() - 1));
        const double cut = strong[strong.size() - 1 - weaker].strength;
        for (const Onset& o : strong) {
            if (o.strength < cut) break;
            if (o.time + 1e-9 < found.firstSound) continue;
            if (nearestDistance(kept, o.time) < minGapSeconds) continue;
            kept.insert(std::lower_bound(kept.begin(), kept.end(), o.time), o.time);
        }
    }
    found.times = std::move(kept);
    return found;
}

#else
// The browser build has no beat tracker: nothing is heard, and the player is asked for a beat
// file instead.
FoundBeats ListenForBeats(const AudioClip&, double, std::atomic<float>* progress,
                          const std::atomic<bool>*) {
    if (progress != nullptr) progress->store(1.0f);
    return {};
}
#endif

std::vector<std::int32_t> BeatDelays(const std::vector<double>& times) {
    std::vector<std::int32_t> delays;
    delays.reserve(times.size());
    long long previous = 0;
    for (double t : times) {
        const long long ms = std::llround(t * 1000.0);
        delays.push_back(static_cast<std::int32_t>(ms - previous));
        previous = ms;
    }
    return delays;
}

BeatListener::BeatListener(ClipRef clip, double minGapSeconds) : clip_(std::move(clip)) {
#ifdef __EMSCRIPTEN__
    // No threads in the page: the (empty) listening is done at once.
    result_ = ListenForBeats(*clip_, minGapSeconds, &progress_, &cancel_);
    done_.store(true);
#else
    thread_ = std::thread([this, minGapSeconds] {
        result_ = ListenForBeats(*clip_, minGapSeconds, &progress_, &cancel_);
        done_.store(true);
    });
#endif
}

BeatListener::~BeatListener() {
    Cancel();
    Wait();
}

void BeatListener::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace lanefall::platform
