// Listens to every shipped song as a player's import would and compares what it finds with the
// song's MIDI: the tracked beats' F-measure (±70 ms) against the MIDI's quarter notes, the tempo
// within 2 %, the obstacles on a note of the MIDI (±50 ms), and the analysis time against the
// song's length. Prints one line per song, then the two summary lines.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "midi/BeatMap.hpp"
#include "midi/MidiFile.hpp"
#include "midi/TempoMap.hpp"
#include "platform/BeatListener.hpp"
#include "platform/ClipLibrary.hpp"

namespace fs = std::filesystem;
using namespace lanefall;

namespace {

// The shortest gap of the level an imported song plays on.
constexpr double kMinGap = 0.45;

double fMeasure(const std::vector<double>& found, const std::vector<double>& truth,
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

// The song's beats by its MIDI: every quarter note from the first note to the last.
std::vector<double> quarterNotes(const midi::File& file, const midi::TempoMap& tempo) {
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

}  // namespace

int main(int argc, char** argv) {
    const fs::path assets = argc > 1 ? fs::path(argv[1]) : fs::path(LANEFALL_ASSETS);
    std::vector<fs::path> songs;
    for (const auto& e : fs::directory_iterator(assets / "audio/midi"))
        if (e.path().extension() == ".txt") songs.push_back(e.path());
    std::sort(songs.begin(), songs.end());

    double fSum = 0, listenSeconds = 0, songSeconds = 0;
    int tempoOk = 0, count = 0;
    std::size_t onNote = 0, obstacles = 0;
    for (const fs::path& delays : songs) {
        const std::string name = delays.stem().stem().string();
        const fs::path mid = assets / "audio/midi" / (name + ".mid");
        const fs::path ogg = assets / "audio/clips" / (name + ".ogg");
        const midi::File file = midi::ReadFile(mid);
        const int beatTrack = midi::FindTrack(file, midi::kBeatTrackName);
        const midi::TempoMap tempo(file);
        const std::vector<double> truth = quarterNotes(file, tempo);
        std::set<double> noteSet;
        for (std::size_t t = 0; t < file.tracks.size(); ++t) {
            if (static_cast<int>(t) == beatTrack) continue;
            for (const midi::Event& e : file.tracks[t].events)
                if (e.IsNoteOn()) noteSet.insert(tempo.Seconds(e.tick));
        }
        const std::vector<double> notes(noteSet.begin(), noteSet.end());

        const auto start = std::chrono::steady_clock::now();
        platform::ClipRef clip = platform::ClipLibrary::OpenSong(ogg, name);
        const platform::FoundBeats found = platform::ListenForBeats(*clip, kMinGap);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        const double f = fMeasure(found.beats, truth, 0.07);
        const double bpm = tempo.StartBpm();
        const bool tempoHit = std::abs(found.bpm - bpm) <= 0.02 * bpm;
        std::size_t near = 0;
        for (double t : found.times) {
            auto it = std::lower_bound(notes.begin(), notes.end(), t - 0.05);
            if (it != notes.end() && *it <= t + 0.05) ++near;
        }
        std::printf("%-11s F=%.2f tempo %6.1f/%6.1f %s on-note %3.0f%% listen %.2fs of %.1fs\n",
                    name.c_str(), f, found.bpm, bpm, tempoHit ? "ok " : "off",
                    found.times.empty() ? 0.0 : 100.0 * static_cast<double>(near) /
                                                    static_cast<double>(found.times.size()),
                    took, clip->length());
        fSum += f;
        tempoOk += tempoHit ? 1 : 0;
        onNote += near;
        obstacles += found.times.size();
        listenSeconds += took;
        songSeconds += clip->length();
        ++count;
    }
    if (count == 0) {
        std::printf("beat tracking: no song to listen to\n");
        return 1;
    }
    std::printf("analysis: %.4f of the song's length\n", listenSeconds / songSeconds);
    std::printf("beat tracking: F=%.2f tempo=%d/%d onsets=%.0f%% speed=%.0fx\n", fSum / count,
                tempoOk, count,
                obstacles == 0 ? 0.0
                               : 100.0 * static_cast<double>(onNote) /
                                     static_cast<double>(obstacles),
                songSeconds / listenSeconds);
    return 0;
}
