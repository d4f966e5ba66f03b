// Listens to every shipped song as a player's import would and scores what it finds against
// the song's MIDI (support/BeatTrackingScore.hpp), with the analysis time against the song's
// length. Prints one line per song, then the two summary lines.
#include <cstdio>
#include <filesystem>

#include "support/BeatTrackingScore.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace lanefall::testing;
    const fs::path assets = argc > 1 ? fs::path(argv[1]) : fs::path(LANEFALL_ASSETS);

    double fSum = 0, listenSeconds = 0, songSeconds = 0;
    int tempoOk = 0, count = 0;
    std::size_t onNote = 0, obstacles = 0;
    for (const ShippedSong& song : ShippedSongs(assets)) {
        const SongScore s = ScoreSong(song.audio, song.mid);
        std::printf("%-11s F=%.2f tempo %6.1f/%6.1f %s on-note %3.0f%% listen %.2fs of %.1fs\n",
                    song.name.c_str(), s.f, s.bpm, s.midiBpm, s.tempoOk ? "ok " : "off",
                    s.obstacles == 0
                        ? 0.0
                        : 100.0 * static_cast<double>(s.onNote) / static_cast<double>(s.obstacles),
                    s.listenSeconds, s.lengthSeconds);
        fSum += s.f;
        tempoOk += s.tempoOk ? 1 : 0;
        onNote += s.onNote;
        obstacles += s.obstacles;
        listenSeconds += s.listenSeconds;
        songSeconds += s.lengthSeconds;
        ++count;
    }
    if (count == 0 || listenSeconds <= 0) {
        std::printf("beat tracking: no song to listen to\n");
        return 1;
    }
    std::printf("analysis: %.4f of the song's length\n", listenSeconds / songSeconds);
    std::printf(
        "beat tracking: F=%.2f tempo=%d/%d onsets=%.0f%% speed=%.0fx\n", fSum / count, tempoOk,
        count,
        obstacles == 0 ? 0.0 : 100.0 * static_cast<double>(onNote) / static_cast<double>(obstacles),
        songSeconds / listenSeconds);
    return 0;
}
