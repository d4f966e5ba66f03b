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

struct Onset {
    double time;
    double strength;
};

// aubio brings ffmpeg's codecs and a hundred libraries with it: loaded at the first listening
// rather than linked, so that starting the game does not pay for them.
struct Aubio {
    decltype(&new_aubio_tempo) newTempo = nullptr;
    decltype(&del_aubio_tempo) delTempo = nullptr;
    decltype(&aubio_tempo_do) tempoDo = nullptr;
    decltype(&aubio_tempo_get_last_s) tempoLast = nullptr;
    decltype(&new_aubio_onset) newOnset = nullptr;
    decltype(&del_aubio_onset) delOnset = nullptr;
    decltype(&aubio_onset_do) onsetDo = nullptr;
    decltype(&aubio_onset_get_last_s) onsetLast = nullptr;
    decltype(&aubio_onset_get_descriptor) onsetDescriptor = nullptr;
    decltype(&aubio_onset_set_minioi_s) onsetMinIoi = nullptr;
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
        find(a->newTempo, "new_aubio_tempo");
        find(a->delTempo, "del_aubio_tempo");
        find(a->tempoDo, "aubio_tempo_do");
        find(a->tempoLast, "aubio_tempo_get_last_s");
        find(a->newOnset, "new_aubio_onset");
        find(a->delOnset, "del_aubio_onset");
        find(a->onsetDo, "aubio_onset_do");
        find(a->onsetLast, "aubio_onset_get_last_s");
        find(a->onsetDescriptor, "aubio_onset_get_descriptor");
        find(a->onsetMinIoi, "aubio_onset_set_minioi_s");
        find(a->newVec, "new_fvec");
        find(a->delVec, "del_fvec");
        return ok ? std::move(a) : nullptr;
    }();
    return loaded.get();
}

template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;
using Tempo = Owned<aubio_tempo_t>;
using OnsetDetector = Owned<aubio_onset_t>;
using Vec = Owned<fvec_t>;

double nearestDistance(const std::vector<double>& sorted, double t) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    double best = 1e9;
    if (it != sorted.end()) best = *it - t;
    if (it != sorted.begin()) best = std::min(best, t - *std::prev(it));
    return best;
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
    Tempo tempo(lib->newTempo("default", window, hop, rate), lib->delTempo);
    OnsetDetector onset(lib->newOnset("default", window, hop, rate), lib->delOnset);
    Vec in(lib->newVec(hop), lib->delVec), beatOut(lib->newVec(1), lib->delVec),
        onsetOut(lib->newVec(1), lib->delVec);
    if (!tempo || !onset || !in || !beatOut || !onsetOut) return found;
    lib->onsetMinIoi(onset.get(), 0.05f);

    std::vector<double> beats;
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
        lib->tempoDo(tempo.get(), in.get(), beatOut.get());
        if (beatOut->data[0] != 0) beats.push_back(lib->tempoLast(tempo.get()));
        lib->onsetDo(onset.get(), in.get(), onsetOut.get());
        if (onsetOut->data[0] != 0)
            onsets.push_back(
                {lib->onsetLast(onset.get()), lib->onsetDescriptor(onset.get())});
        at += static_cast<std::int64_t>(got);
        if (progress != nullptr)
            progress->store(static_cast<float>(std::min(1.0, static_cast<double>(at) / frames)));
        if (got < hop) break;
    }
    if (!heard) return found;

    std::vector<double> onsetTimes;
    for (const Onset& o : onsets) onsetTimes.push_back(o.time);
    std::sort(onsetTimes.begin(), onsetTimes.end());

    found.beats = beats;
    found.bpm = tempoOf(beats);

    // Beats first, each on the nearest onset when one is close, so obstacles land on notes.
    std::vector<double> kept;
    for (double b : beats) {
        auto it = std::lower_bound(onsetTimes.begin(), onsetTimes.end(), b);
        double t = b;
        double best = kSnapSeconds;
        if (it != onsetTimes.end() && *it - b <= best) {
            best = *it - b;
            t = *it;
        }
        if (it != onsetTimes.begin() && b - *std::prev(it) < best) {
            best = b - *std::prev(it);
            t = *std::prev(it);
        }
        // Nothing starts there (a held chord, a rest the grid runs through): no obstacle.
        if (best >= kSnapSeconds) continue;
        if (t + 1e-9 < found.firstSound) continue;
        if (!kept.empty() && t - kept.back() < minGapSeconds) continue;
        kept.push_back(t);
    }

    // Then the strongest onsets, where they leave the gap free on both sides.
    std::vector<Onset> strong = onsets;
    std::stable_sort(strong.begin(), strong.end(),
                     [](const Onset& a, const Onset& b) { return a.strength > b.strength; });
    if (!strong.empty()) {
        std::vector<double> strengths;
        for (const Onset& o : onsets) strengths.push_back(o.strength);
        std::sort(strengths.begin(), strengths.end());
        const double cut = strengths[static_cast<std::size_t>(
            kStrongOnsetShare * static_cast<double>(strengths.size() - 1))];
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
