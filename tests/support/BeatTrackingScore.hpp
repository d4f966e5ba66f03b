#pragma once

// How well listening finds a shipped song's beats, judged by the song's MIDI: the tracked
// beats' F-measure (±70 ms, the usual beat-tracking window) against the MIDI's quarter notes,
// the tempo within 2 %, and the share of obstacles within 50 ms of a note the MIDI sounds.
// Shared by the content test and bench_analysis.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "midi/BeatMap.hpp"
#include "midi/MidiFile.hpp"
#include "midi/TempoMap.hpp"
#include "platform/audio/ClipLibrary.hpp"
#include "platform/listen/BeatListener.hpp"

namespace lanefall::testing {

// The shortest gap of the level an imported song plays on.
constexpr double kImportGapSeconds = 0.45;

inline double FMeasure(const std::vector<double>& found, const std::vector<double>& truth,
                       double window) {
    if (found.empty() || truth.empty()) return 0;
    std::vector<bool> used(truth.size());
    std::size_t hits = 0;
    for (double f : found) {
        auto it = std::lower_bound(truth.begin(), truth.end(), f - window);
        for (; it != truth.end() && *it <= f + window; ++it) {
            auto i = static_cast<std::size_t>(it - truth.begin());
            if (!used[i]) {
                used[i] = true;
                ++hits;
                break;
            }
        }
    }
    const double precision = static_cast<double>(hits) / static_cast<double>(found.size());
    const double recall = static_cast<double>(hits) / static_cast<double>(truth.size());
    return precision + recall > 0 ? 2 * precision * recall / (precision + recall) : 0;
}

// Every quarter note from the first note to the last.
inline std::vector<double> QuarterNotes(const midi::File& file, const midi::TempoMap& tempo) {
    std::uint32_t first = UINT32_MAX, last = 0;
    for (const midi::Track& t : file.tracks)
        for (const midi::Event& e : t.events)
            if (e.IsNoteOn()) {
                first = std::min(first, e.tick);
                last = std::max(last, e.tick);
            }
    std::vector<double> beats;
    if (file.division <= 0 || first > last) return beats;
    const auto q = static_cast<std::uint32_t>(file.division);
    for (std::uint32_t tick = (first + q - 1) / q * q; tick <= last; tick += q)
        beats.push_back(tempo.Seconds(tick));
    return beats;
}

// What listening found in a file, worked out once per build: every test process of a ctest run
// is a new one, so the result is kept in a file beside the build, keyed by the audio file and by
// this program (a rebuilt listener is a new program). Without LANEFALL_LISTEN_CACHE it listens.
inline platform::FoundBeats ListenOnce(const std::filesystem::path& audio, double minGap) {
    namespace fs = std::filesystem;
    auto listen = [&] {
        platform::ClipRef clip = platform::ClipLibrary::OpenSong(audio, audio.stem().string());
        return platform::ListenForBeats(*clip, minGap);
    };
#ifndef LANEFALL_LISTEN_CACHE
    return listen();
#else
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    std::ostringstream key;
    key << audio.filename().string() << '-' << fs::file_size(audio, ec) << '-'
        << fs::last_write_time(audio, ec).time_since_epoch().count() << '-'
        << fs::last_write_time(self, ec).time_since_epoch().count() << '-' << minGap;
    const fs::path dir = LANEFALL_LISTEN_CACHE;
    const fs::path file = dir / (key.str() + ".txt");
    auto readList = [](std::istream& in, std::vector<double>& out) {
        std::size_t n = 0;
        in >> n;
        out.resize(n);
        for (double& v : out) in >> v;
    };
    if (std::ifstream in(file); in) {
        platform::FoundBeats f;
        std::size_t onsets = 0;
        in >> f.bpm >> f.firstSound >> f.tempoStrength;
        readList(in, f.beats);
        readList(in, f.times);
        readList(in, f.downbeats);
        in >> onsets;
        f.onsets.resize(onsets);
        for (platform::Onset& o : f.onsets) in >> o.time >> o.strength;
        if (in) return f;
    }
    const platform::FoundBeats f = listen();
    fs::create_directories(dir, ec);
    // Written aside and renamed, so a test running beside this one reads all or nothing.
    const fs::path part = file.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(part);
        out.precision(17);
        auto writeList = [&](const std::vector<double>& v) {
            out << v.size();
            for (double x : v) out << ' ' << x;
            out << '\n';
        };
        out << f.bpm << ' ' << f.firstSound << ' ' << f.tempoStrength << '\n';
        writeList(f.beats);
        writeList(f.times);
        writeList(f.downbeats);
        out << f.onsets.size();
        for (const platform::Onset& o : f.onsets) out << ' ' << o.time << ' ' << o.strength;
        out << '\n';
    }
    fs::rename(part, file, ec);
    return f;
#endif
}

struct SongScore {
    double f = 0;
    double bpm = 0;
    double midiBpm = 0;
    bool tempoOk = false;
    std::size_t obstacles = 0;
    std::size_t onNote = 0;
    double listenSeconds = 0;  // wall time, for the bench only
    double lengthSeconds = 0;
};

// Listens to the rendered song and scores it against its MIDI. The Beat track is left out of
// the notes: it marks obstacles and sounds nothing of its own.
// `once`: through ListenOnce (the tests); otherwise listened to and timed (the bench).
inline SongScore ScoreSong(const std::filesystem::path& audio, const std::filesystem::path& mid,
                           bool once = false) {
    SongScore score;
    const midi::File file = midi::ReadFile(mid);
    const int beatTrack = midi::FindTrack(file, midi::kBeatTrackName);
    const midi::TempoMap tempo(file);
    const std::vector<double> truth = QuarterNotes(file, tempo);
    std::set<double> noteSet;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        if (static_cast<int>(t) == beatTrack) continue;
        for (const midi::Event& e : file.tracks[t].events)
            if (e.IsNoteOn()) noteSet.insert(tempo.Seconds(e.tick));
    }
    const std::vector<double> notes(noteSet.begin(), noteSet.end());

    const auto start = std::chrono::steady_clock::now();
    platform::ClipRef clip = platform::ClipLibrary::OpenSong(audio, audio.stem().string());
    const platform::FoundBeats found = once ? ListenOnce(audio, kImportGapSeconds)
                                            : platform::ListenForBeats(*clip, kImportGapSeconds);
    score.listenSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    score.lengthSeconds = clip->length();

    score.f = FMeasure(found.beats, truth, 0.07);
    score.bpm = found.bpm;
    score.midiBpm = tempo.StartBpm();
    score.tempoOk = std::abs(found.bpm - score.midiBpm) <= 0.02 * score.midiBpm;
    score.obstacles = found.times.size();
    for (double t : found.times) {
        auto it = std::lower_bound(notes.begin(), notes.end(), t - 0.05);
        if (it != notes.end() && *it <= t + 0.05) ++score.onNote;
    }
    return score;
}

// The shipped songs that have a beat map: name, rendered audio, MIDI.
struct ShippedSong {
    std::string name;
    std::filesystem::path audio;
    std::filesystem::path mid;
};

inline std::vector<ShippedSong> ShippedSongs(const std::filesystem::path& assets) {
    std::vector<ShippedSong> songs;
    for (const auto& e : std::filesystem::directory_iterator(assets / "audio/midi")) {
        const std::string file = e.path().filename().string();
        if (!file.ends_with(".mid.txt")) continue;
        const std::string name = file.substr(0, file.size() - 8);
        songs.push_back({name, assets / "audio/clips" / (name + ".ogg"),
                         assets / "audio/midi" / (name + ".mid")});
    }
    std::sort(songs.begin(), songs.end(),
              [](const ShippedSong& a, const ShippedSong& b) { return a.name < b.name; });
    return songs;
}

}  // namespace lanefall::testing
