// Beat tracking on music nobody here wrote: the pieces bench/outside/make_pieces.py writes,
// rendered by fluidsynth, each judged against the beat grid its own MIDI file states (tempo map
// and time signatures; compound metres beat on the dotted quarter). Beside the game's listener,
// on the same audio, run libqm-dsp's TempoTrackV2 (over its complex-domain detection function,
// as the QM beat tracker sets it up) and aubio's tempo tracker.
//
//   bench_outside SET_DIR            one line per piece, then the summary line
//   bench_outside --self-test SET_DIR   the scoring must see errors injected into the truth
//   bench_outside --detail SET_DIR NAME   one piece's beats and obstacles against its truth
//   bench_outside --long FILE.wav SET_DIR   a ten-minute song: speed, cancel time (peak memory
//                                        is read by the caller from the process)
#include <aubio/aubio.h>
#include <qm-dsp/dsp/onsets/DetectionFunction.h>
#include <qm-dsp/dsp/tempotracking/TempoTrackV2.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/SongMaps.hpp"
#include "midi/MidiFile.hpp"
#include "midi/TempoMap.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/listen/BeatListener.hpp"

namespace fs = std::filesystem;
using lanefall::platform::FoundBeats;

namespace {

// The first level's shortest gap between obstacles, as a player's song is listened to.
constexpr double kGap = 0.45;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the truth, from the MIDI file ----------------------------------------------------

struct Truth {
    std::vector<double> beats;  // from the first sounding note to the last
    std::vector<double> notes;  // every note-on
};

Truth truthOf(const fs::path& mid) {
    const lanefall::midi::File file = lanefall::midi::ReadFile(mid);
    const lanefall::midi::TempoMap tempo(file);
    const auto ppq = static_cast<std::uint32_t>(file.division);
    // Time signatures in tick order: (tick, ticks per beat, beats per bar).
    std::map<std::uint32_t, std::pair<std::uint32_t, int>> metre{{0, {ppq, 4}}};
    std::uint32_t first = UINT32_MAX, last = 0;
    Truth truth;
    for (const lanefall::midi::Track& t : file.tracks)
        for (const lanefall::midi::Event& e : t.events) {
            if (e.IsMeta(lanefall::midi::meta::TimeSignature) && e.bytes.size() >= 2) {
                const int num = e.bytes[0];
                const std::uint32_t unit = ppq * 4 >> e.bytes[1];
                const bool compound = e.bytes[1] == 3 && num % 3 == 0 && num > 3;
                metre[e.tick] = compound ? std::pair{unit * 3, num / 3} : std::pair{unit, num};
            }
            if (e.IsNoteOn()) {
                first = std::min(first, e.tick);
                last = std::max(last, e.tick);
                truth.notes.push_back(tempo.Seconds(e.tick));
            }
        }
    std::sort(truth.notes.begin(), truth.notes.end());
    for (auto it = metre.begin(); it != metre.end(); ++it) {
        const auto next = std::next(it);
        const std::uint32_t end = next == metre.end() ? last + 1 : next->first;
        for (std::uint32_t tick = it->first; tick < end; tick += it->second.first)
            if (tick + ppq / 8 >= first && tick <= last) truth.beats.push_back(tempo.Seconds(tick));
    }
    return truth;
}

// ---- scoring, as mir_eval does it -------------------------------------------------------

// mir_eval's evaluation ignores the first five seconds of both sequences.
std::vector<double> trimmed(const std::vector<double>& beats) {
    std::vector<double> out;
    for (double b : beats)
        if (b >= 5.0) out.push_back(b);
    return out;
}

// F-measure with a one-to-one matching within the window; for sorted events on a line the
// earliest-first greedy matching is a maximum matching.
double fMeasure(std::vector<double> found, std::vector<double> truth, double window = 0.07) {
    found = trimmed(found);
    truth = trimmed(truth);
    if (found.empty() || truth.empty()) return 0;
    std::size_t i = 0, j = 0, hits = 0;
    while (i < found.size() && j < truth.size()) {
        if (found[i] < truth[j] - window)
            ++i;
        else if (truth[j] < found[i] - window)
            ++j;
        else {
            ++hits;
            ++i;
            ++j;
        }
    }
    const double p = static_cast<double>(hits) / static_cast<double>(found.size());
    const double r = static_cast<double>(hits) / static_cast<double>(truth.size());
    return p + r > 0 ? 2 * p * r / (p + r) : 0;
}

// The tempo a sequence of beats keeps: 60 over its median gap.
double medianBpm(const std::vector<double>& beats) {
    if (beats.size() < 2) return 0;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2] > 0 ? 60 / gaps[gaps.size() / 2] : 0;
}

bool tempoHit(double found, double truth) {
    return truth > 0 && std::abs(found - truth) <= 0.04 * truth;
}

// The share of `times` within 50 ms of a beat or a note of the truth.
std::pair<std::size_t, std::size_t> onTruth(const std::vector<double>& times, const Truth& truth) {
    std::vector<double> all = truth.beats;
    all.insert(all.end(), truth.notes.begin(), truth.notes.end());
    std::sort(all.begin(), all.end());
    std::size_t near = 0;
    for (double t : times) {
        auto it = std::lower_bound(all.begin(), all.end(), t - 0.05);
        if (it != all.end() && *it <= t + 0.05) ++near;
    }
    return {near, times.size()};
}

// ---- the peers ----------------------------------------------------------------------------

struct Mono {
    std::vector<float> samples;
    int rate = 0;
};

Mono readMono(const fs::path& wav) {
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    Mono m;
    if (f == nullptr) return m;
    m.rate = info.samplerate;
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    for (sf_count_t got; (got = sf_readf_float(f, block.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < got; ++i) {
            float v = 0;
            for (int c = 0; c < info.channels; ++c)
                v += block[static_cast<std::size_t>(i * info.channels + c)];
            m.samples.push_back(v / static_cast<float>(info.channels));
        }
    sf_close(f);
    return m;
}

std::vector<double> qmBeats(const Mono& m) {
    DFConfig config{};
    config.stepSize = 512;
    config.frameLength = 1024;
    config.DFType = DF_COMPLEXSD;
    config.dbRise = 3;
    config.adaptiveWhitening = false;
    config.whiteningRelaxCoeff = -1;
    config.whiteningFloor = -1;
    DetectionFunction detect(config);
    std::vector<double> frame(config.frameLength), df;
    for (std::size_t at = 0; at < m.samples.size(); at += config.stepSize) {
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = at + i < m.samples.size() ? m.samples[at + i] : 0.0;
        df.push_back(detect.processTimeDomain(frame.data()));
    }
    // As the QM beat tracker: trailing zeros and the first two values dropped.
    while (!df.empty() && df.back() <= 0) df.pop_back();
    if (df.size() < 3) return {};
    df.erase(df.begin(), df.begin() + 2);
    std::vector<double> period(df.size(), 0.0), tempi, beats;
    TempoTrackV2 tracker(static_cast<float>(m.rate), config.stepSize);
    tracker.calculateBeatPeriod(df, period, tempi, 120.0, false);
    tracker.calculateBeats(df, period, beats, 0.9, 4.0);
    for (double& b : beats) b = b * config.stepSize / m.rate;
    return beats;
}

std::vector<double> aubioBeats(const Mono& m) {
    const uint_t hop = 512;
    aubio_tempo_t* tempo = new_aubio_tempo("default", 1024, hop, static_cast<uint_t>(m.rate));
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    std::vector<double> beats;
    for (std::size_t at = 0; at + hop <= m.samples.size(); at += hop) {
        for (uint_t i = 0; i < hop; ++i) in->data[i] = m.samples[at + i];
        aubio_tempo_do(tempo, in, out);
        if (out->data[0] != 0) beats.push_back(aubio_tempo_get_last_s(tempo));
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_tempo(tempo);
    return beats;
}

// ---- the set ------------------------------------------------------------------------------

struct Piece {
    std::string name, split;
};

std::vector<Piece> piecesOf(const fs::path& set) {
    std::vector<Piece> pieces;
    std::ifstream list(set / "pieces.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        Piece p;
        if (words >> p.name >> p.split) pieces.push_back(p);
    }
    return pieces;
}

struct Tally {
    double f = 0, qm = 0, aubio = 0;
    int tempo = 0, qmTempo = 0, aubioTempo = 0, count = 0;
    std::size_t near = 0, obstacles = 0;
    double listen = 0, audio = 0;
    double worstMap = 100;  // the lowest share on sound of any map of any piece, in %

    void add(const Tally& o) {
        worstMap = std::min(worstMap, o.worstMap);
        f += o.f, qm += o.qm, aubio += o.aubio;
        tempo += o.tempo, qmTempo += o.qmTempo, aubioTempo += o.aubioTempo, count += o.count;
        near += o.near, obstacles += o.obstacles, listen += o.listen, audio += o.audio;
    }
    void print(const char* label) const {
        const double n = std::max(1, count);
        std::printf("%s: F=%.2f tempo=%d/%d qm=%.2f (tempo %d) aubio=%.2f (tempo %d)\n", label,
                    f / n, tempo, count, qm / n, qmTempo, aubio / n, aubioTempo);
    }
};

int scoreSet(const fs::path& set) {
    const std::vector<Piece> pieces = piecesOf(set);
    if (pieces.empty()) {
        std::printf("beat tracking outside: no pieces in the set\n");
        return 1;
    }
    std::map<std::string, Tally> bySplit;
    for (const Piece& p : pieces) {
        const fs::path wav = set / (p.name + ".wav");
        const Truth truth = truthOf(set / (p.name + ".mid"));
        const double truthBpm = medianBpm(truth.beats);
        const auto start = Clock::now();
        const lanefall::platform::ClipRef clip =
            lanefall::platform::ClipLibrary::OpenSong(wav, p.name);
        const FoundBeats found = lanefall::platform::ListenForBeats(*clip, kGap);
        Tally t;
        t.listen = secondsSince(start);
        t.audio = clip->length();
        const Mono mono = readMono(wav);
        const std::vector<double> qm = qmBeats(mono), au = aubioBeats(mono);
        t.count = 1;
        t.f = fMeasure(found.beats, truth.beats);
        t.qm = fMeasure(qm, truth.beats);
        t.aubio = fMeasure(au, truth.beats);
        const double bpm = medianBpm(found.beats);
        t.tempo = tempoHit(bpm, truthBpm);
        t.qmTempo = tempoHit(medianBpm(qm), truthBpm);
        t.aubioTempo = tempoHit(medianBpm(au), truthBpm);
        // What is played: the Normal map, at the first level's gap.
        const lanefall::SongMaps maps = lanefall::MakeSongMaps(found, kGap);
        std::tie(t.near, t.obstacles) = onTruth(maps.Normal, truth);
        // Every map must stand on sound, not only the one the summary counts.
        double share[3] = {0, 0, 0};
        for (std::size_t k = 0; k < 3; ++k) {
            const auto [near, all] = onTruth(maps.Of(lanefall::kSongLevels[k]), truth);
            share[k] =
                all == 0 ? 0.0 : 100.0 * static_cast<double>(near) / static_cast<double>(all);
            t.worstMap = std::min(t.worstMap, share[k]);
        }
        std::printf(
            "%-22s %-4s F=%.2f tempo %6.1f/%6.1f %s strength %.2f | qm %.2f %6.1f | aubio %.2f "
            "%6.1f | on-sound %3.0f%% (easy %3.0f%% hard %3.0f%%) of %zu\n",
            p.name.c_str(), p.split.c_str(), t.f, bpm, truthBpm, t.tempo ? "ok " : "off",
            found.tempoStrength, t.qm, medianBpm(qm), t.aubio, medianBpm(au),
            t.obstacles == 0
                ? 0.0
                : 100.0 * static_cast<double>(t.near) / static_cast<double>(t.obstacles),
            share[0], share[2], maps.Normal.size());
        std::fflush(stdout);
        bySplit[p.split].add(t);
    }
    Tally all;
    for (const auto& [split, t] : bySplit) {
        t.print((split + " pieces").c_str());
        all.add(t);
    }
    const double n = all.count;
    std::printf("outside maps on sound: %.0f%% in the worst map of any piece (target 95%%)\n",
                all.worstMap);
    std::printf("outside listening speed: %.0fx real time\n", all.audio / all.listen);
    std::printf("beat tracking outside: F=%.2f tempo=%d/%d onsets=%.0f%% qm=%.2f aubio=%.2f\n",
                all.f / n, all.tempo, all.count,
                all.obstacles == 0
                    ? 0.0
                    : 100.0 * static_cast<double>(all.near) / static_cast<double>(all.obstacles),
                all.qm / n, all.aubio / n);
    return 0;
}

// The scoring must see what it is for: the truth scores 1 and keeps its tempo; shifted by
// 100 ms it scores nothing; doubled it misses the tempo; a grid at 99 % of the tempo drifts off.
int selfTest(const fs::path& set) {
    int failures = 0;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok) {
            std::printf("self-test failed: %s\n", what.c_str());
            ++failures;
        }
    };
    for (const Piece& p : piecesOf(set)) {
        const Truth truth = truthOf(set / (p.name + ".mid"));
        const double bpm = medianBpm(truth.beats);
        std::vector<double> shifted = truth.beats, doubled;
        for (double& b : shifted) b += 0.1;
        for (std::size_t i = 0; i + 1 < truth.beats.size(); ++i) {
            doubled.push_back(truth.beats[i]);
            doubled.push_back((truth.beats[i] + truth.beats[i + 1]) / 2);
        }
        check(truth.beats.size() > 40, p.name + " has a beat grid");
        check(fMeasure(truth.beats, truth.beats) == 1.0, p.name + " truth against itself");
        check(fMeasure(shifted, truth.beats) == 0.0, p.name + " shifted by 100 ms");
        check(std::abs(fMeasure(doubled, truth.beats) - 2.0 / 3) < 0.02, p.name + " doubled");
        check(tempoHit(medianBpm(truth.beats), bpm), p.name + " truth tempo");
        check(!tempoHit(medianBpm(doubled), bpm), p.name + " doubled tempo");
        check(onTruth(shifted, truth).first < shifted.size(), p.name + " shifted onsets");
    }
    std::printf(failures == 0 ? "self-test: ok\n" : "self-test: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}

// One piece, beat by beat: each found beat's offset from the nearest true beat, and each
// Normal obstacle's from the nearest note, to read where a piece goes wrong.
double nearestOffset(const std::vector<double>& sorted, double t) {
    auto it = std::lower_bound(sorted.begin(), sorted.end(), t);
    double best = 1e9;
    if (it != sorted.end()) best = *it - t;
    if (it != sorted.begin() && t - *std::prev(it) < std::abs(best)) best = *std::prev(it) - t;
    return -best;
}

int detail(const fs::path& set, const std::string& name) {
    const Truth truth = truthOf(set / (name + ".mid"));
    const lanefall::platform::ClipRef clip =
        lanefall::platform::ClipLibrary::OpenSong(set / (name + ".wav"), name);
    const FoundBeats found = lanefall::platform::ListenForBeats(*clip, kGap);
    const lanefall::SongMaps maps = lanefall::MakeSongMaps(found, kGap);
    std::printf("%s: %zu beats found, %zu true; tempo %.1f\n", name.c_str(), found.beats.size(),
                truth.beats.size(), found.bpm);
    for (double b : found.beats)
        std::printf("beat %8.3f  off the nearest true beat by %+6.0f ms\n", b,
                    1000 * nearestOffset(truth.beats, b));
    for (double o : maps.Easy)
        std::printf("easy %8.3f  off the nearest note by %+6.0f ms, beat %+6.0f ms\n", o,
                    1000 * nearestOffset(truth.notes, o), 1000 * nearestOffset(truth.beats, o));
    for (double o : maps.Hard)
        std::printf("hard %8.3f  off the nearest note by %+6.0f ms, beat %+6.0f ms\n", o,
                    1000 * nearestOffset(truth.notes, o), 1000 * nearestOffset(truth.beats, o));
    for (double o : maps.Normal)
        std::printf("obstacle %8.3f  off the nearest note by %+6.0f ms, beat %+6.0f ms\n", o,
                    1000 * nearestOffset(truth.notes, o), 1000 * nearestOffset(truth.beats, o));
    return 0;
}

// A ten-minute song: the listening speed, and how soon a cancel halfway stops the thread.
int longSong(const fs::path& wav) {
    const lanefall::platform::ClipRef clip = lanefall::platform::ClipLibrary::OpenSong(wav, "long");
    auto start = Clock::now();
    const FoundBeats found = lanefall::platform::ListenForBeats(*clip, kGap);
    const double listen = secondsSince(start);
    double worstCancel = 0, worstRelease = 0;
    for (float at : {0.05f, 0.5f, 0.95f}) {
        auto listener = std::make_unique<lanefall::platform::BeatListener>(clip, kGap);
        while (listener->Progress() < at && !listener->Done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        start = Clock::now();
        listener->Cancel();
        const lanefall::platform::BeatListener* l = listener.get();
        while (!l->Done()) std::this_thread::yield();
        worstCancel = std::max(worstCancel, secondsSince(start));
        start = Clock::now();
        listener.reset();
        worstRelease = std::max(worstRelease, secondsSince(start));
    }
    std::printf(
        "ten-minute song (%.0f s, %zu beats): listening %.2f s (%.0fx real time), "
        "cancel stops in %.1f ms at worst, releasing the listener %.2f ms\n",
        clip->length(), found.beats.size(), listen, clip->length() / listen, worstCancel * 1000,
        worstRelease * 1000);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--self-test") return selfTest(args[1]);
        if (args.size() == 2 && args[0] == "--long") return longSong(args[1]);
        if (args.size() == 3 && args[0] == "--detail") return detail(args[1], args[2]);
        if (args.size() == 1) return scoreSet(args[0]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_outside: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_outside [--self-test] SET_DIR | --long FILE.wav\n");
    return 2;
}
