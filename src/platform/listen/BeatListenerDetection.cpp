// The first stage: what the sound does, hop by hop.
#include "platform/listen/BeatListenerStages.hpp"

#ifndef __EMSCRIPTEN__
#include <aubio/aubio.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace lanefall::platform::listening {
namespace {

// About 12 ms a hop and 23 ms a window whatever the rate, so the detectors hear alike.
uint_t hopFor(uint_t rate) {
    return rate >= 64000 ? 1024 : rate >= 32000 ? 512 : rate >= 16000 ? 256 : 128;
}
// Quieter than this (dB of the block's RMS) is not yet sound.
constexpr double kSilenceDb = -50;
// Log compression of the spectrum's magnitudes: light, so that the loud strokes (a kick under
// off-beat hats and bass) outweigh the many quiet bins that rise with every note.
constexpr double kCompression = 1;
// The bass bins' share of the strength against the whole band's. Light: an off-beat bass
// line must not pull the beat onto the "and"; the kick is heard across the band anyway.
constexpr double kBassWeight = 0.3;
constexpr double kBassHz = 200;
// A peak of the strength this many spreads high, the highest within this reach, starts a sound.
constexpr double kPeakSpreads = 3;
constexpr double kPeakReachSeconds = 0.05;
// A note starts where its strength first climbs past this share of its peak: a slow attack
// (bowed strings, a soft bass) peaks well after the note is heard, a struck one at once.
// Climbs longer than this many hops are not one note's.
constexpr double kRiseStartShare = 0.5;
constexpr long kLongestRiseHops = 8;
// Onsets are read from each bin's rise against the loudest of its neighbours (this many bins
// either way) over the last few hops: a tremolo or a vibrato (an accordion's, a bowed string's)
// keeps rising and falling within what it already reached, while a new note rises above it.
constexpr std::size_t kAttackHops = 3;
constexpr std::size_t kAttackBins = 1;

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

// Null when the library or one of its functions is missing. Never freed: an abandoned
// listening may still be using it while the program exits.
const Aubio* aubio() {
    static const Aubio* const loaded = []() -> const Aubio* {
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
        return ok ? a.release() : nullptr;
    }();
    return loaded;
}

constexpr const char* kMissingAubio = "beat listening is not available: libaubio5 is not installed";

}  // namespace

std::string ListeningProblem() {
    return aubio() == nullptr ? kMissingAubio : "";
}

std::string ListeningProblem(const char* library) {
    // Kept loaded, as the listener keeps it: closing aubio loses what its codecs set up.
    if (dlopen(library, RTLD_NOW | RTLD_LOCAL) == nullptr) return kMissingAubio;
    return {};
}

namespace {

template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

double meanOf(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m += x;
    return v.empty() ? 0.0 : m / static_cast<double>(v.size());
}

// Both bands, less their local mean (a second around), in units of the spread, so loud
// passages do not outweigh quiet ones.
std::vector<double> strengthOf(const std::vector<double>& full, const std::vector<double>& bass,
                               double bassWeight, double hopsPerSecond) {
    const std::size_t n = full.size();
    const double mf = std::max(meanOf(full), 1e-9), mb = std::max(meanOf(bass), 1e-9);
    std::vector<double> raw(n), sum(n + 1, 0), e(n);
    for (std::size_t i = 0; i < n; ++i) {
        raw[i] = full[i] / mf + bassWeight * bass[i] / mb;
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

// aubio's onset detector and phase vocoder, with their buffers, for one listening.
struct Detectors {
    Owned<aubio_onset_t> onset;
    Owned<fvec_t> in, onsetOut;
    Owned<aubio_pvoc_t> pvoc;
    Owned<cvec_t> grain;
    bool ok() const { return onset && in && onsetOut && pvoc && grain; }
};

// The spectrum's window, in samples.
double spectrumOf(const Detectors& d) {
    return 2.0 * (d.grain->length - 1);
}

Detectors detectorsFor(const Aubio& lib, uint_t rate, uint_t hop) {
    const uint_t window = 2 * hop;
    // Four hops of spectrum: fine enough in pitch to part the bass.
    const uint_t spectrum = 4 * hop;
    Detectors d{{lib.newOnset("default", window, hop, rate), lib.delOnset},
                {lib.newVec(hop), lib.delVec},
                {lib.newVec(1), lib.delVec},
                {lib.newPvoc(spectrum, hop), lib.delPvoc},
                {lib.newCvec(spectrum), lib.delCvec}};
    if (d.onset) lib.onsetMinIoi(d.onset.get(), 0.05f);
    return d;
}

// The block mixed to mono into `out` (zeros past `got`), with a faint fixed hiss (-60 dB):
// after stretches of digital silence the detector's adaptive threshold misses the notes that
// follow. Returns the block's energy before the hiss.
double mixDown(const std::vector<std::int16_t>& block, std::size_t got, int channels, fvec_t& out,
               std::uint32_t& dither) {
    const auto ch = static_cast<std::size_t>(channels);
    double energy = 0;
    for (std::size_t i = 0; i < out.length; ++i) {
        float v = 0;
        if (i < got) {
            for (std::size_t c = 0; c < ch; ++c) v += block[i * ch + c];
            v /= 32768.0f * static_cast<float>(channels);
        }
        energy += static_cast<double>(v) * v;
        dither = dither * 1664525u + 1013904223u;
        v += static_cast<float>(static_cast<int>(dither >> 20) - 2048) * 5e-7f;
        out.data[i] = v;
    }
    return energy;
}

// The log spectrum of this hop and the last, and of the last few hops each spread over its
// neighbouring bins.
struct Recent {
    std::vector<double> level, previous;
    std::vector<std::vector<double>> spread;
    std::size_t next = 0;
};

Recent recentFor(std::size_t bins) {
    return {std::vector<double>(bins, 0.0), std::vector<double>(bins, 0.0),
            std::vector<std::vector<double>>(kAttackHops, std::vector<double>(bins, 0.0))};
}

struct Rise {
    double full = 0, bass = 0, attack = 0, attackBass = 0;
};

// The rise of the log spectrum since the last hop, over the whole band and the bass bins; and
// the same of the attack, each bin against the loudest near it over the last few hops.
Rise riseOf(const cvec_t& grain, Recent& r, std::size_t bassBins) {
    const std::size_t n = grain.length;
    std::swap(r.level, r.previous);
    for (std::size_t k = 0; k < n; ++k) r.level[k] = std::log1p(kCompression * grain.norm[k]);
    Rise rise;
    for (std::size_t k = 0; k < n; ++k) {
        const double up = std::max(0.0, r.level[k] - r.previous[k]);
        rise.full += up;
        if (k >= 1 && k <= bassBins) rise.bass += up;
        double loudest = 0;
        for (const std::vector<double>& h : r.spread) loudest = std::max(loudest, h[k]);
        const double above = std::max(0.0, r.level[k] - loudest);
        rise.attack += above;
        if (k >= 1 && k <= bassBins) rise.attackBass += above;
    }
    std::vector<double>& into = r.spread[r.next];
    r.next = (r.next + 1) % r.spread.size();
    for (std::size_t k = 0; k < n; ++k) {
        const auto from =
            r.level.begin() + static_cast<long>(k > kAttackBins ? k - kAttackBins : 0);
        const auto to = r.level.begin() + static_cast<long>(std::min(n, k + kAttackBins + 1));
        into[k] = *std::max_element(from, to);
    }
    return rise;
}

// Stable, so that two onsets at one time keep the order they were heard in.
void sortByTime(std::vector<Onset>& onsets) {
    std::stable_sort(onsets.begin(), onsets.end(),
                     [](const Onset& a, const Onset& b) { return a.time < b.time; });
}

// Sorted by time, the strongest 1.
void normalise(std::vector<Onset>& onsets) {
    sortByTime(onsets);
    float strongest = 0;
    for (const Onset& o : onsets) strongest = std::max(strongest, o.strength);
    for (Onset& o : onsets) o.strength = strongest > 0 ? o.strength / strongest : 0.0f;
}

// Reads the clip hop by hop into the detectors: each hop's rises, and the onsets.
struct Reading {
    std::vector<double> full, bass, attack, attackBass;
};

bool readThrough(const AudioClip& clip, PcmReader& reader, const Aubio& lib, Detectors& det,
                 Detection& d, Reading& r, std::atomic<float>* progress,
                 const std::atomic<bool>* cancel) {
    const int channels = clip.channels();
    const auto rate = static_cast<uint_t>(clip.sampleRate());
    const uint_t hop = det.in->length;
    const auto bassBins =
        static_cast<std::size_t>(std::ceil(kBassHz * spectrumOf(det) / static_cast<double>(rate)));
    Recent recent = recentFor(det.grain->length);
    std::vector<std::int16_t> block(static_cast<std::size_t>(hop) *
                                    static_cast<std::size_t>(channels));
    const double frames = static_cast<double>(std::max<std::int64_t>(clip.frames(), 1));
    std::int64_t at = 0;
    std::uint32_t dither = 1;
    for (std::size_t got = hop; got == hop;) {
        if (Stopped(cancel)) return false;
        got = reader.Read(block.data(), hop);
        if (got == 0) break;
        const double energy = mixDown(block, got, channels, *det.in, dither);
        if (d.firstSound < 0 && energy > 0 && 10 * std::log10(energy / hop) > kSilenceDb)
            d.firstSound = static_cast<double>(at) / rate;
        lib.pvocDo(det.pvoc.get(), det.in.get(), det.grain.get());
        const Rise rise = riseOf(*det.grain, recent, bassBins);
        r.full.push_back(rise.full);
        r.bass.push_back(rise.bass);
        r.attack.push_back(rise.attack);
        r.attackBass.push_back(rise.attackBass);
        lib.onsetDo(det.onset.get(), det.in.get(), det.onsetOut.get());
        if (det.onsetOut->data[0] != 0)
            d.onsets.push_back({lib.onsetLast(det.onset.get()),
                                static_cast<float>(lib.onsetDescriptor(det.onset.get()))});
        at += static_cast<std::int64_t>(got);
        if (progress != nullptr)
            progress->store(static_cast<float>(std::min(1.0, static_cast<double>(at) / frames)));
    }
    return true;
}

// Soft and slow attacks (bowed strings, pads) pass aubio's detector by: the strength's own peaks
// where it heard nothing near are onsets too, as strong as their share of the highest peak.
void addPeaksOf(Detection& d) {
    const std::vector<double>& e = d.attack;
    const auto reach = static_cast<std::size_t>(std::ceil(kPeakReachSeconds * d.hopsPerSecond));
    const double highest = *std::max_element(e.begin(), e.end());
    if (highest <= 0) return;
    std::vector<double> heard;
    for (const Onset& o : d.onsets) heard.push_back(o.time);
    const std::size_t before = d.onsets.size();
    for (std::size_t i = reach; i + reach < e.size(); ++i) {
        if (e[i] < kPeakSpreads) continue;
        if (*std::max_element(e.begin() + static_cast<long>(i - reach),
                              e.begin() + static_cast<long>(i + reach + 1)) > e[i])
            continue;
        const double t = d.Seconds(static_cast<double>(i));
        auto near = std::lower_bound(heard.begin(), heard.end(), t - kPeakReachSeconds);
        if (near != heard.end() && *near <= t + kPeakReachSeconds) continue;
        d.onsets.push_back({t, static_cast<float>(e[i] / highest)});
    }
    if (d.onsets.size() != before) sortByTime(d.onsets);
}

// The hop of the highest strength within two hops of `at`.
long topNear(const std::vector<double>& e, long at) {
    long top = at - 2;
    for (long j = at - 1; j <= at + 2; ++j)
        if (e[static_cast<std::size_t>(j)] > e[static_cast<std::size_t>(top)]) top = j;
    return top;
}

// Whether the climb to hop `to` may start as early as hop `from`.
bool climbsFrom(const std::vector<double>& e, long from, long to, double floor) {
    const double before = e[static_cast<std::size_t>(from)];
    return before < e[static_cast<std::size_t>(to)] && before >= floor;
}

}  // namespace

void MoveOnsetsToRiseStarts(Detection& d) {
    const std::vector<double>& e = d.attack;
    const auto size = static_cast<long>(e.size());
    for (Onset& o : d.onsets) {
        const long at = std::lround((o.time - d.startSeconds) * d.hopsPerSecond);
        if (at < 2 || at + 2 >= size) continue;
        const long top = topNear(e, at);
        const double floor = kRiseStartShare * e[static_cast<std::size_t>(top)];
        long j = top;
        while (j > 0 && top - j < kLongestRiseHops) {
            // A tremolo's climb (an accordion's swell) dips every other hop: one dip is
            // stepped over.
            const bool room = j > 1 && top - j + 2 <= kLongestRiseHops;
            const long step = climbsFrom(e, j - 1, j, floor)           ? 1
                              : room && climbsFrom(e, j - 2, j, floor) ? 2
                                                                       : 0;
            if (step == 0) break;
            j -= step;
        }
        o.time = std::min(o.time, d.Seconds(static_cast<double>(j)));
    }
    sortByTime(d.onsets);
}

Detection Detect(const AudioClip& clip, std::atomic<float>* progress,
                 const std::atomic<bool>* cancel) {
    // A header may claim any rate; billions of frames a second would take hours.
    if (!SoundFormatProblem(clip.channels(), clip.sampleRate()).empty()) return {};
    const auto rate = static_cast<uint_t>(clip.sampleRate());
    std::unique_ptr<PcmReader> reader = clip.OpenReader();
    const Aubio* lib = aubio();
    if (!reader || lib == nullptr) return {};
    const uint_t hop = hopFor(rate);
    Detectors det = detectorsFor(*lib, rate, hop);
    if (!det.ok()) return {};

    Detection d;
    Reading r;
    if (!readThrough(clip, *reader, *lib, det, d, r, progress, cancel)) return {};
    normalise(d.onsets);
    d.hopsPerSecond = static_cast<double>(rate) / hop;
    // A hop's rise is heard at the middle of its spectrum's window.
    d.startSeconds = (static_cast<double>(hop) - spectrumOf(det) / 2) / rate;
    if (r.full.size() >= 16 && d.firstSound >= 0) {
        d.strength = strengthOf(r.full, r.bass, kBassWeight, d.hopsPerSecond);
        d.bass = strengthOf(r.bass, r.bass, 0.0, d.hopsPerSecond);
        d.attack = strengthOf(r.attack, r.attackBass, kBassWeight, d.hopsPerSecond);
        addPeaksOf(d);
        MoveOnsetsToRiseStarts(d);
    }
    return d;
}

}  // namespace lanefall::platform::listening

#else
namespace lanefall::platform::listening {
// The browser build has no onset detector: nothing is heard, and the player is asked for a
// beat file instead.
Detection Detect(const AudioClip&, std::atomic<float>* progress, const std::atomic<bool>*) {
    if (progress != nullptr) progress->store(1.0f);
    return {};
}
std::string ListeningProblem() {
    return "beat listening is not available in the browser";
}
std::string ListeningProblem(const char*) {
    return ListeningProblem();
}
}  // namespace lanefall::platform::listening
#endif
